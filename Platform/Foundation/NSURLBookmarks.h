#pragma once
// Security-scoped bookmarks of file URLs. Linux has no sandbox that a
// bookmark could open, so a bookmark here is a record of intent: the item's
// canonical path with the device and inode it had, authenticated with an
// HMAC-SHA256 under a per-user key (created on first use, mode 0600, in
// "<XDG data>/velmora/bookmark-key"). Resolving a record that fails the
// check is an error, so a forged or damaged record never turns into a
// grant; a record whose item now has another identity resolves as stale
// (the item at the path was replaced). Starting access enforces nothing:
// it answers whether the item can be read. Any thread.

#include <optional>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURL.h"

using NSURLBookmarkCreationOptions = unsigned long;
using NSURLBookmarkResolutionOptions = unsigned long;
inline constexpr NSURLBookmarkCreationOptions NSURLBookmarkCreationWithSecurityScope = 1UL << 11;  // 2048
inline constexpr NSURLBookmarkResolutionOptions NSURLBookmarkResolutionWithoutUI = 1UL << 8;       // 256
inline constexpr NSURLBookmarkResolutionOptions NSURLBookmarkResolutionWithSecurityScope = 1UL << 10;  // 1024

// Records larger than this are refused without being parsed.
inline constexpr std::size_t kBookmarkMaximumSize = 8192;

// bookmarkDataWithOptions:includingResourceValuesForKeys:relativeToURL:error:
// (no resource values, no relative URL). None with `error` set when the URL
// is not a file URL, the item does not exist, or the key is unusable.
std::optional<NSData> NSURLBookmarkData(const NSURLPtr& url, NSURLBookmarkCreationOptions options,
                                        NSErrorPtr* error);

struct NSURLResolvedBookmark {
    NSURLPtr url;
    bool isStale = false;
};
// URLByResolvingBookmarkData:options:relativeToURL:bookmarkDataIsStale:error:
// None with `error` set when the record is malformed, fails its check, or
// its item no longer exists.
std::optional<NSURLResolvedBookmark> NSURLResolveBookmarkData(const NSData& data,
                                                              NSURLBookmarkResolutionOptions options,
                                                              NSErrorPtr* error);

// startAccessingSecurityScopedResource: true when the URL is a file URL
// whose item the process can read.
bool NSURLStartAccessingSecurityScopedResource(const NSURLPtr& url);
// stopAccessingSecurityScopedResource: nothing to undo on Linux.
void NSURLStopAccessingSecurityScopedResource(const NSURLPtr& url);
