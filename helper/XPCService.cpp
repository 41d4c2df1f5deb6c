/*
 * Answers the version query, finds the console user and passes uninstalling and file removal on to
 * the shared AppManager. The version comes from the installed executable on disk, not from the
 * running process.
 */
#include "helper/XPCService.h"

#include "CoreFoundation/CFBundle.h"
#include "NSString/Paths.h"
#include "SystemConfiguration/SCDynamicStore.h"
#include "helper/AgentPaths.h"
#include "helper/AppManager.h"

namespace {

// A missing key and a value that is not text both give none.
std::optional<std::string> textValue(const AnyDictionary& info, const std::string& key) {
    auto it = info.find(key);
    if (it == info.end() || !it->second.asString()) return std::nullopt;
    return *it->second.asString();
}

}  // namespace

std::optional<uid_t> XPCService::consoleUserUID() {
    uid_t uid = 0;
    CFStringRef name = SCDynamicStoreCopyConsoleUser(nullptr, &uid, nullptr);
    // `uid` starts at 0, so a lookup that never fills it in also counts as no user.
    if (!name || name.string() == "loginwindow" || uid == 0) return std::nullopt;
    return uid;
}

void XPCService::startWithReply(VersionReply reply) {
    // For a bare executable this is the information list embedded in it.
    CFDictionaryRef info =
        CFBundleCopyInfoDictionaryForURL(NSURL::fileURLWithPath(agent::AgentPath(agent::kInstalledExecutable)));
    const AnyDictionary* dictionary = info.asDictionary();
    if (!dictionary) {
        reply(std::nullopt, std::nullopt);
        return;
    }
    reply(textValue(*dictionary, "CFBundleShortVersionString"), textValue(*dictionary, "CFBundleVersion"));
}

void XPCService::uninstallWithReply(EmptyReply reply) { AppManager::shared()->uninstall(reply); }

void XPCService::removeWithFilePath(const std::string& path, RemovalReply completion) {
    // remove() returns its outcome directly, so the completion runs only once it has finished.
    AppManager::Outcome outcome = AppManager::shared()->remove(zr::standardizingPath(path));
    completion(outcome.success, outcome.message);
}
