#include "AudioToolbox/AudioServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Foundation/NSUserDefaults.h"

namespace {

constexpr OSStatus kParamErr = -50;

std::shared_ptr<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }

}  // namespace

OSStatus AudioServicesGetProperty(AudioServicesPropertyID propertyID, UInt32, const void*, UInt32* ioPropertyDataSize,
                                  void* outPropertyData) {
    if (propertyID != kAudioServicesPropertySystemAlertVolume) return kAudioServicesUnsupportedPropertyError;
    if (!ioPropertyDataSize || !outPropertyData) return kParamErr;
    if (*ioPropertyDataSize < sizeof(float)) return kAudioServicesBadPropertySizeError;
    auto d = defaults();
    d->synchronize();
    float volume = 1.0f;
    auto global = d->persistentDomainForName(NSGlobalDomain);
    if (global) {
        auto it = global->find(kAlertVolumeDefaultsKey);
        if (it != global->end())
            if (auto number = it->second.numberAsDouble(); number && std::isfinite(*number))
                volume = static_cast<float>(std::clamp(*number, 0.0, 1.0));
    }
    std::memcpy(outPropertyData, &volume, sizeof volume);
    *ioPropertyDataSize = sizeof(float);
    return 0;
}

OSStatus AudioServicesSetProperty(AudioServicesPropertyID propertyID, UInt32, const void*, UInt32 propertyDataSize,
                                  const void* propertyData) {
    if (propertyID != kAudioServicesPropertySystemAlertVolume) return kAudioServicesUnsupportedPropertyError;
    if (!propertyData) return kParamErr;
    if (propertyDataSize != sizeof(float)) return kAudioServicesBadPropertySizeError;
    float volume = 0;
    std::memcpy(&volume, propertyData, sizeof volume);
    if (std::isnan(volume)) return kParamErr;
    volume = std::clamp(volume, 0.0f, 1.0f);
    auto d = defaults();
    d->synchronize();
    Any::Dictionary global = d->persistentDomainForName(NSGlobalDomain).value_or(Any::Dictionary{});
    global[kAlertVolumeDefaultsKey] = Any(static_cast<double>(volume));
    d->setPersistentDomain(global, NSGlobalDomain);
    return d->synchronize() ? 0 : kParamErr;
}
