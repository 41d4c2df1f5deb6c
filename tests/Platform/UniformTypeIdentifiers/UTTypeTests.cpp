/*
 * Checks how uniform types are found by identifier, filename extension or MIME type, and how they
 * conform to each other. A lookup gives a declared type, a dynamic type that carries an otherwise
 * unclaimed extension in its identifier, or nothing. The same facts are checked through the UTType
 * objects and the string-based legacy functions, which agree on conformance but differ in what
 * they return for some extensions.
 */
#include <gtest/gtest.h>

#include "UniformTypeIdentifiers/UTType.h"
#include "UniformTypeIdentifiers/UTTypeLegacy.h"

namespace {

TEST(UTType, IdentifiersNameDeclaredOrDynamicTypes) {
    // Identifiers are matched without regard to case, and the type reports the declared lower-case
    // spelling.
    auto jpeg = UTType::typeWithIdentifier("PUBLIC.JPEG");
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->identifier(), "public.jpeg");
    EXPECT_TRUE(jpeg->isDeclared());
    EXPECT_EQ(jpeg->preferredFilenameExtension(), "jpeg");
    EXPECT_EQ(UTType::typeWithIdentifier("no.such.type"), std::nullopt);
    EXPECT_EQ(UTType::typeWithIdentifier(""), std::nullopt);
    auto dynamic = UTType::typeWithIdentifier("dyn.ext.xyz");
    ASSERT_TRUE(dynamic);
    EXPECT_TRUE(dynamic->isDynamic());
    EXPECT_EQ(dynamic->preferredFilenameExtension(), "xyz");
    // What follows the extension in a dynamic identifier names a supertype. Since "no.such.type"
    // is not a type, the whole identifier is refused, whereas "dyn.ext.xyz.public.image" in the
    // next test is accepted.
    EXPECT_EQ(UTType::typeWithIdentifier("dyn.ext.xyz.no.such.type"), std::nullopt);
}

TEST(UTType, ConformanceFollowsDeclarationsUpwardsOnly) {
    struct Row {
        const char* type;
        const char* other;
        bool conforms;
    } rows[] = {
        {"public.jpeg", "public.jpeg", true},
        {"public.jpeg", "public.image", true},
        {"public.jpeg", "public.data", true},
        {"public.jpeg", "public.item", true},
        {"public.jpeg", "public.content", true},
        {"public.image", "public.jpeg", false},
        {"public.jpeg", "public.text", false},
        {"public.swift-source", "public.plain-text", true},
        {"com.apple.application-bundle", "com.apple.package", true},
        {"com.apple.application-bundle", "public.directory", true},
        {"com.apple.application-bundle", "public.data", false},
        {"public.mpeg-4-audio", "public.movie", true},
        {"org.openxmlformats.wordprocessingml.document", "public.archive", true},
        {"dyn.ext.xyz", "public.data", true},
        {"dyn.ext.xyz", "public.image", false},
        {"dyn.ext.xyz.public.image", "public.image", true},
    };
    // Each pair goes through both interfaces, so the objects and the legacy function cannot drift
    // apart unnoticed.
    for (const auto& row : rows) {
        auto type = UTType::typeWithIdentifier(row.type);
        auto other = UTType::typeWithIdentifier(row.other);
        // Both optionals are dereferenced below, so a row with an unknown identifier has to end
        // the test here.
        ASSERT_TRUE(type && other) << row.type << " " << row.other;
        EXPECT_EQ(type->conforms(*other), row.conforms) << row.type << " -> " << row.other;
        EXPECT_EQ(UTTypeConformsTo(row.type, row.other), row.conforms) << row.type << " -> " << row.other;
    }
    // The legacy function takes bare strings, so it also has to answer for identifiers that
    // typeWithIdentifier turns down. Such a type conforms to itself, whatever the case of the
    // letters, and not even to public.item.
    EXPECT_TRUE(UTTypeConformsTo("unknown.type", "UNKNOWN.type"));
    EXPECT_FALSE(UTTypeConformsTo("unknown.type", "public.item"));
}

TEST(UTType, SupertypesNearestFirstWithoutRepeats) {
    std::vector<std::string> identifiers;
    for (const auto& type : UTType::jpeg().supertypes()) identifiers.push_back(type.identifier());
    // Comparing whole vectors checks the order and the length, so a type reached along two paths
    // and listed twice would fail. The type itself is not among its supertypes.
    EXPECT_EQ(identifiers, (std::vector<std::string>{"public.image", "public.data", "public.content", "public.item"}));
}

// A declared extension that does not fit the wanted supertype gives no type, as "jpg" does under
// text. An extension nobody declares gets a dynamic type instead: "xyz" becomes "dyn.ext.xyz"
// under data, and under image the supertype is appended, "dyn.ext.xyz.public.image". An empty
// extension or one with a dot gives nothing.
TEST(UTType, FilenameExtensionLookup) {
    struct Row {
        const char* extension;
        UTType supertype;
        std::optional<std::string> identifier;
    } rows[] = {
        {"jpg", UTType::data(), "public.jpeg"},
        {"JPG", UTType::image(), "public.jpeg"},
        {"jpg", UTType::text(), std::nullopt},
        {"txt", UTType::data(), "public.plain-text"},
        {"xyz", UTType::data(), "dyn.ext.xyz"},
        {"xyz", UTType::image(), "dyn.ext.xyz.public.image"},
        // Claimed only by a folder type: no data type.
        {"app", UTType::data(), std::nullopt},
        {"app", UTType::package(), "com.apple.application-bundle"},
        {"", UTType::data(), std::nullopt},
        {"a.b", UTType::data(), std::nullopt},
    };
    for (const auto& row : rows) {
        auto type = UTType::typeWithFilenameExtension(row.extension, row.supertype);
        // A missing type is turned into an empty optional, which equals the row's nullopt, so one
        // comparison covers hits and misses.
        EXPECT_EQ(type ? std::optional<std::string>(type->identifier()) : std::nullopt, row.identifier)
            << row.extension << " " << row.supertype.identifier();
        if (type) {
            EXPECT_TRUE(type->conforms(row.supertype)) << row.extension;
        }
    }
}

TEST(UTTypeLegacy, PreferredIdentifierForTags) {
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "png", std::nullopt), "public.png");
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "app", std::nullopt),
              "com.apple.application-bundle");
    // Here the legacy function differs from typeWithFilenameExtension: for "app" under public.data
    // it makes up a dynamic type where the other returns none.
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "app", "public.data"),
              "dyn.ext.app");
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "xyz", std::nullopt), "dyn.ext.xyz");
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassMIMEType, "image/jpeg", std::nullopt), "public.jpeg");
    // Only filename extensions fall back to a dynamic type. An unknown MIME type or tag class
    // gives nothing.
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassMIMEType, "x/unknown", std::nullopt), std::nullopt);
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag("com.example.tag", "png", std::nullopt), std::nullopt);
    EXPECT_EQ(UTTypeCreatePreferredIdentifierForTag(kUTTagClassFilenameExtension, "", std::nullopt), std::nullopt);
}

}  // namespace
