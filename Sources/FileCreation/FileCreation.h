#pragma once
// Creating a folder or a file at a file URL when it is missing, or replacing
// whatever is there (removed, or moved to the Trash first). Failures are
// reported only as lines on standard output; a URL that is not a file URL is
// left alone.

#include <optional>

#include "Foundation/Any.h"
#include "Foundation/NSData.h"
#include "Foundation/NSURL.h"

namespace zr {

// Creates the folder and any missing parents when nothing exists at the path.
void createDirectory(const NSURLPtr& url);
// Removes (or trashes) what exists at the path, then creates the folder with
// any missing parents. With moveToTrash the folder is created once the move
// has completed, on the main queue.
void recreateDirectory(const NSURLPtr& url, bool moveToTrash);
// Creates the file with the contents (none: empty) and attributes when
// nothing exists at the path; an existing file is never overwritten.
void createFile(const NSURLPtr& url, const std::optional<NSData>& contents = std::nullopt,
                const std::optional<AnyDictionary>& attributes = std::nullopt);
// Removes (or trashes) what exists at the path, then creates the file. With
// moveToTrash the file is created once the move has completed, on the main
// queue.
void recreateFile(const NSURLPtr& url, const std::optional<NSData>& contents = std::nullopt,
                  const std::optional<AnyDictionary>& attributes = std::nullopt, bool moveToTrash = false);

}  // namespace zr
