/*
 * Keeps a remembered alert volume beside the one the system plays at, and passes beep notices to a
 * handler. Creation reads the current volume through AudioServices and then registers for two
 * distributed notifications. A beep notice goes straight to receivedBeepHandler_, while a volume
 * change goes through the replaceable refreshSystemBeepVolume_. The default refresher waits for
 * changes to settle, runs a bounded `defaults` command on the main queue, and stores the parsed
 * answer in beepVolumeValue_, the value that restoring writes back.
 */
#include "ZrSystemBeep/ZrSystemBeep.h"

#include <unistd.h>

#include <atomic>
#include <charconv>
#include <map>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>

#include "AudioToolbox/AudioServices.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "Foundation/NSTask.h"
#include "Foundation/PlatformSettings.h"
#include "Foundation/ScriptProcess.h"
#include "ZrKit/FourCharCode.h"
#include "ZrKit/KitText.h"

namespace {

// The volume is a short number; an answer beyond this is no volume, and the
// read ends there.
constexpr std::size_t kOutputCap = 1024 * 1024;

// The refresh blocks the main thread while `defaults` runs: never longer
// than this.
std::atomic<double> refreshTimeLimit{5.0};

// Repairing changes malformed bytes, so a result equal to the input proves that the input was
// valid UTF-8.
std::string utf8OrEmpty(const std::string& bytes) {
    // Text that is not UTF-8 reads as empty, as a failed decoding does.
    return zr::detail::utf8TextRepairing(bytes) == bytes ? bytes : std::string();
}

// The refresh command's environment: the platform's tools (with its
// `defaults`) come first, so the fixed command line finds them.
std::map<std::string, std::string> toolEnvironment() {
    // Starts from a copy of this process's environment, so the child keeps every other variable
    // and only PATH changes.
    std::map<std::string, std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        std::string text(*entry);
        std::size_t equals = text.find('=');
        // Splits at the first equals sign, so "A=b=c" gives the key "A" and the value "b=c";
        // entries without one are dropped.
        if (equals != std::string::npos) environment[text.substr(0, equals)] = text.substr(equals + 1);
    }
    const std::string path = environment.count("PATH") ? environment["PATH"] : "/usr/bin:/bin";
    environment["PATH"] = PlatformToolsFolder() + ":" + path;
    return environment;
}

}  // namespace

namespace zr::detail {

double volumeRefreshTimeLimit() { return refreshTimeLimit.load(); }

void setVolumeRefreshTimeLimit(double seconds) { refreshTimeLimit.store(seconds); }

// Relies on std::from_chars for independence from the locale; it skips no white space and reports
// a value out of float's range as an error, which also gives none here.
std::optional<float> parseFloat(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::string_view digits = text;
    // from_chars accepts a minus sign but no plus, so one leading plus is removed first: "+0.5"
    // gives 0.5, while "++0.5" gives none.
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+' || digits.front() == ' ' || digits.front() == '\t' ||
        digits.front() == '\n')
        return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Parsing must reach the end of the text: "0.5x" stops before the "x" and is refused.
    if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

}  // namespace zr::detail

const std::shared_ptr<ZrSystemBeep>& ZrSystemBeep::shared() {
    static const std::shared_ptr<ZrSystemBeep> instance = create();
    return instance;
}

std::shared_ptr<ZrSystemBeep> ZrSystemBeep::create() {
    auto beep = std::make_shared<ZrSystemBeep>();
    // Runs after make_shared because setUp calls shared_from_this, which throws while no shared
    // owner exists, as in a constructor.
    beep->setUp();
    return beep;
}

ZrSystemBeep::ZrSystemBeep() : propertyID_(zr::fourCharCode("ssvl")) {}

ZrSystemBeep::~ZrSystemBeep() {
    // An object built with the public constructor alone never ran setUp and has no registration to
    // remove.
    if (registered_) NSDistributedNotificationCenter::defaultCenter()->removeObserver(this);
}

