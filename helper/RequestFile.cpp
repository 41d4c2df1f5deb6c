#include "helper/RequestFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Foundation/FileStat.h"
#include "Foundation/SystemString.h"
#include "Foundation/TextDecoding.h"

std::optional<std::string> readBoundedRegularFile(const std::string& path, std::size_t limit,
                                                  std::optional<uid_t> owner) {
    const char* cPath = systemString(path);
    if (!cPath) return std::nullopt;
    // Non-blocking: opening a FIFO for reading returns at once instead of
    // waiting for a writer that may never come; a socket fails to open.
    UniqueFd fd(::open(cPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || (owner && info.st_uid != *owner) ||
        info.st_size < 0 || static_cast<std::size_t>(info.st_size) > limit)
        return std::nullopt;

    // Read one byte past the limit, in case the file grew since fstat.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == text.size()) {
            if (text.size() > limit) return std::nullopt;
            text.resize(std::min(limit + 1, 2 * text.size()));
        }
        ssize_t n = ::read(fd.get(), text.data() + filled, text.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    text.resize(filled);
    return text;
}

std::optional<std::string> readRequestFile(const std::string& path, uid_t owner) {
    std::optional<std::string> text = readBoundedRegularFile(path, kRequestFileLimit, owner);
    if (!text || !foundation_detail::isValidUTF8(*text)) return std::nullopt;
    return text;
}
