// Thinning an application's executable and listing the login items that
// applications registered.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Foundation/FileErrors.h"
#include "Foundation/FileStat.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/PlatformSettings.h"
#include "ZrKit/AppInfo.h"
#include "ZrKit/ProcessRunner.h"
#include "ZrKit/ZrLog.h"
#include "helper/LoginItemsReport.h"
#include "helper/XPCService.h"

namespace {

constexpr const char* kThinFunction = "appThin(path:reply:)";
constexpr const char* kThinName = "thin";

// Puts the thinned file (in the private folder) in the original's place in
// one rename, executable by everyone; the original stays until then.
NSErrorPtr replaceWithThinned(const std::string& original, const std::string& folder) {
    const std::string thinned = folder + "/" + kThinName;
    UniqueFd folderFd(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folderFd) return fileError(FileOperation::read, errno, folder);
    UniqueFd file(::openat(folderFd.get(), kThinName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) return fileError(FileOperation::read, errno, thinned);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) return fileError(FileOperation::read, errno, thinned);
    if (!S_ISREG(info.st_mode)) return fileError(FileOperation::read, EINVAL, thinned);
    if (::fchmod(file.get(), 0755) != 0) return fileError(FileOperation::modify, errno, thinned);
    ParentAndName target;
    if (int e = openParent(original, target)) return fileError(FileOperation::move, e, thinned, original);
    if (::renameat(folderFd.get(), kThinName, target.folder.get(), target.name.c_str()) != 0)
        return fileError(FileOperation::move, errno, thinned, original);
    return nullptr;
}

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
    // lipo writes as root into a fresh folder only root can enter, beside the
    // original (so the final rename stays on one file system): nothing that
    // another user planted can receive the output.
    std::string folderTemplate = path + ".lipo.XXXXXX";
    std::string folder;
    if (::mkdtemp(folderTemplate.data())) folder = folderTemplate;
    if (folder.empty() ||
        !ExecuteCustomCMD("/usr/bin/lipo", {"-thin", "x86_64", path, "-output", folder + "/" + kThinName}, true)) {
        if (!folder.empty()) NSFileManager::defaultManager()->removeItemAtPath(folder);
        logThin("App内路径: " + path + ", 瘦身失败", ZrLogStyle::failure(), __LINE__);
        return reply(false);
    }
    logThin("App 路径瘦身: " + path + ", 瘦身成功", ZrLogStyle::default_(), __LINE__);

    NSErrorPtr error = replaceWithThinned(path, folder);
    NSFileManager::defaultManager()->removeItemAtPath(folder);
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