void ZrSystemBeep::setUp() {
    // The refresher and the first volume are in place before the observers are added, so a notice
    // never finds them unset.
    refreshSystemBeepVolume_ = makeDefaultRefresher();
    beepVolumeValue_ = alertVolume();
    auto center = NSDistributedNotificationCenter::defaultCenter();
    auto self = shared_from_this();
    center->addObserver(
        self, [](const std::shared_ptr<NSObject>& o, const NSNotificationPtr&) {
            static_cast<ZrSystemBeep&>(*o).systemBeepNotification();
        },
        std::string(kSystemBeepNotification), Any());
    center->addObserver(
        self, [](const std::shared_ptr<NSObject>& o, const NSNotificationPtr&) {
            static_cast<ZrSystemBeep&>(*o).alertVolumeChanged();
        },
        std::string(kAlertVolumeChangedNotification), Any());
    registered_ = true;
}

float ZrSystemBeep::alertVolume() {
    float volume = 0;
    // Tells the service how much room the buffer has; the call takes its address because it can
    // write back the size used.
    UInt32 size = sizeof volume;
    OSStatus status = AudioServicesGetProperty(propertyID_, 0, nullptr, &size, &volume);
    if (status != kAudioServicesNoError) {
        std::cout << "Error getting alert volume: " << status << std::endl;
        return std::numeric_limits<float>::quiet_NaN();
    }
    return volume;
}

void ZrSystemBeep::setAlertVolume(float volume) {
    (void)AudioServicesSetProperty(propertyID_, 0, nullptr, sizeof volume, &volume);
}

void ZrSystemBeep::muteAlertVolume() { setAlertVolume(kMutedAlertVolume); }

// Muting does not itself write beepVolumeValue_, so this puts back the volume last stored by
// setUp, a refresh or the setter.
void ZrSystemBeep::restoreAlertVolume() { setAlertVolume(beepVolumeValue_); }

void ZrSystemBeep::systemBeepNotification() {
    if (receivedBeepHandler_) receivedBeepHandler_();
}

void ZrSystemBeep::alertVolumeChanged() {
    // The closure can be replaced through its setter; an empty one turns refreshing off.
    if (refreshSystemBeepVolume_) refreshSystemBeepVolume_();
}

std::function<void()> ZrSystemBeep::makeDefaultRefresher() {
    auto generation = std::make_shared<std::uint64_t>(0);
    // Weak because the object stores this closure: a strong pointer would form a cycle and keep
    // the object alive for good.
    std::weak_ptr<ZrSystemBeep> owner = std::static_pointer_cast<ZrSystemBeep>(shared_from_this());
    return [generation, owner] {
        const std::uint64_t mine = ++*generation;
        DispatchQueue::main()->asyncAfter(0.5, [generation, owner, mine] {
            if (*generation != mine) return;
            auto task = NSTask::create();
            task->setLaunchPath("/bin/bash");
            task->setArguments({"-c", "defaults read -g com.apple.sound.beep.volume"});
            // bash looks up `defaults` through PATH, so the environment decides which tool
            // answers.
            task->setEnvironment(toolEnvironment());
            // Both streams are read while the command runs (a long answer
            // fills a pipe long before the command can exit), and the wait
            // has an end.
            ScriptProcessResult run =
                RunBoundedProcess(task, {zr::detail::volumeRefreshTimeLimit(), kOutputCap});
            if (!run.started) {
                std::cout << "❌ refreshSystemBeepVolume' 发生错误: " << run.launchError << std::endl;
            } else {
                std::string output = zr::detail::trimmingWhitespaceAndNewlines(utf8OrEmpty(run.output));
                std::string errors = zr::detail::trimmingWhitespaceAndNewlines(utf8OrEmpty(run.errorOutput));
                // A partial answer is not used: a non-zero exit, a timeout or too much output
                // leaves the remembered volume as it was.
                if (run.status != 0 || run.timedOut || run.outputTooLarge) {
                    std::cout << "❌ refreshSystemBeepVolume 执行失败: " << errors << std::endl;
                } else {
                    std::cout << "✅ refreshSystemBeepVolume 执行成功: " << output << std::endl;
                    // Output that is not a number, or an owner destroyed during the wait, also
                    // leaves nothing changed.
                    if (auto value = zr::detail::parseFloat(output))
                        if (auto beep = owner.lock()) beep->setBeepVolumeValue(*value);
                }
            }
            *generation = 0;
        });
    };
}
