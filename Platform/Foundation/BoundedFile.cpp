#include "Foundation/BoundedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Foundation/FileStat.h"
#include "Foundation/SystemString.h"

int readBoundedRegularFileAt(int folder, const std::string& name, std::size_t limit, std::optional<uid_t> owner,
                             BoundedFile& out) {
    const char* cName = systemString(name);
    if (!cName) return EINVAL;
    // Non-blocking: opening a FIFO for reading returns at once instead of
    // waiting for a writer that may never come; a socket fails to open.
    UniqueFd fd(::openat(folder, cName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return errno;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return errno;
    if (!S_ISREG(info.st_mode)) return EINVAL;
    if (owner && info.st_uid != *owner) return EACCES;
    if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > limit) return EFBIG;

    // Read one byte past the limit, in case the file grew since fstat.
    std::string text(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t filled = 0;
    for (;;) {
        if (filled == text.size()) {
            if (text.size() > limit) return EFBIG;
            text.resize(std::min(limit + 1, 2 * text.size()));
        }
        ssize_t n = ::read(fd.get(), text.data() + filled, text.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    text.resize(filled);
    out.bytes = std::move(text);
    out.info = info;
    return 0;
}
