/*
 * Keeps two process-wide lists, event handlers and hot-key registrations, and connects them to the
 * hot-key service. Registering claims a combination from the service under a fresh owner number;
 * when the service reports a press for that number, the matching registration's identifier is put
 * into an event and offered to the handlers, newest first, until one takes it. The references
 * given to callers are the addresses of list entries, and removal checks them against the lists
 * before use. Nothing here is locked, so all calls belong on the main thread.
 */
#include "Carbon/CarbonEvents.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Carbon/HotKeyService.h"
#include "Foundation/NSProcessInfo.h"

struct OpaqueEventRef {
    UInt32 eventClass = 0;
    UInt32 kind = 0;
    EventHotKeyID hotKey;
};
struct OpaqueEventHandlerRef {
    EventHandlerUPP function = nullptr;
    std::vector<EventTypeSpec> types;
    void* userData = nullptr;
};
// Has no content: only the address of the single target matters, for comparison.
struct OpaqueEventTargetRef {};
// Holds on to the service that granted the claim, so that the release goes to that same one even
// if another has become current since.
struct OpaqueEventHotKeyRef {
    UInt32 keyCode = 0;
    UInt32 modifiers = 0;
    EventHotKeyID identifier;
    std::uint64_t owner = 0;
    std::shared_ptr<HotKeyService> service;
};

namespace {

// The list is allocated once and not destroyed at exit, so it stays usable while other static
// objects are torn down. Entries sit behind unique_ptr so that their addresses, which callers
// hold, survive growth of the vector.
std::vector<std::unique_ptr<OpaqueEventHandlerRef>>& handlers() {
    static auto* list = new std::vector<std::unique_ptr<OpaqueEventHandlerRef>>;
    return *list;
}
std::vector<std::unique_ptr<OpaqueEventHotKeyRef>>& registrations() {
    static auto* list = new std::vector<std::unique_ptr<OpaqueEventHotKeyRef>>;
    return *list;
}
// Incremented before use, so the first owner is 1 and a number is not given out again after its
// registration ends.
std::uint64_t& ownerCounter() {
    static std::uint64_t counter = 0;
    return counter;
}

// Compares addresses without following ref, so a reference to a removed handler can be passed.
bool isHandler(EventHandlerRef ref) {
    return std::any_of(handlers().begin(), handlers().end(), [ref](const auto& h) { return h.get() == ref; });
}

// The hot-key service of 15.0 to 15.2 turns down combinations held with
// option alone or option and shift.
bool refusesOptionOnly(UInt32 modifiers) {
    OperatingSystemVersion v = NSProcessInfo::processInfo()->operatingSystemVersion();
    bool affected = v.majorVersion == 15 && v.minorVersion < 3;
    // Shift is masked out first: option (0x800) and option with shift (0xA00) both leave 0x800 and
    // match, while command with option (0x900) does not.
    return affected && (modifiers & ~shiftKey & (cmdKey | shiftKey | optionKey | controlKey)) == optionKey;
}

void dispatch(OpaqueEventRef& event) {
    // The latest handler first, as handlers chain on a target. Handlers may
    // come and go while one runs: each is looked up again.
    std::vector<EventHandlerRef> snapshot;
    for (auto it = handlers().rbegin(); it != handlers().rend(); ++it) snapshot.push_back(it->get());
    for (auto ref : snapshot) {
        if (!isHandler(ref)) continue;
        bool wants = std::any_of(ref->types.begin(), ref->types.end(), [&](const EventTypeSpec& t) {
            return t.eventClass == event.eventClass && t.eventKind == event.kind;
        });
        if (!wants || !ref->function) continue;
        // Any result but eventNotHandledErr ends the chain, other error codes included. The
        // handler may have removed itself during the call, so ref is not used again before the
        // next lookup.
        if (ref->function(nullptr, &event, ref->userData) != eventNotHandledErr) return;
    }
}

}  // namespace

EventTargetRef GetEventDispatcherTarget() {
    static OpaqueEventTargetRef target;
    return &target;
}

