#pragma once
// The system alert volume: read, set, mute to almost nothing and restore;
// `beepVolumeValue` remembers the user's volume and follows the user's
// changes (read through `defaults` half a second after the last change
// notice; the read blocks the main thread for at most
// zr::detail::volumeRefreshTimeLimit()); `receivedBeepHandler` hears of
// every alert sound. Diagnostics go to standard output. Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSObject.h"

inline constexpr const char* kAlertVolumeChangedNotification = "com.apple.sound.alertVolumeChanged";
inline constexpr float kMutedAlertVolume = 0.001f;

class ZrSystemBeep : public NSObject {
public:
    // Made on first use (once, from any thread) and never destroyed.
    static const std::shared_ptr<ZrSystemBeep>& shared();
    // An object of its own, registered for the notices like the shared one.
    static std::shared_ptr<ZrSystemBeep> create();
    ZrSystemBeep();
    ~ZrSystemBeep() override;
    std::string className() const override { return "ZrSystemBeep"; }

    float beepVolumeValue() const { return beepVolumeValue_; }
    void setBeepVolumeValue(float value) { beepVolumeValue_ = value; }
    const std::function<void()>& receivedBeepHandler() const { return receivedBeepHandler_; }
    void setReceivedBeepHandler(std::function<void()> handler) { receivedBeepHandler_ = std::move(handler); }
    const std::function<void()>& refreshSystemBeepVolume() const { return refreshSystemBeepVolume_; }
    void setRefreshSystemBeepVolume(std::function<void()> refresh) { refreshSystemBeepVolume_ = std::move(refresh); }
    std::uint32_t kAudioServicesPropertySystemAlertVolume() const { return propertyID_; }

    void muteAlertVolume();
    void restoreAlertVolume();
    // Not-a-number, after a line on standard output, when it cannot be read.
    float alertVolume();
    void setAlertVolume(float volume);

    // The notices' handlers.
    void systemBeepNotification();
    void alertVolumeChanged();

private:
    void setUp();
    std::function<void()> makeDefaultRefresher();

    float beepVolumeValue_ = 0;
    std::function<void()> receivedBeepHandler_;
    std::uint32_t propertyID_;
    std::function<void()> refreshSystemBeepVolume_;
    bool registered_ = false;
};

namespace zr::detail {
// How long the volume refresh waits for `defaults` (on the real clock; 5
// seconds) before it ends the command and reports a failure.
double volumeRefreshTimeLimit();
void setVolumeRefreshTimeLimit(double seconds);
// The whole text as a float in the C locale; none for empty text, leading
// white space or anything after the number.
std::optional<float> parseFloat(const std::string& text);
}  // namespace zr::detail
