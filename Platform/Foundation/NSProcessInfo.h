#pragma once
// Facts about this process and the machine it runs on; the operating-system
// version is the emulated macOS version, never the Linux one.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/OperatingSystemVersion.h"

class NSProcessInfo : public NSObject {
public:
    // The process's one instance.
    static std::shared_ptr<NSProcessInfo> processInfo();
    std::string className() const override { return "NSProcessInfo"; }

    // The environment as it is now (read at every call).
    std::map<std::string, std::string> environment() const;
    // The command-line arguments, program first, as the kernel holds them.
    std::vector<std::string> arguments() const;
    // The program's name: the last component of the first argument (the
    // kernel's name of the process when there is none) unless set.
    std::string processName() const;
    void setProcessName(std::string name);
    int processIdentifier() const;
    // A text unique across processes and calls: a random UUID, the process
    // identifier and a per-process counter.
    std::string globallyUniqueString() const;
    // The host's name (read at every call); empty when the system gives none.
    std::string hostName() const;

    // Processors the machine has (present), and those online. Read under the
    // platform root from /sys/devices/system/cpu, else from the cpuN lines of
    // /proc/stat; 0 when the platform root holds neither.
    std::size_t processorCount() const;
    std::size_t activeProcessorCount() const;
    // Bytes of memory: MemTotal of /proc/meminfo under the platform root; 0
    // when it cannot be read.
    std::uint64_t physicalMemory() const;
    // Seconds since the machine started, not counting time asleep.
    double systemUptime() const;

    // The emulated macOS version (ZR_MACOS_VERSION, see PlatformSettings.h).
    OperatingSystemVersion operatingSystemVersion() const;
    // "Version 14.2" / "Version 14.2.1", the patch shown only when not 0.
    std::string operatingSystemVersionString() const;
    bool isOperatingSystemAtLeastVersion(const OperatingSystemVersion& version) const;

    // Reads the platform settings again from the environment.
    static void reloadSettingsForTesting();

    NSProcessInfo() = default;

private:
    mutable std::mutex mutex_;
    std::optional<std::string> processName_;
};

using ProcessInfo = NSProcessInfo;
