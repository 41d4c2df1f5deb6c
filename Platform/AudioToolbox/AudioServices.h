#pragma once
// The audio services' system properties. The one this platform has is the
// system alert volume ('ssvl', a 32-bit float from 0 to 1), kept in the
// global defaults domain under "com.apple.sound.beep.volume" where the
// desktop's settings and the `defaults` tool read it; 1 when never set.
// Main thread only.

#include <cstdint>

using AudioServicesPropertyID = std::uint32_t;
using OSStatus = std::int32_t;
using UInt32 = std::uint32_t;

inline constexpr AudioServicesPropertyID kAudioServicesPropertySystemAlertVolume = 0x7373766C;  // 'ssvl'
inline constexpr OSStatus kAudioServicesUnsupportedPropertyError = 0x7074793F;                // 'pty?'
inline constexpr OSStatus kAudioServicesBadPropertySizeError = 0x2173697A;                    // '!siz'
inline constexpr const char* kAlertVolumeDefaultsKey = "com.apple.sound.beep.volume";

// Reads a property into `outPropertyData`; `ioPropertyDataSize` holds the
// buffer's size and receives the value's.
OSStatus AudioServicesGetProperty(AudioServicesPropertyID propertyID, UInt32 specifierSize, const void* specifier,
                                  UInt32* ioPropertyDataSize, void* outPropertyData);
// Values outside 0...1 are clamped; not-a-number is refused.
OSStatus AudioServicesSetProperty(AudioServicesPropertyID propertyID, UInt32 specifierSize, const void* specifier,
                                  UInt32 propertyDataSize, const void* propertyData);
