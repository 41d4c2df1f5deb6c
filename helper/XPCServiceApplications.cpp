// Thinning an application's executable and listing the login items that
// applications registered.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Foundation/FileErrors.h"
#include "Foundation/FileStat.h"
#include "Foundation/FileTree.h"
#include "Foundation/PlatformSettings.h"
#include "NSString/Paths.h"
#include "ZrKit/AppInfo.h"
#include "ZrKit/ProcessRunner.h"
#include "ZrKit/ZrLog.h"
#include "helper/LoginItemsReport.h"
#include "helper/XPCService.h"

namespace {

constexpr const char* kThinFunction = "appThin(path:reply:)";
constexpr const char* kThinName = "thin";

// The original, its folder and a private folder made in it, all held by
// descriptor from the start, the path walked without entering any link.
// lipo reads the original and writes its output only through this process's
// descriptors (/proc/<pid>/fd/<n>), never by a name that another user may
// change, and the thinned file goes into the original's place by a rename
// between the two folder descriptors: a folder or link swapped in under any
// name at any moment is never read, written or renamed through.
class ThinningFolders {
public:
    ThinningFolders() = default;
    ThinningFolders(const ThinningFolders&) = delete;
    ThinningFolders& operator=(const ThinningFolders&) = delete;
    ~ThinningFolders() { discard(); }

