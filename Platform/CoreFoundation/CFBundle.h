#pragma once
// Bundle information of a URL. For a bundle folder it is the folder's
// Info.plist; for a bare executable it is the property list embedded in the
// executable: our ELF executables carry it in the section
// ".velmora.info_plist" (where the platform's executables have
// __TEXT,__info_plist) and their launchd job in ".velmora.launchd_plist"
// (for __TEXT,__launchd_plist). cmake/EmbeddedPlists.cmake puts them there.

#include <optional>
#include <string>
#include <string_view>

#include "CoreFoundation/CFBase.h"
#include "Foundation/NSURL.h"

using CFURLRef = NSURLPtr;

inline constexpr std::string_view kInfoPlistSection = ".velmora.info_plist";
inline constexpr std::string_view kLaunchdPlistSection = ".velmora.launchd_plist";

// The information dictionary, or null when there is none or it cannot be
// read (not a file URL, no such file, no embedded list, a list that does not
// parse or is no dictionary).
CFDictionaryRef CFBundleCopyInfoDictionaryForURL(const CFURLRef& url);

// The dictionary embedded in the executable at `path` in `section`; none on
// any failure. The file is opened without blocking and must be a regular file.
std::optional<AnyDictionary> CopyEmbeddedPropertyList(const std::string& path, std::string_view section);
