/*
 * Passes sets around as small values: an object holds just a shared pointer to constant storage,
 * whose layout is known only to the source file. Inverting, uniting and subtracting return new
 * sets and leave their operands as they were. The named sets are handed out as references to
 * objects that are never destroyed, so callers may keep them.
 */
#pragma once
// An immutable set of Unicode characters with the platform's named sets,
// among them the characters each URL component allows unescaped.

#include <memory>
#include <string_view>

class NSCharacterSet {
public:
    // The empty set.
    NSCharacterSet();

    // Order and repeats in the text don't matter: "aba" gives the members a and b.
    static NSCharacterSet characterSetWithCharactersInString(std::string_view utf8);
    // Code points location ..< location + length.
    static NSCharacterSet characterSetWithRange(char32_t location, char32_t length);

    // Characters a URL component may hold unescaped.
    static const NSCharacterSet& URLFragmentAllowedCharacterSet();
    static const NSCharacterSet& URLHostAllowedCharacterSet();
    static const NSCharacterSet& URLPasswordAllowedCharacterSet();
    static const NSCharacterSet& URLPathAllowedCharacterSet();
    static const NSCharacterSet& URLQueryAllowedCharacterSet();
    static const NSCharacterSet& URLUserAllowedCharacterSet();

    static const NSCharacterSet& alphanumericCharacterSet();
    static const NSCharacterSet& decimalDigitCharacterSet();
    static const NSCharacterSet& letterCharacterSet();
    static const NSCharacterSet& lowercaseLetterCharacterSet();
    static const NSCharacterSet& uppercaseLetterCharacterSet();
    static const NSCharacterSet& punctuationCharacterSet();
    static const NSCharacterSet& symbolCharacterSet();
    static const NSCharacterSet& controlCharacterSet();
    static const NSCharacterSet& whitespaceCharacterSet();
    static const NSCharacterSet& whitespaceAndNewlineCharacterSet();
    static const NSCharacterSet& newlineCharacterSet();

    bool characterIsMember(char32_t character) const;
    NSCharacterSet invertedSet() const;
    NSCharacterSet setByFormingUnionWithCharacterSet(const NSCharacterSet& other) const;
    NSCharacterSet setBySubtractingCharacterSet(const NSCharacterSet& other) const;

    // Compares the members, so sets built in different ways can be equal.
    bool operator==(const NSCharacterSet& other) const;

    // Public so that a free helper in the source file can create one; it stays incomplete for
    // other includers.
    struct Storage;

private:
    explicit NSCharacterSet(std::shared_ptr<const Storage> storage) : storage_(std::move(storage)) {}
    static NSCharacterSet fromPattern(const char* pattern);
    // Copies share this storage, which is sound because nothing changes it after construction.
    std::shared_ptr<const Storage> storage_;
};
