#pragma once
// System sound services: the alert volume property and the alert sound.
//
// The alert volume ('ssvl', a 32-bit float from 0 to 1) is the global user
// default "com.apple.sound.beep.volume", the same value the `defaults` tool
// stand-in reads; 1 when it is not set. The alert sound is the desktop's
// "bell" sound event through libcanberra at that volume, or the X bell where
// no sound server answers; each time it plays, "com.apple.systemBeep" is
// posted on the distributed notification centre, as the system does. Any
// thread; the notification is posted from the main queue.

#include <cstdint>

using OSStatus = std::int32_t;
using AudioServicesPropertyID = std::uint32_t;
using SystemSoundID = std::uint32_t;
using UInt32 = std::uint32_t;

inline constexpr AudioServicesPropertyID kAudioServicesPropertySystemAlertVolume = 0x7373766c;  // 'ssvl'
inline constexpr SystemSoundID kSystemSoundID_UserPreferredAlert = 0x00001000;
inline constexpr OSStatus kAudioServicesNoError = 0;
// A missing buffer or a value that is not a number.
inline constexpr OSStatus kAudio_ParamError = -50;
inline constexpr OSStatus kAudioServicesUnsupportedPropertyError = 0x7074793f;  // 'pty?'
inline constexpr OSStatus kAudioServicesBadPropertySizeError = 0x2173697a;      // '!siz'
inline constexpr OSStatus kAudioServicesBadSpecifierSizeError = 0x21737063;     // '!spc'
inline constexpr OSStatus kAudioServicesSystemSoundUnspecifiedError = -1500;

inline constexpr const char* kAlertVolumeDefaultsKey = "com.apple.sound.beep.volume";
inline constexpr const char* kSystemBeepNotification = "com.apple.systemBeep";

OSStatus AudioServicesGetProperty(AudioServicesPropertyID property, UInt32 specifierSize, const void* specifier,
                                  UInt32* ioDataSize, void* outData);
// The volume is clamped to 0...1; the changed default is written at once.
OSStatus AudioServicesSetProperty(AudioServicesPropertyID property, UInt32 specifierSize, const void* specifier,
                                  UInt32 dataSize, const void* data);
// Plays the alert sound (every sound identifier plays the alert here).
void AudioServicesPlayAlertSound(SystemSoundID sound);
