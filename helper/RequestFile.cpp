#include "helper/RequestFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Foundation/FileStat.h"
#include "Foundation/SystemString.h"
#include "Foundation/TextDecoding.h"

std::optional<std::string> readRequestFile(const std::string& path, uid_t owner) {
    const char* cPath = systemString(path);
    if (!cPath) return std::nullopt;
    UniqueFd fd(::open(cPath, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd) return std::nullopt;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != owner ||
        info.st_size < 0 || static_cast<std::size_t>(info.st_size) > kRequestFileLimit)
        return std::nullopt;

    // Read one byte past the limit, in case the file grew since fstat.
    std::string text(kRequestFileLimit + 1, '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        ssize_t n = ::read(fd.get(), text.data() + filled, text.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    if (filled > kRequestFileLimit) return std::nullopt;
    text.resize(filled);
    if (!foundation_detail::isValidUTF8(text)) return std::nullopt;
    return text;
}
