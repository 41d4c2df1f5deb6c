/*
 * Decides at launch whether a rating request is due and, if so, schedules it on the main queue.
 * One dictionary in the user defaults carries the first launch time, the launch count and the time
 * of the last prompt from run to run. A launch is recorded before the thresholds are tested, so
 * launches that end without a prompt still count. A prompt resets the count but keeps the first
 * launch time.
 */
#include "ZrAppRating/ZrAppRating.h"

#include <sys/stat.h>

#include <cstdint>

#include "AppKit/NSWorkspace.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/BundleReceipt.h"
#include "Foundation/NSBundle.h"
#include "Foundation/NSDate.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSUserDefaults.h"
#include "Foundation/StoreSettings.h"
#include "StoreKit/SKStoreReviewController.h"

namespace {

constexpr double kDay = 86400;

// Having a receipt URL is not enough; the file it names must exist on disk.
bool installedFromStore() {
    auto bundle = NSBundle::mainBundle();
    if (!bundle) return false;
    auto receipt = NSURL::URLWithString(NSBundleAppStoreReceiptURL(*bundle));
    struct stat st {};
    return receipt && stat(receipt->path().c_str(), &st) == 0;
}

// A missing key and a value without a real reading look the same to the caller.
std::optional<double> realValue(const AnyDictionary& state, const char* key) {
    auto found = state.find(key);
    if (found == state.end() || !found->second.asReal()) return std::nullopt;
    return *found->second.asReal();
}

void writeState(const std::shared_ptr<NSUserDefaults>& defaults, const AnyDictionary& state) {
    defaults->setObject(Any(state), kZrAppRatingKey);
    defaults->synchronize();
}

// From system version 15 on the system's own review prompt is requested and appID plays no part;
// before that appID goes into the link that is opened.
void askForRating(const std::string& appID) {
    const auto version = NSProcessInfo::processInfo()->operatingSystemVersion();
    if (OperatingSystemVersionCompare(version, {15, 0, 0}) >= 0) {
        SKStoreReviewController::requestReview();
        return;
    }
    auto link = NSURL::URLWithString("itms-apps://" + StoreSettings::webServiceHost() + "/app/id" + appID +
                                     "?action=write-review");
    if (link) NSWorkspace::sharedWorkspace()->openURL(link);
}

}  // namespace

void ZrAppRating::requestReview(const std::string& appID, long minLaunches, long minDays, long daysBetweenPrompts,
                                double delay) {
    if (!installedFromStore()) return;
    auto defaults = NSUserDefaults::standardUserDefaults();
    AnyDictionary state = defaults->dictionaryForKey(kZrAppRatingKey).value_or(AnyDictionary());

    const auto storedFirst = realValue(state, kAppRateFirstLaunchTimeKey);
    double firstLaunch = storedFirst.value_or(0);
    // Zero stands for "not recorded yet", so a stored 0 is replaced by the present time as well.
    if (firstLaunch == 0) {
        firstLaunch = NSDate::now().timeIntervalSince1970();
        state[kAppRateFirstLaunchTimeKey] = Any(firstLaunch);
    }
    const auto found = state.find(kAppRateExecCountKey);
    const std::int64_t previous =
        found != state.end() && found->second.asInteger() ? *found->second.asInteger() : 0;
    // The count stays at its maximum, since adding one there would overflow a signed integer.
    const std::int64_t count = previous < INT64_MAX ? previous + 1 : previous;
    state[kAppRateExecCountKey] = Any(static_cast<long long>(count));
    writeState(defaults, state);

    if (count < minLaunches) return;
    const double now = NSDate::now().timeIntervalSince1970();
    // Days are spans of 86400 seconds, not calendar days: minDays 7 needs 604800 seconds since the
    // first launch, and exactly that many is enough.
    if (static_cast<double>(minDays) * kDay > now - firstLaunch) return;
    if (auto last = realValue(state, kAppRateLastShowTimeKey); last && *last > 0)
        if (static_cast<double>(daysBetweenPrompts) * kDay > now - *last) return;

    // The block owns its copy of the state and records the prompt at its planned time, now +
    // delay. With the count back at 0, minLaunches has to be reached again before the next prompt.
    DispatchQueue::main()->asyncAfter(delay, [state, defaults, appID, now, delay]() mutable {
        state[kAppRateLastShowTimeKey] = Any(now + delay);
        state[kAppRateExecCountKey] = Any(0);
        writeState(defaults, state);
        askForRating(appID);
    });
}

void ZrAppRating::openReviewPage(const std::string& appID) { askForRating(appID); }
