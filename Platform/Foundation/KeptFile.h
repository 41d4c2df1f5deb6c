#pragma once
// A file or folder that samplers read again and again (/proc/stat at every
// refresh), kept open and read again from its start, so that the path is
// looked up once and not at every read. Files of the kernel's own file
// systems (proc, sysfs) stay the files they are while open: a device that
// goes away fails the read, which opens the path again once. Any other
// file (a fixture tree standing in for the machine) is checked against its
// path at every read and opened again when the path now names another
// file. The platform root is the one in force at the read; a change of the
// platform settings opens the path again under the new root.
//
// Inside a SamplingScope a file read a second time gives the bytes of the
// first read in the scope. Safe from any thread; reads of one object are
// serialised.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct PlatformSettings;

class KeptFile {
public:
    enum class Naming {
        machine,   // named as on the machine ("/proc/stat"), read under the platform root
        platform,  // named by its path under the platform root already
    };
    explicit KeptFile(std::string path, Naming naming = Naming::machine);
    ~KeptFile();
    KeptFile(const KeptFile&) = delete;
    KeptFile& operator=(const KeptFile&) = delete;

    // The whole file, read from its start into `bytes` (grown as needed,
    // never shrunk); none when it cannot be opened or read. The view is
    // into `bytes`, or inside a sampling scope into the scope's copy.
    std::optional<std::string_view> read(std::vector<char>& bytes);
    // Calls `visit` with every entry name of the folder but "." and "..",
    // in the folder's order, listed into `bytes`; false when the folder
    // cannot be opened or listed.
    bool forEachEntry(std::vector<char>& bytes, const std::function<void(std::string_view)>& visit);
    // How often the path has been opened: it grows when the file was
    // replaced, a device came back, or the platform root changed, so that
    // a caller that keeps facts about the file knows to read them again.
    std::uint64_t openings() const;

private:
    // Mutex held. Opens the path when nothing is open or what is open is
    // no longer what the path names.
    bool ensureOpen(bool folder);
    void closeFile();
    std::optional<std::size_t> readAll(std::vector<char>& bytes) const;

    mutable std::mutex mutex_;
    const std::string name_;
    const Naming naming_;
    std::shared_ptr<const PlatformSettings> settings_;
    std::string path_;
    int fd_ = -1;
    bool kernelFile_ = false;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::uint64_t openings_ = 0;
};
