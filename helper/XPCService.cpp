#include "helper/XPCService.h"

#include <mutex>

#include "NSString/Paths.h"
#include "SystemConfiguration/SCDynamicStore.h"
#include "helper/AgentPaths.h"
#include "helper/AppManager.h"

namespace {

std::mutex readerMutex;
XPCService::InfoDictionaryReader infoReader;

std::optional<std::string> textValue(const AnyDictionary& info, const std::string& key) {
    auto it = info.find(key);
    if (it == info.end() || !it->second.asString()) return std::nullopt;
    return *it->second.asString();
}

}  // namespace

std::optional<uid_t> XPCService::consoleUserUID() {
    uid_t uid = 0;
    CFStringRef name = SCDynamicStoreCopyConsoleUser(nullptr, &uid, nullptr);
    if (!name || name.string() == "loginwindow" || uid == 0) return std::nullopt;
    return uid;
}

void XPCService::setInfoDictionaryReader(InfoDictionaryReader reader) {
    std::lock_guard lock(readerMutex);
    infoReader = std::move(reader);
}

void XPCService::startWithReply(VersionReply reply) {
    InfoDictionaryReader reader;
    {
        std::lock_guard lock(readerMutex);
        reader = infoReader;
    }
    std::optional<AnyDictionary> info;
    if (reader) info = reader(NSURL::fileURLWithPath(agent::AgentPath(agent::kInstalledExecutable)));
    if (!info) {
        reply(std::nullopt, std::nullopt);
        return;
    }
    reply(textValue(*info, "CFBundleShortVersionString"), textValue(*info, "CFBundleVersion"));
}

void XPCService::uninstallWithReply(EmptyReply reply) { AppManager::shared()->uninstall(reply); }

void XPCService::removeWithFilePath(const std::string& path, RemovalReply completion) {
    AppManager::Outcome outcome = AppManager::shared()->remove(zr::standardizingPath(path));
    completion(outcome.success, outcome.message);
}
