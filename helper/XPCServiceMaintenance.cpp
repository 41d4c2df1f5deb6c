// The system maintenance operations: cache sizes, the search index, launchd
// jobs, known Wi-Fi networks and the processes of an application.

#include <dlfcn.h>
#include <sys/stat.h>

#include <limits>

#include "AppKit/NSRunningApplication.h"
#include "AppKit/NSWorkspace.h"
#include "Foundation/NSFileManager.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/SystemString.h"
#include "Foundation/TextDecoding.h"
#include "NSString/Paths.h"
#include "ZrKit/ProcessRunner.h"
#include "helper/AgentPaths.h"
#include "helper/RequestFile.h"
#include "helper/XPCService.h"

namespace {

constexpr const char* kLaunchctl = "/bin/launchctl";

std::optional<std::string> run(const std::string& tool, const std::vector<std::string>& arguments) {
    return ExecuteCustomCMD(tool, arguments, true);
}

// A launchd job's property list is a few kilobytes at most, even with a
// long environment or argument list; a megabyte leaves it ample room while
// a caller cannot make root hold more than that for one call.
constexpr std::size_t kJobFileLimit = 1 << 20;

std::optional<AnyDictionary> dictionaryOf(const std::optional<NSData>& data) {
    if (!data) return std::nullopt;
    std::optional<Any> plist = NSPropertyListSerialization::propertyListWithData(*data);
    if (!plist || !plist->asDictionary()) return std::nullopt;
    return *plist->asDictionary();
}

std::optional<AnyDictionary> readDictionary(const std::string& path) {
    return dictionaryOf(NSFileManager::defaultManager()->contentsAtPath(path));
}

// A job file that a caller names: read as root, so it must be a regular
// file named by the path itself (not through a final link), small, and
// never a pipe or device that would hold the caller's thread or fill the
// helper's memory.
std::optional<AnyDictionary> readJobFile(const std::string& path) {
    std::optional<std::string> bytes = readBoundedRegularFile(path, kJobFileLimit);
    if (!bytes) return std::nullopt;
    return dictionaryOf(NSData::fromString(*bytes));
}

// Sum of the sizes of the regular entries below the folder; none when it
// cannot be enumerated.
std::optional<std::uint64_t> folderSize(const std::string& folder) {
    const std::vector<NSURLResourceKey> keys{NSURLFileSizeKey, NSURLIsDirectoryKey};
    auto enumerator = NSFileManager::defaultManager()->enumeratorAtURL(NSURL::fileURLWithPath(folder), keys, 0);
    if (!enumerator) return std::nullopt;
    std::uint64_t total = 0;
    while (NSURLPtr url = enumerator->nextURL()) {
        std::optional<AnyDictionary> values = url->resourceValuesForKeys(keys);
        if (!values) continue;
        auto isDirectory = values->find(NSURLIsDirectoryKey);
        const bool* directory = isDirectory == values->end() ? nullptr : isDirectory->second.asBool();
        if (!directory || *directory) continue;
        auto size = values->find(NSURLFileSizeKey);
        if (size != values->end() && size->second.asUnsigned()) total += *size->second.asUnsigned();
    }
    return total;
}

// A system daemon's job file: directly in the launch-daemons folder, a
// regular file (not a link) owned by root that nobody else may write.
bool isSystemDaemonJob(const std::string& standardizedPath) {
    if (zr::deletingLastPathComponent(standardizedPath) != agent::AgentPath(agent::kLaunchDaemonsFolder)) return false;
    const char* path = systemString(standardizedPath);
    struct stat info {};
    if (!path || ::lstat(path, &info) != 0) return false;
    return S_ISREG(info.st_mode) && info.st_uid == 0 && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

bool setUserAgent(uid_t user, const std::string& label, const std::string& plistPath, bool enabled) {
    const std::string domain = "gui/" + std::to_string(user);
    const std::string target = domain + "/" + label;
    if (!run(kLaunchctl, {enabled ? "enable" : "disable", target})) return false;
    if (!enabled) return run(kLaunchctl, {"bootout", target}).has_value();
    if (run(kLaunchctl, {"print", target})) return true;  // loaded already
    return run(kLaunchctl, {"bootstrap", domain, zr::standardizingPath(plistPath)}).has_value();
}

// The private launch-services call, where the system has it: it fills
// `values` with up to `capacity` process identifiers of the application and
// stores how many there are in `count`; 0 on success.
using CopyRunningPIDs = std::int32_t (*)(const char* bundleIdentifier, std::int64_t* values, std::size_t capacity,
                                         std::size_t* count);
constexpr std::size_t kMaximumPIDs = 4096;

std::vector<std::int32_t> pidsFromLaunchServices(const std::string& bundleId) {
    std::vector<std::int32_t> pids;
    const char* identifier = systemString(bundleId);
    if (!identifier) return pids;
    void* library = ::dlopen(agent::AgentPath(agent::kCoreServices).c_str(), RTLD_LAZY);
    if (!library) return pids;
    auto function = reinterpret_cast<CopyRunningPIDs>(::dlsym(library, "_LSCopyRunningApplicationPIDsWithBundleIdentifier"));
    if (function) {
        std::vector<std::int64_t> values(kMaximumPIDs);
        std::size_t count = 0;
        if (function(identifier, values.data(), values.size(), &count) == 0) {
            values.resize(std::min(count, values.size()));
            for (std::int64_t value : values)
                if (value >= std::numeric_limits<std::int32_t>::min() && value <= std::numeric_limits<std::int32_t>::max())
                    pids.push_back(static_cast<std::int32_t>(value));
        }
    }
    ::dlclose(library);
    return pids;
}

}  // namespace

void XPCService::scanSystemCacheWithReply(RecordsReply reply) {
    std::vector<AnyDictionary> records;
    for (const char* folder : {agent::kIconServicesCache, agent::kSymbolicationCache}) {
        const std::string path = agent::AgentPath(folder);
        if (!NSFileManager::defaultManager()->fileExistsAtPath(path)) continue;
        if (std::optional<std::uint64_t> size = folderSize(path))
            records.push_back(AnyDictionary{{"path", Any(path)}, {"size", Any(static_cast<unsigned long long>(*size))}});
    }
    reply(records);
}

void XPCService::repairSpotlightWithReply(BoolReply reply) {
    if (run("/usr/bin/mdutil", {"-E", "/"})) {
        reply(true);
        return;
    }
    bool removed = run("/bin/rm", {"-rf", agent::AgentPath(agent::kSpotlightIndex)}).has_value();
    bool indexing = run("/usr/bin/mdutil", {"-i", "on", "/"}).has_value();
    reply(removed && indexing);
}

void XPCService::setAppServiceWithPlistPath(const std::string& plistPath, bool enabled, BoolReply reply) {
    if (plistPath.empty()) return reply(false);
    std::optional<AnyDictionary> job = readJobFile(plistPath);
    const std::string* label = nullptr;
    if (job) {
        auto it = job->find("Label");
        if (it != job->end()) label = it->second.asString();
    }
    if (!label) return reply(false);
    std::optional<uid_t> user = consoleUserUID();
    if (!user) return reply(false);

    const std::string standardized = zr::standardizingPath(plistPath);
    if (isSystemDaemonJob(standardized)) {
        std::optional<std::string> output = run(kLaunchctl, {enabled ? "load" : "unload", "-w", standardized});
        return reply(output && output->empty());
    }
    reply(setUserAgent(*user, *label, plistPath, enabled));
}

void XPCService::removeAppServiceWithPlistPath(const std::string& plistPath, const std::optional<std::string>& exePath,
                                               BoolReply reply) {
    if (plistPath.empty()) return reply(false);
    run(kLaunchctl, {"unload", "-w", plistPath});
    if (exePath) {
        // "--": a name beginning with "-" is a name, not an option.
        run("/usr/bin/killall", {"-9", "--", NSFileManager::defaultManager()->displayNameAtPath(*exePath)});
    }
    NSFileManager::defaultManager()->removeItemAtPath(plistPath);
    reply(true);
}

void XPCService::getWifiRecordsWithReply(RecordsReply reply) {
    std::vector<AnyDictionary> records;
    std::optional<AnyDictionary> networks = readDictionary(agent::AgentPath(agent::kKnownNetworks));
    if (!networks) return reply(records);
    const std::string prefix = "wifi.network.ssid.";
    for (const auto& [key, value] : *networks) {
        const AnyDictionary* entry = value.asDictionary();
        if (!entry) continue;
        std::string name = key.rfind(prefix, 0) == 0 ? key.substr(prefix.size()) : key;
        auto ssid = entry->find("SSID");
        if (ssid != entry->end() && ssid->second.asData()) {
            std::string text = ssid->second.asData()->string();
            if (foundation_detail::isValidUTF8(text)) name = text;
        }
        AnyDictionary record = *entry;
        record["SSID"] = Any(name);
        records.push_back(std::move(record));
    }
    reply(records);
}

void XPCService::removeWifiRecords(const std::vector<std::string>& names, EmptyReply reply) {
    for (const std::string& name : names)
        run("/usr/sbin/networksetup", {"-removepreferredwirelessnetwork", "en0", name});
    reply();
}

void XPCService::getPidsOfBundleId(const std::string& bundleId, PidsReply reply) {
    std::vector<std::int32_t> pids = pidsFromLaunchServices(bundleId);
    if (pids.empty()) {
        for (const auto& application : NSWorkspace::sharedWorkspace()->runningApplications())
            if (application->bundleIdentifier() == bundleId) pids.push_back(application->processIdentifier());
    }
    reply(pids);
}
