/*
 * Keeps the alert volume as a value in the global defaults domain and plays the alert sound at
 * that volume. Getting and setting check their arguments, then work on the stored value under one
 * mutex. Playing reads the volume under the same mutex, tries the sound server first and the X
 * bell second, and finally queues the beep notification.
 */
#include "AudioToolbox/AudioServices.h"

#include <X11/Xlib.h>
#include <canberra.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "Foundation/NSUserDefaults.h"

namespace {

// Covers the whole read, change and write in the setter, so that two setters in this process
// cannot overwrite each other's domain.
std::mutex volumeMutex;

// Called with volumeMutex held. A missing domain or key, a value that is not a number and a
// non-finite one all give full volume; other values are clamped, so a stored 3 gives 1.
float storedVolume() {
    auto global = NSUserDefaults::standardUserDefaults()->persistentDomainForName(NSGlobalDomain);
    if (!global) return 1;
    auto found = global->find(kAlertVolumeDefaultsKey);
    if (found == global->end()) return 1;
    auto value = found->second.numberAsDouble();
    if (!value || !std::isfinite(*value)) return 1;
    return static_cast<float>(std::clamp(*value, 0.0, 1.0));
}

// The context is created on first use and kept for later sounds, guarded by its own mutex.
bool playThroughSoundServer(float volume) {
    static std::mutex mutex;
    static ca_context* context = nullptr;
    std::lock_guard lock(mutex);
    if (!context && ca_context_create(&context) != CA_SUCCESS) return false;
    // libcanberra takes the volume in decibels.
    const double decibels = volume > 0 ? 20.0 * std::log10(static_cast<double>(volume)) : -120.0;
    char volumeText[32];
    std::snprintf(volumeText, sizeof volumeText, "%.2f", decibels);
    return ca_context_play(context, 0, CA_PROP_EVENT_ID, "bell", CA_PROP_EVENT_DESCRIPTION, "Alert sound",
                           CA_PROP_CANBERRA_VOLUME, volumeText, nullptr) == CA_SUCCESS;
}

// A volume of 0.25 is sent as 25 - 100 = -75.
bool playThroughXBell(float volume) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    // XBell's percent is relative to the base volume: -100 is silent, 0 the base.
    XBell(display, static_cast<int>(std::lround(volume * 100.0f)) - 100);
    XFlush(display);
    XCloseDisplay(display);
    return true;
}

}  // namespace

OSStatus AudioServicesGetProperty(AudioServicesPropertyID property, UInt32 specifierSize, const void*,
                                  UInt32* ioDataSize, void* outData) {
    if (property != kAudioServicesPropertySystemAlertVolume) return kAudioServicesUnsupportedPropertyError;
    if (specifierSize != 0) return kAudioServicesBadSpecifierSizeError;
    if (!ioDataSize || !outData) return kAudio_ParamError;
    // A larger buffer is accepted here and the size is set to the 4 bytes written, whereas the
    // setter wants exactly 4.
    if (*ioDataSize < sizeof(float)) return kAudioServicesBadPropertySizeError;
    std::lock_guard lock(volumeMutex);
    float volume = storedVolume();
    // Copying bytes avoids assuming that the caller's buffer is aligned for a float.
    std::memcpy(outData, &volume, sizeof volume);
    *ioDataSize = sizeof(float);
    return kAudioServicesNoError;
}

OSStatus AudioServicesSetProperty(AudioServicesPropertyID property, UInt32 specifierSize, const void*,
                                  UInt32 dataSize, const void* data) {
    if (property != kAudioServicesPropertySystemAlertVolume) return kAudioServicesUnsupportedPropertyError;
    if (specifierSize != 0) return kAudioServicesBadSpecifierSizeError;
    if (!data) return kAudio_ParamError;
    if (dataSize != sizeof(float)) return kAudioServicesBadPropertySizeError;
    float volume = 0;
    std::memcpy(&volume, data, sizeof volume);
    // Must come before the clamp, which would let NaN through unchanged.
    if (!std::isfinite(volume)) return kAudio_ParamError;
    volume = std::clamp(volume, 0.0f, 1.0f);
    std::lock_guard lock(volumeMutex);
    auto defaults = NSUserDefaults::standardUserDefaults();
    // One key is changed in a copy of the domain, and the copy is written back whole, so that the
    // other entries are kept.
    AnyDictionary global = defaults->persistentDomainForName(NSGlobalDomain).value_or(AnyDictionary());
    global[kAlertVolumeDefaultsKey] = Any(static_cast<double>(volume));
    defaults->setPersistentDomain(global, NSGlobalDomain);
    return defaults->synchronize() ? kAudioServicesNoError : kAudioServicesSystemSoundUnspecifiedError;
}

void AudioServicesPlayAlertSound(SystemSoundID) {
    float volume = 1;
    {
        // The lock ends with this block and is not held while the sound is started.
        std::lock_guard lock(volumeMutex);
        volume = storedVolume();
    }
    if (!playThroughSoundServer(volume) && !playThroughXBell(volume))
        std::fprintf(stderr, "Alert sound: neither a sound server nor an X display answered\n");
    // Queued even when neither way of playing worked, and possibly delivered after this function
    // has returned.
    DispatchQueue::main()->async([] {
        NSDistributedNotificationCenter::defaultCenter()->postNotificationName(kSystemBeepNotification, Any(), Any(),
                                                                              true);
    });
}
