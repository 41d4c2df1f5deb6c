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
#include "helper/DeletionTarget.h"
#include "helper/JobFile.h"
#include "helper/XPCService.h"

namespace {

constexpr const char* kLaunchctl = "/bin/launchctl";

std::optional<std::string> run(const std::string& tool, const std::vector<std::string>& arguments) {
    return ExecuteCustomCMD(tool, arguments, true);
}

std::optional<AnyDictionary> dictionaryOf(const std::optional<NSData>& data) {
    if (!data) return std::nullopt;
    std::optional<Any> plist = NSPropertyListSerialization::propertyListWithData(*data);
    if (!plist || !plist->asDictionary()) return std::nullopt;
    return *plist->asDictionary();
}

std::optional<AnyDictionary> readDictionary(const std::string& path) {
    return dictionaryOf(NSFileManager::defaultManager()->contentsAtPath(path));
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
// regular file (`job` was opened without following a link) owned by root
// that nobody else may write.
bool isSystemDaemonJob(const std::string& standardizedPath, const BoundedFile& job) {
    if (zr::deletingLastPathComponent(standardizedPath) != agent::AgentPath(agent::kLaunchDaemonsFolder)) return false;
    return S_ISREG(job.info.st_mode) && job.info.st_uid == 0 && (job.info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Runs launchctl with `arguments` and then the path of a private copy of
// the job file `job` read from `path`: launchctl reads what the helper read
// and judged, never the caller's path again. Fails without running it when
// the copy cannot be made.
std::optional<std::string> runWithJob(std::vector<std::string> arguments, const std::string& path,
                                      const BoundedFile& job) {
    JobFileCopy copy;
    if (!copy.write(zr::lastPathComponent(zr::standardizingPath(path)), job.bytes)) return std::nullopt;
    arguments.push_back(copy.path());
    return run(kLaunchctl, arguments);
}

bool setUserAgent(uid_t user, const std::string& label, const std::string& plistPath, const BoundedFile& job,
                  bool enabled) {
    const std::string domain = "gui/" + std::to_string(user);
    const std::string target = domain + "/" + label;
    if (!run(kLaunchctl, {enabled ? "enable" : "disable", target})) return false;
    if (!enabled) return run(kLaunchctl, {"bootout", target}).has_value();
    if (run(kLaunchctl, {"print", target})) return true;  // loaded already
    return runWithJob({"bootstrap", domain}, plistPath, job).has_value();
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
    // Read once, as root: a regular file reached through no link, small,
    // and never a pipe or device that would hold the caller's thread.
    BoundedFile file;
    std::optional<AnyDictionary> job;
    if (readJobFile(plistPath, file) == 0) job = dictionaryOf(NSData::fromString(file.bytes));
    const std::string* label = nullptr;
    if (job) {
        auto it = job->find("Label");
        if (it != job->end()) label = it->second.asString();
    }
    if (!label) return reply(false);
    std::optional<uid_t> user = consoleUserUID();
    if (!user) return reply(false);

    const std::string standardized = zr::standardizingPath(plistPath);
    if (isSystemDaemonJob(standardized, file)) {
        std::optional<std::string> output = runWithJob({enabled ? "load" : "unload", "-w"}, plistPath, file);
        return reply(output && output->empty());
    }
    reply(setUserAgent(*user, *label, plistPath, file, enabled));
}

void XPCService::removeAppServiceWithPlistPath(const std::string& plistPath, const std::optional<std::string>& exePath,
                                               BoolReply reply) {
    if (plistPath.empty()) return reply(false);
    // One walk that enters no link serves both the read and the deletion:
    // a job that cannot be reached that way is neither unloaded nor removed.
    DeletionTarget target;
    const bool reached = target.open(plistPath, false) == 0;
    BoundedFile job;
    if (reached && readJobFileAt(target.folder(), target.name(), job) == 0) runWithJob({"unload", "-w"}, plistPath, job);
    if (exePath) {
        // "--": a name beginning with "-" is a name, not an option.
        run("/usr/bin/killall", {"-9", "--", NSFileManager::defaultManager()->displayNameAtPath(*exePath)});
    }
    if (reached) target.remove();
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
