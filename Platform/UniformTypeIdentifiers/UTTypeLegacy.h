#pragma once
// The older C interface to the same type registry as UTType: identifiers as
// texts, tags by tag class.

#include <optional>
#include <string>

inline constexpr const char* kUTTagClassFilenameExtension = "public.filename-extension";
inline constexpr const char* kUTTagClassMIMEType = "public.mime-type";

// The preferred identifier for a tag: the first declared type with the tag
// (that conforms to `conformingToUTI` when one is given), else a dynamic
// identifier for a filename extension. None for an empty tag or a tag class
// other than filename extensions and MIME types; an unknown MIME type gives
// none too.
std::optional<std::string> UTTypeCreatePreferredIdentifierForTag(const std::string& tagClass, const std::string& tag,
                                                                 const std::optional<std::string>& conformingToUTI);
// True when `uti` is `conformsToUTI` or conforms to it through its
// declarations; identifiers that name no type conform only to themselves.
bool UTTypeConformsTo(const std::string& uti, const std::string& conformsToUTI);