OSStatus InstallEventHandler(EventTargetRef target, EventHandlerUPP handler, ItemCount numTypes,
                             const EventTypeSpec* list, void* userData, EventHandlerRef* outRef) {
    // A null list is allowed with a count of zero; such a handler is installed but matches no
    // event.
    if (target != GetEventDispatcherTarget() || !handler || (numTypes && !list)) return paramErr;
    auto entry = std::make_unique<OpaqueEventHandlerRef>();
    entry->function = handler;
    entry->types.assign(list, list + numTypes);
    entry->userData = userData;
    if (outRef) *outRef = entry.get();
    handlers().push_back(std::move(entry));
    return noErr;
}

OSStatus RemoveEventHandler(EventHandlerRef handler) {
    auto& list = handlers();
    auto it = std::find_if(list.begin(), list.end(), [handler](const auto& h) { return h.get() == handler; });
    if (it == list.end()) return paramErr;
    list.erase(it);
    return noErr;
}

UInt32 GetEventClass(EventRef event) { return event ? event->eventClass : 0; }
UInt32 GetEventKind(EventRef event) { return event ? event->kind : 0; }

OSStatus GetEventParameter(EventRef event, EventParamName name, EventParamType desiredType,
                           EventParamType* outActualType, ByteCount bufferSize, ByteCount* outActualSize,
                           void* outData) {
    if (!event) return paramErr;
    if (event->eventClass != kEventClassKeyboard || event->kind != kEventHotKeyPressed ||
        name != kEventParamDirectObject || desiredType != typeEventHotKeyID)
        return eventParameterNotFoundErr;
    // Type and size are filled in before the buffer is checked, so a caller can pass a null
    // outData to learn the size, and one with too small a buffer still gets it along with
    // paramErr.
    if (outActualType) *outActualType = typeEventHotKeyID;
    if (outActualSize) *outActualSize = sizeof(EventHotKeyID);
    if (outData) {
        if (bufferSize < sizeof(EventHotKeyID)) return paramErr;
        std::memcpy(outData, &event->hotKey, sizeof(EventHotKeyID));
    }
    return noErr;
}

OSStatus RegisterEventHotKey(UInt32 keyCode, UInt32 modifiers, EventHotKeyID identifier, EventTargetRef target,
                             OptionBits, EventHotKeyRef* outRef) {
    // The service takes 16-bit key codes, so larger values are refused rather than cut by the cast
    // below.
    if (target != GetEventDispatcherTarget() || keyCode > 0xFFFF || !outRef) return paramErr;
    if (refusesOptionOnly(modifiers)) return eventHotKeyInvalidErr;
    auto service = HotKeyService::current();
    if (!service) return eventInternalErr;
    auto entry = std::make_unique<OpaqueEventHotKeyRef>();
    entry->keyCode = keyCode;
    // Other bits are dropped here, and the stored value is used for both claim and release so that
    // the two agree.
    entry->modifiers = modifiers & (cmdKey | shiftKey | optionKey | controlKey);
    entry->identifier = identifier;
    entry->owner = ++ownerCounter();
    entry->service = service;
    OSStatus status = service->claim(static_cast<std::uint16_t>(keyCode), entry->modifiers, entry->owner);
    // On refusal the entry is discarded and outRef stays untouched; the owner number is simply
    // skipped.
    if (status != noErr) return status;
    *outRef = entry.get();
    registrations().push_back(std::move(entry));
    return noErr;
}

OSStatus UnregisterEventHotKey(EventHotKeyRef ref) {
    auto& list = registrations();
    auto it = std::find_if(list.begin(), list.end(), [ref](const auto& r) { return r.get() == ref; });
    if (it == list.end()) return paramErr;
    // Taken out of the list before the release, so that a press arriving meanwhile finds no
    // registration, yet kept alive here because the release still needs its fields.
    auto entry = std::move(*it);
    list.erase(it);
    entry->service->release(static_cast<std::uint16_t>(entry->keyCode), entry->modifiers, entry->owner);
    return noErr;
}

// Entry point for the service. A press whose owner is no longer registered is dropped. The event
// copies the identifier, so a handler may unregister this hot key while it runs, but the event
// itself lives only until dispatch returns and its reference must not be kept.
void HotKeyService::deliverPress(std::uint64_t owner) {
    auto& list = registrations();
    auto it = std::find_if(list.begin(), list.end(), [owner](const auto& r) { return r->owner == owner; });
    if (it == list.end()) return;
    OpaqueEventRef event{kEventClassKeyboard, kEventHotKeyPressed, (*it)->identifier};
    dispatch(event);
}
