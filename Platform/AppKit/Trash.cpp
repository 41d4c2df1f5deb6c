#include "AppKit/Trash.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/XDGDirectories.h"
#include "Foundation/NSDate.h"

namespace fs = std::filesystem;

namespace Trash {

namespace {
// Enough attempts for any real collision; beyond that something is wrong.
constexpr int kMaxNameAttempts = 10000;

bool makePrivateFolder(const std::string& path) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) return true;
    if (!fs::create_directories(path, ec) && !fs::is_directory(path, ec)) return false;
    ::chmod(path.c_str(), 0700);
    return true;
}

// "name" for the first attempt, then "stem.N.ext" (a leading dot does not
// start an extension).
std::string candidateName(const std::string& name, int attempt) {
    if (attempt == 1) return name;
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(attempt);
    return name.substr(0, dot) + "." + std::to_string(attempt) + name.substr(dot);
}

bool writeAll(int fd, const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

// Copies across devices keeping symbolic links as links, then removes the
// original. A failed copy is undone; a failed removal leaves both (the data
// is safe in the trash) and reports the error.
int copyThenRemove(const std::string& from, const std::string& to) {
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove_all(to, ignored);
        return ec.value() ? ec.value() : EIO;
    }
    fs::remove_all(from, ec);
    return ec ? (ec.value() ? ec.value() : EIO) : 0;
}

// True when `path` is `ancestor` itself or lies inside it.
bool isWithin(const std::string& path, const std::string& ancestor) {
    return path == ancestor || (path.size() > ancestor.size() && path.compare(0, ancestor.size(), ancestor) == 0 &&
                                (ancestor == "/" || path[ancestor.size()] == '/'));
}
}  // namespace

std::string folder() { return XDG::dataHome() + "/Trash"; }

std::string encodePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    return out;
}

std::string deletionDate(double secondsSince1970) {
    std::time_t seconds = static_cast<std::time_t>(std::floor(secondsSince1970));
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

Outcome moveToTrash(const std::string& pathIn) {
    if (pathIn.empty() || pathIn[0] != '/') return {{}, EINVAL};
    std::string path = fs::path(pathIn).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return {{}, errno};

    const std::string trash = fs::path(folder()).lexically_normal().string();
    // Trashing the trash, or a folder that holds it, would move it into itself.
    if (path == "/" || isWithin(trash, path) || isWithin(path, trash)) return {{}, EINVAL};
    const std::string files = trash + "/files", infos = trash + "/info";
    if (!makePrivateFolder(files) || !makePrivateFolder(infos)) return {{}, EACCES};

    const std::string name = fs::path(path).filename().string();
    const std::string info_text = "[Trash Info]\nPath=" + encodePath(path) +
                                  "\nDeletionDate=" + deletionDate(NSDate::now().timeIntervalSince1970()) + "\n";
    for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
        const std::string candidate = candidateName(name, attempt);
        const std::string infoPath = infos + "/" + candidate + ".trashinfo";
        // Creating the info file exclusively claims the name, also against
        // another program trashing at the same time.
        int fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return {{}, errno};
        }
        const std::string target = files + "/" + candidate;
        struct stat existing {};
        if (::lstat(target.c_str(), &existing) == 0) {
            // A leftover item without its info file: leave it alone.
            ::close(fd);
            ::unlink(infoPath.c_str());
            continue;
        }
        bool written = writeAll(fd, info_text);
        if (::close(fd) != 0) written = false;
        if (!written) {
            int error = errno ? errno : EIO;
            ::unlink(infoPath.c_str());
            return {{}, error};
        }
        int error = 0;
        if (::rename(path.c_str(), target.c_str()) != 0) {
            error = errno;
            if (error == EXDEV) error = copyThenRemove(path, target);
        }
        if (error != 0) {
            // Keep the info file only when the item did arrive in the trash
            // (a copy whose original could not be removed completely).
            struct stat arrived {};
            if (::lstat(target.c_str(), &arrived) == 0) return {target, error};
            ::unlink(infoPath.c_str());
            return {{}, error};
        }
        return {target, 0};
    }
    return {{}, EEXIST};
}

}  // namespace Trash
