/*
 * Gives registry entries and dynamic identifiers the shape of a value type. A UTType holds just an
 * identifier; its extensions, supertypes and conformance are looked up when asked for. The
 * constructor is private, and the factories here pass it either a declared identifier or a
 * well-formed dynamic one, which the other methods rely on.
 */
#include "UniformTypeIdentifiers/UTType.h"

#include "UniformTypeIdentifiers/UTTypeRegistry.h"

using namespace uti_detail;

std::optional<UTType> UTType::typeWithIdentifier(const std::string& identifier) {
    // The registry's spelling is kept, not the caller's, so "PUBLIC.PNG" becomes "public.png".
    // Dynamic identifiers are stored in lower case.
    if (const Declaration* declared = declaration(identifier)) return UTType(declared->identifier);
    if (isDynamicIdentifier(identifier)) return UTType(lowercase(identifier));
    return std::nullopt;
}

std::optional<UTType> UTType::typeWithFilenameExtension(const std::string& filenameExtension,
                                                        const UTType& supertype) {
    // Claimants come in registry order, and the first that conforms wins.
    auto claimed = declarationsWithExtension(filenameExtension);
    for (const Declaration* declared : claimed)
        if (conformsTo(declared->identifier, supertype.identifier())) return UTType(declared->identifier);
    // An extension with a declared owner never becomes a dynamic type here: "app" with public.data
    // as supertype gives none.
    if (!claimed.empty()) return std::nullopt;
    // Dynamic types extend only declared supertypes; a dynamic supertype
    // has nothing to give.
    if (!supertype.isDeclared()) return std::nullopt;
    // None for an empty extension or one with a dot or slash.
    auto dynamic = dynamicIdentifier(filenameExtension, supertype.identifier());
    if (!dynamic) return std::nullopt;
    return UTType(*dynamic);
}

std::optional<UTType> UTType::typeWithFilenameExtension(const std::string& filenameExtension) {
    // Plain data is the default supertype, so extensions of bundles and other directories give
    // none.
    return typeWithFilenameExtension(filenameExtension, data());
}

// Each constant must have a row in the registry. Without one, isDeclared would be false and
// preferredFilenameExtension would take the identifier apart as if it were dynamic.
UTType UTType::item() { return UTType("public.item"); }
UTType UTType::content() { return UTType("public.content"); }
UTType UTType::data() { return UTType("public.data"); }
UTType UTType::directory() { return UTType("public.directory"); }
UTType UTType::folder() { return UTType("public.folder"); }
UTType UTType::package() { return UTType("com.apple.package"); }
UTType UTType::bundle() { return UTType("com.apple.bundle"); }
UTType UTType::application() { return UTType("com.apple.application"); }
UTType UTType::applicationBundle() { return UTType("com.apple.application-bundle"); }
UTType UTType::text() { return UTType("public.text"); }
UTType UTType::plainText() { return UTType("public.plain-text"); }
UTType UTType::json() { return UTType("public.json"); }
UTType UTType::image() { return UTType("public.image"); }
UTType UTType::png() { return UTType("public.png"); }
UTType UTType::jpeg() { return UTType("public.jpeg"); }
UTType UTType::pdf() { return UTType("com.adobe.pdf"); }
UTType UTType::audio() { return UTType("public.audio"); }
UTType UTType::movie() { return UTType("public.movie"); }
UTType UTType::archive() { return UTType("public.archive"); }
UTType UTType::zip() { return UTType("public.zip-archive"); }

bool UTType::isDeclared() const { return declaration(identifier_) != nullptr; }

bool UTType::isDynamic() const { return isDynamicIdentifier(identifier_); }

std::optional<std::string> UTType::preferredFilenameExtension() const {
    if (const Declaration* declared = declaration(identifier_)) {
        if (declared->extensions.empty()) return std::nullopt;
        // The registry lists the preferred extension first, so public.jpeg gives "jpeg" and not
        // "jpg".
        return declared->extensions.front();
    }
    // dyn.ext.<extension>[.<supertype>]
    std::string rest = identifier_.substr(std::char_traits<char>::length("dyn.ext."));
    // An extension holds no dot, so the first dot ends it: "foo.public.text" gives "foo". Without
    // a dot the whole rest is taken.
    return rest.substr(0, rest.find('.'));
}

std::vector<UTType> UTType::supertypes() const {
    std::vector<UTType> result;
    // The walk yields lower-case identifiers; looking each one up again restores the registry's
    // spelling.
    for (const auto& identifier : supertypeIdentifiers(identifier_))
        if (const Declaration* declared = declaration(identifier)) result.push_back(UTType(declared->identifier));
    return result;
}

bool UTType::conforms(const UTType& type) const { return conformsTo(identifier_, type.identifier_); }

bool UTType::operator==(const UTType& other) const { return lowercase(identifier_) == lowercase(other.identifier_); }
