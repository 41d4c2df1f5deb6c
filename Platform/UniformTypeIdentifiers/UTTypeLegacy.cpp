/*
 * Answers tag and conformance questions with plain identifier texts, straight from the registry.
 */
#include "UniformTypeIdentifiers/UTTypeLegacy.h"

#include "UniformTypeIdentifiers/UTTypeRegistry.h"

using namespace uti_detail;

std::optional<std::string> UTTypeCreatePreferredIdentifierForTag(const std::string& tagClass, const std::string& tag,
                                                                 const std::optional<std::string>& conformingToUTI) {
    if (tag.empty()) return std::nullopt;
    const bool isExtension = tagClass == kUTTagClassFilenameExtension;
    if (!isExtension && tagClass != kUTTagClassMIMEType) return std::nullopt;
    // Without a required supertype the first claimant is taken.
    auto claimed = isExtension ? declarationsWithExtension(tag) : declarationsWithMIMEType(tag);
    for (const Declaration* declared : claimed)
        if (!conformingToUTI || conformsTo(declared->identifier, *conformingToUTI)) return declared->identifier;
    if (!isExtension) return std::nullopt;
    // Also reached when the claimants do not conform, unlike in UTType: "app" with public.data
    // gives "dyn.ext.app".
    return dynamicIdentifier(tag, conformingToUTI);
}

bool UTTypeConformsTo(const std::string& uti, const std::string& conformsToUTI) {
    return conformsTo(uti, conformsToUTI);
}