    // Opens the original, which must be a regular file reached through no
    // link, and its folder, and makes the private folder, which only root
    // may enter; false when any of them cannot be had.
    bool open(const std::string& original) {
        original_ = original;
        if (openParent(original, folder_, false) != 0) return false;
        // A path descriptor: nothing is opened for reading here, so a device
        // or a FIFO under the name is never woken; lipo reads through it.
        input_ = UniqueFd(::openat(folder_.folder.get(), folder_.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
        struct stat input {};
        if (!input_ || ::fstat(input_.get(), &input) != 0 || !S_ISREG(input.st_mode)) return false;
        // Named through the held folder, so that the folder is made there
        // whatever the path leads to by now.
        std::string name = descriptorPath(folder_.folder.get()) + "/" + folder_.name + ".lipo.XXXXXX";
        if (!::mkdtemp(name.data())) return false;
        privateName_ = name.substr(name.rfind('/') + 1);
        private_ = UniqueFd(::openat(folder_.folder.get(), privateName_.c_str(),
                                     O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        // Only the folder just made: root's own, closed to everyone else.
        struct stat info {};
        if (private_ && ::fstat(private_.get(), &info) == 0 && info.st_uid == ::geteuid() &&
            (info.st_mode & 07777) == 0700)
            return true;
        private_ = UniqueFd();
        return false;
    }

    // What lipo reads: the original as opened.
    std::string inputPath() const { return descriptorPath(input_.get()); }
    // Where lipo writes: a name in the private folder, reached through this
    // process's descriptor of it.
    std::string outputPath() const { return descriptorPath(private_.get()) + "/" + kThinName; }

    // Puts lipo's output in the original's place in one rename, executable
    // by everyone; the original stays until then.
    NSErrorPtr replaceOriginal() const {
        const std::string thinned = zr::deletingLastPathComponent(original_) + "/" + privateName_ + "/" + kThinName;
        UniqueFd file(::openat(private_.get(), kThinName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (!file) return fileError(FileOperation::read, errno, thinned);
        struct stat info {};
        if (::fstat(file.get(), &info) != 0) return fileError(FileOperation::read, errno, thinned);
        if (!S_ISREG(info.st_mode)) return fileError(FileOperation::read, EINVAL, thinned);
        if (::fchmod(file.get(), 0755) != 0) return fileError(FileOperation::modify, errno, thinned);
        if (::renameat(private_.get(), kThinName, folder_.folder.get(), folder_.name.c_str()) != 0)
            return fileError(FileOperation::move, errno, thinned, original_);
        return nullptr;
    }

    // Removes the private folder with whatever lipo left in it. Only the
    // folder still under its name goes; what another user put there
    // instead stays.
    void discard() {
        if (!private_) return;
        UniqueFd listing(::openat(private_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (DIR* entries = listing ? ::fdopendir(listing.get()) : nullptr) {
            listing.release();
            while (dirent* entry = ::readdir(entries)) {
                std::string name = entry->d_name;
                if (name != "." && name != "..") removeEntryAt(::dirfd(entries), name, name);
            }
            ::closedir(entries);
        }
        struct stat held {}, named {};
        if (::fstat(private_.get(), &held) == 0 &&
            ::fstatat(folder_.folder.get(), privateName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
            held.st_dev == named.st_dev && held.st_ino == named.st_ino)
            ::unlinkat(folder_.folder.get(), privateName_.c_str(), AT_REMOVEDIR);
        private_ = UniqueFd();
    }

private:
    // The path under which any process of root reaches what this process's
    // descriptor holds, however it is named by now.
    static std::string descriptorPath(int fd) {
        return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
    }

    std::string original_;
    ParentAndName folder_;
    UniqueFd input_;
    std::string privateName_;
    UniqueFd private_;
};

void logThin(const std::string& text, const ZrLogStyle& style, int line) {
    ZrLog({text}, style, __FILE__, kThinFunction, line);
}

std::string loginItemsCommand() {
    // The report tool goes as $0: the shell, not the platform, starts it, so
    // its macOS path is mapped to the platform's stand-in here.
    return R"cmd("$0" dumpbtm | /usr/bin/awk 'BEGIN {RS="\n\n"} /Type: login item \(0x4\)/ {print $0 "\n"}')cmd";
}

}  // namespace

void XPCService::appThinWithPath(const std::string& path, BoolReply reply) {
    ThinningFolders folders;
    if (!folders.open(path) || !ExecuteCustomCMD("/usr/bin/lipo",
                                                 {"-thin", "x86_64", folders.inputPath(), "-output", folders.outputPath()},
                                                 true)) {
        logThin("App内路径: " + path + ", 瘦身失败", ZrLogStyle::failure(), __LINE__);
        return reply(false);
    }
    logThin("App 路径瘦身: " + path + ", 瘦身成功", ZrLogStyle::default_(), __LINE__);

    NSErrorPtr error = folders.replaceOriginal();
    folders.discard();
    if (error) {
        logThin("App 路径瘦身: " + path + ", 替换原文件 失败: " + error->localizedDescription(), ZrLogStyle::failure(),
                __LINE__);
        return reply(false);
    }
    logThin("App 路径瘦身: " + path + ", 替换原文件 成功", ZrLogStyle::success(), __LINE__);
    reply(true);
}

void XPCService::getAppLoginItemsWithReply(RecordsReply reply) {
    std::vector<AnyDictionary> records;
    const std::string tool = PlatformToolPath("/usr/bin/sfltool").value_or("/usr/bin/sfltool");
    std::optional<std::string> report = ExecuteCMD(loginItemsCommand(), std::vector<std::string>{tool}, true);
    if (!report || report->empty()) return reply(records);
    for (const LoginItemBlock& item : parseLoginItemReport(*report)) {
        if (!item.qualifies(AppIsInstalled)) continue;
        ZrLog({"xpc获取到登录项: " + item.name + ", " + item.bundleIdentifier + ", " + item.parentIdentifier + ", " +
               item.url},
              ZrLogStyle::default_(), __FILE__, "getAppLoginItems(reply:)", __LINE__);
        records.push_back(AnyDictionary{{"name", Any(item.name)},
                                        {"bid", Any(item.bundleIdentifier)},
                                        {"parentId", Any(item.parentIdentifier)},
                                        {"path", Any(item.url)},
                                        {"enabled", Any(true)}});
    }
    reply(records);
}
