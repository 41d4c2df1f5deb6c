/*
 * Accepts a request only when the bounded read for the given owner succeeds and the bytes are
 * valid UTF-8.
 */
#include "helper/RequestFile.h"

#include <fcntl.h>

#include "Foundation/BoundedFile.h"
#include "Foundation/TextDecoding.h"

std::optional<std::string> readRequestFile(const std::string& path, uid_t owner) {
    BoundedFile file;
    if (readBoundedRegularFileAt(AT_FDCWD, path, kRequestFileLimit, owner, file) != 0 ||
        !foundation_detail::isValidUTF8(file.bytes))
        return std::nullopt;
    return std::move(file.bytes);
}
