#pragma once
// The hot-key part of the Carbon event manager: event handlers on the
// application's event dispatcher, hot-key registrations that fire a
// "hot key pressed" keyboard event carrying their identifier, and reading
// that identifier back. Registrations go to the hot-key service in force
// (HotKeyService.h). Key codes are the platform's virtual key codes; the
// modifiers use the Carbon layout (command 0x100, shift 0x200, option
// 0x800, control 0x1000). On systems from 15.0 up to, not including, 15.3
// the service refuses combinations whose only modifiers are option, or
// option and shift, as the platform does there. Main thread only: handlers
// run on the main run loop.

#include <cstddef>
#include <cstdint>

using OSStatus = std::int32_t;
using OSType = std::uint32_t;
using UInt32 = std::uint32_t;
using ItemCount = unsigned long;
using ByteCount = unsigned long;
using OptionBits = std::uint32_t;
using EventParamName = OSType;
using EventParamType = OSType;

inline constexpr OSStatus noErr = 0;
inline constexpr OSStatus paramErr = -50;
inline constexpr OSStatus eventInternalErr = -9868;
inline constexpr OSStatus eventParameterNotFoundErr = -9870;
inline constexpr OSStatus eventNotHandledErr = -9874;
inline constexpr OSStatus eventHotKeyExistsErr = -9878;
inline constexpr OSStatus eventHotKeyInvalidErr = -9879;

inline constexpr OSType kEventClassKeyboard = 0x6B657962;       // 'keyb'
inline constexpr UInt32 kEventHotKeyPressed = 5;
inline constexpr EventParamName kEventParamDirectObject = 0x2D2D2D2D;  // '----'
inline constexpr EventParamType typeEventHotKeyID = 0x686B6964;        // 'hkid'

inline constexpr UInt32 cmdKey = 0x100;
inline constexpr UInt32 shiftKey = 0x200;
inline constexpr UInt32 optionKey = 0x800;
inline constexpr UInt32 controlKey = 0x1000;

struct EventHotKeyID {
    OSType signature = 0;
    UInt32 id = 0;
};
struct EventTypeSpec {
    OSType eventClass = 0;
    UInt32 eventKind = 0;
};

struct OpaqueEventRef;
struct OpaqueEventHandlerCallRef;
struct OpaqueEventHandlerRef;
struct OpaqueEventTargetRef;
struct OpaqueEventHotKeyRef;
using EventRef = OpaqueEventRef*;
using EventHandlerCallRef = OpaqueEventHandlerCallRef*;
using EventHandlerRef = OpaqueEventHandlerRef*;
using EventTargetRef = OpaqueEventTargetRef*;
using EventHotKeyRef = OpaqueEventHotKeyRef*;
using EventHandlerUPP = OSStatus (*)(EventHandlerCallRef, EventRef, void*);

// The application's event dispatcher, where hot-key events are sent.
EventTargetRef GetEventDispatcherTarget();
// Calls `handler` with `userData` for every event of one of the types sent to
// `target`; the reference stays valid until RemoveEventHandler.
OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef);
OSStatus RemoveEventHandler(EventHandlerRef handler);

UInt32 GetEventClass(EventRef event);
UInt32 GetEventKind(EventRef event);
// Copies a parameter of the event: hot-key events carry their identifier as
// the direct object of type 'hkid' (8 bytes).
OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* outActualType, ByteCount bufferSize, ByteCount* outActualSize,
                           void* outData);

// Asks the hot-key service for the combination. On success `outRef` holds
// the registration until UnregisterEventHotKey. A combination may be
// registered more than once; each registration fires.
OSStatus RegisterEventHotKey(UInt32 keyCode, UInt32 modifiers, EventHotKeyID identifier, EventTargetRef target,
                             OptionBits options, EventHotKeyRef* outRef);
OSStatus UnregisterEventHotKey(EventHotKeyRef ref);
