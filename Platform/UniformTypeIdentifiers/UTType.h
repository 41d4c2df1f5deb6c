#pragma once
// Uniform type identifiers: the system's declared types (reverse-DNS
// identifiers such as "public.jpeg" with their filename extensions and the
// types they conform to), looked up in a built-in registry, and dynamic types
// for filename extensions that no declared type claims.
//
// Identifiers and extensions compare without regard to case. A dynamic type
// made for an extension is named "dyn.ext.<extension>" (conforming to
// public.data) or "dyn.ext.<extension>.<supertype>" (conforming to that
// supertype), so the identifier alone says what it conforms to.

#include <optional>
#include <string>
#include <vector>

class UTType {
public:
    // UTType(_ identifier:): a declared type or a dynamic identifier; none
    // for any other text.
    static std::optional<UTType> typeWithIdentifier(const std::string& identifier);
    // UTType(filenameExtension:conformingTo:): the first declared type that
    // claims the extension and conforms to the supertype; a dynamic type when
    // no declared type claims the extension; none when the extension is only
    // claimed by types of another kind (an "app" bundle is no data), or is
    // empty or holds a "." or "/".
    static std::optional<UTType> typeWithFilenameExtension(const std::string& filenameExtension,
                                                           const UTType& supertype);
    static std::optional<UTType> typeWithFilenameExtension(const std::string& filenameExtension);

    // A few of the system's constants.
    static UTType item();
    static UTType content();
    static UTType data();
    static UTType directory();
    static UTType folder();
    static UTType package();
    static UTType bundle();
    static UTType application();
    static UTType applicationBundle();
    static UTType text();
    static UTType plainText();
    static UTType json();
    static UTType image();
    static UTType png();
    static UTType jpeg();
    static UTType pdf();
    static UTType audio();
    static UTType movie();
    static UTType archive();
    static UTType zip();

    const std::string& identifier() const { return identifier_; }
    bool isDeclared() const;
    bool isDynamic() const;
    // The extension that files of the type get; none for types without one.
    std::optional<std::string> preferredFilenameExtension() const;
    // Every type this one conforms to, itself excluded, nearest first.
    std::vector<UTType> supertypes() const;
    // conforms(to:): the same type, or one of its supertypes.
    bool conforms(const UTType& type) const;

    bool operator==(const UTType& other) const;

private:
    explicit UTType(std::string identifier) : identifier_(std::move(identifier)) {}
    std::string identifier_;
};
