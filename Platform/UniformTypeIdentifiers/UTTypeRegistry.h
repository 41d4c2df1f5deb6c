#pragma once
// The built-in registry of declared types behind UTType and the older C
// interface (private to this stand-in).

#include <optional>
#include <string>
#include <vector>

namespace uti_detail {

struct Declaration {
    std::string identifier;
    std::vector<std::string> parents;     // declared conformance
    std::vector<std::string> extensions;  // preferred first
    std::vector<std::string> mimeTypes;   // preferred first
};

std::string lowercase(std::string text);

// The declaration of an identifier (any case); null when none.
const Declaration* declaration(const std::string& identifier);
// Declarations that claim the tag, in registry order.
std::vector<const Declaration*> declarationsWithExtension(const std::string& extension);
std::vector<const Declaration*> declarationsWithMIMEType(const std::string& mimeType);

// A dynamic identifier for an extension, conforming to `supertype` (a
// declared identifier) or, without one, to public.data; none for an
// extension that cannot be one.
std::optional<std::string> dynamicIdentifier(const std::string& extension, const std::optional<std::string>& supertype);
// True for identifiers that dynamicIdentifier makes.
bool isDynamicIdentifier(const std::string& identifier);

// Every identifier the given one conforms to, itself excluded, nearest
// first, in lower case. Empty for identifiers that name no type.
std::vector<std::string> supertypeIdentifiers(const std::string& identifier);
bool conformsTo(const std::string& identifier, const std::string& other);

}  // namespace uti_detail
