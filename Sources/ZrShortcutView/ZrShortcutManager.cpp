/*
 * Keeps registered shortcuts in a map from shortcut to ZrHotKey and routes the system's hot-key
 * events to their actions. Each registration gets a number that travels with the system's event;
 * handleHotKeyEvent finds the entry by that number and queues its action. Dropping an entry from
 * the map is what ends its system registration. The ignore list is separate: it leaves
 * registrations in place and is consulted when an event arrives. The event handler holds a plain
 * pointer to the manager, so it is installed by start and removed first in the destructor.
 */
#include "ZrShortcutView/ZrShortcutManager.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "AppKit/NSApplication.h"
#include "Carbon/SymbolicHotKeys.h"
#include "Dispatch/DispatchQueue.h"
#include "ZrKit/FourCharCode.h"
#include "ZrShortcutView/ZrShortcutModuleState.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace {

// Folds with the root locale, as ZrShortcut::keyEquivalent does, so that the two results can be
// compared.
std::string lowercased(const std::string& text) {
    std::string out;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(out);
    return out;
}

// Booleans are number objects on this platform too.
bool isNumberObject(const Any& v) { return v.isNumber() || v.asBool(); }

// A number's integer value, reals truncated toward zero.
std::int64_t integerValue(const Any& v) {
    if (auto i = v.asInteger()) return *i;
    // Values beyond the signed range become -1, which equals no 16-bit key code.
    if (auto u = v.asUnsigned()) return *u > 0x7FFFFFFFFFFFFFFFull ? -1 : static_cast<std::int64_t>(*u);
    if (auto b = v.asBool()) return *b ? 1 : 0;
    // The limits lie just inside the signed 64-bit range, about 9.22e18, beyond which the cast is
    // undefined. Not-a-number fails both comparisons and gives -1 too; 8.9 gives 8.
    if (auto r = v.asReal()) return *r > -9.2e18 && *r < 9.2e18 ? static_cast<std::int64_t>(*r) : -1;
    return 0;
}

// The signature of this package's hot keys: "ZrHK".
OSType hotKeySignature() {
    static const OSType signature = zr::fourCharCode("ZrHK");
    return signature;
}

// F1 to F20.
constexpr std::uint16_t kFunctionKeyCodes[] = {122, 120, 99,  118, 96,  97, 98, 100, 101, 109,
                                               103, 111, 105, 107, 113, 106, 64, 79,  80,  90};

OSStatus hotKeyHandler(EventHandlerCallRef, EventRef event, void* userData) {
    // userData is the manager that start passed in. This result leaves the event to other
    // handlers.
    if (!event || !userData) return eventNotHandledErr;
    static_cast<ZrShortcutManager*>(userData)->handleHotKeyEvent(event);
    return noErr;
}

bool contains(const std::vector<ZrShortcutPtr>& list, const ZrShortcutPtr& shortcut) {
    return std::any_of(list.begin(), list.end(), [&](const ZrShortcutPtr& s) { return s->isEqual(shortcut.get()); });
}

}  // namespace

ZrHotKey::~ZrHotKey() {
    // Empty for an entry that was never registered with the system, which then has nothing to
    // release.
    if (hotKeyRef) {
        UnregisterEventHotKey(*hotKeyRef);
        hotKeyRef.reset();
    }
}

const std::shared_ptr<ZrShortcutManager>& ZrShortcutManager::shared() {
    // The pointer is allocated and never deleted, so the manager's destructor does not run during
    // process exit, when other static objects may already be gone.
    static auto* manager = new std::shared_ptr<ZrShortcutManager>(create());
    return *manager;
}

std::shared_ptr<ZrShortcutManager> ZrShortcutManager::create() {
    auto manager = std::make_shared<ZrShortcutManager>();
    // Runs after make_shared has returned, because shared_from_this cannot be used inside the
    // constructor. A manager constructed without create has no event handler.
    manager->start();
    return manager;
}

ZrShortcutManager::ZrShortcutManager() : config_(std::make_shared<ZrShortcutConfig>()) {}

void ZrShortcutManager::start() {
    EventTypeSpec type{kEventClassKeyboard, kEventHotKeyPressed};
    EventHandlerRef handler = nullptr;
    // A failure is printed and otherwise tolerated: eventHandler_ stays empty, the destructor then
    // removes nothing, and the option path is started all the same.
    if (InstallEventHandler(GetEventDispatcherTarget(), hotKeyHandler, 1, &type, this, &handler) != noErr) {
        std::printf("InstallEventHandler Error\n");
        std::fflush(stdout);
    } else {
        eventHandler_ = handler;
    }
    startOptionPath();
}

ZrShortcutManager::~ZrShortcutManager() {
    // Removed before anything else, so that no event can reach a manager that is being torn down.
    if (eventHandler_) {
        RemoveEventHandler(*eventHandler_);
        eventHandler_.reset();
    }
    stopOptionPath();
    // The registrations go before the manager they report to.
    hotKeys_.clear();
}

bool ZrShortcutManager::register_(const ZrShortcutPtr& shortcut, Action action) {
    if (!shortcut) return false;
    auto hotKey = std::make_unique<ZrHotKey>(zr::nextHotKeyID());
    EventHotKeyRef ref = nullptr;
    // The new registration is tried while an equal older one is still in place, so a failure
    // leaves the old entry untouched.
    OSStatus status = RegisterEventHotKey(shortcut->carbonKeyCode(), shortcut->carbonModifiers(),
                                          EventHotKeyID{hotKeySignature(), hotKey->carbonID},
                                          GetEventDispatcherTarget(), 0, &ref);
    if (status == noErr) {
        hotKey->hotKeyRef = ref;
        hotKey->action = std::move(action);
        // emplace keeps an existing equal key and would discard the new entry, so the old one is
        // erased first. Its destructor ends the old system registration; the new one has its own
        // number and is not affected.
        hotKeys_.erase(shortcut);
        hotKeys_.emplace(zr::keptShortcut(shortcut), std::move(hotKey));
        updateTapScope();
        return true;
    }
    // The action has not been moved from on this path, and the failed ZrHotKey holds no reference
    // to release.
    return registerOptionOnly(shortcut, std::move(action));
}

bool ZrShortcutManager::isRegistered(const ZrShortcutPtr& shortcut) const {
    return shortcut && hotKeys_.count(shortcut) != 0;
}

void ZrShortcutManager::unregister(const ZrShortcutPtr& shortcut) {
    if (!shortcut) return;
    hotKeys_.erase(shortcut);
    // Otherwise the shortcut, if registered again later, would still be ignored.
    unignore(shortcut);
    updateTapScope();
}

void ZrShortcutManager::unregisterAll() {
    hotKeys_.clear();
    ignoreHotKeys_.clear();
    updateTapScope();
}

void ZrShortcutManager::ignore(const ZrShortcutPtr& shortcut) {
    // An equal shortcut is stored once and calls are not counted: after two calls to ignore, a
    // single unignore makes the action run again.
    if (shortcut && !contains(ignoreHotKeys_, shortcut)) ignoreHotKeys_.push_back(zr::keptShortcut(shortcut));
}

void ZrShortcutManager::unignore(const ZrShortcutPtr& shortcut) {
    if (!shortcut) return;
    std::erase_if(ignoreHotKeys_, [&](const ZrShortcutPtr& s) { return s->isEqual(shortcut.get()); });
}

void ZrShortcutManager::ignore(const std::vector<ZrShortcutPtr>& shortcuts) {
    for (auto& s : shortcuts) ignore(s);
}

void ZrShortcutManager::unignore(const std::vector<ZrShortcutPtr>& shortcuts) {
    for (auto& s : shortcuts) unignore(s);
}

void ZrShortcutManager::unignoreAll() { ignoreHotKeys_.clear(); }

bool ZrShortcutManager::isValid(const ZrShortcutPtr& shortcut) {
    if (!shortcut) return false;
    if (std::find(std::begin(kFunctionKeyCodes), std::end(kFunctionKeyCodes), shortcut->keyCode()) !=
        std::end(kFunctionKeyCodes))
        return true;
    // The mask is control 0x40000, option 0x80000 and command 0x100000. Shift with a letter
    // (0x20000) gives 0 and is refused, since that is ordinary typing.
    return (shortcut->modifierFlags() & 0x1C0000) != 0;
}

bool ZrShortcutManager::isUsedByMenu(const ZrShortcutPtr& shortcut, const std::shared_ptr<NSMenu>& menu) {
    if (!menu || !shortcut) return false;
    const std::string keyEquivalent = shortcut->keyEquivalent();
    const NSEventModifierFlags flags = shortcut->modifierFlags();
    for (auto& item : menu->itemArray()) {
        // An item without a match in its submenu is still compared by its own key below.
        if (item->hasSubmenu() && isUsedByMenu(shortcut, item->submenu())) return true;
        const std::string& itemKey = item->keyEquivalent();
        if (lowercased(itemKey) != keyEquivalent) continue;
        // An upper-case key equivalent implies shift. For item key "S" with command, the texts
        // differ in case, so the flags become 0x100000 | 0x20000 = 0x120000, matching
        // shift-command-S. For "s" the item's mask is taken as it is, shift included.
        NSEventModifierFlags itemFlags = itemKey == keyEquivalent
                                             ? (item->keyEquivalentModifierMask() & 0x9E0000)
                                             : ((item->keyEquivalentModifierMask() & 0x9C0000) | 0x20000);
        if (itemFlags == flags) return true;
    }
    return false;
}

bool ZrShortcutManager::isUsedBySystem(const ZrShortcutPtr& shortcut) {
    if (!shortcut) return false;
    std::optional<Any> symbolic;
    if (CopySymbolicHotKeys(&symbolic) == noErr && symbolic && symbolic->asArray()) {
        // One element that is not a dictionary makes the whole list count as unreadable, and just
        // the menu is checked.
        bool allDictionaries = std::all_of(symbolic->asArray()->begin(), symbolic->asArray()->end(),
                                           [](const Any& v) { return v.asDictionary() != nullptr; });
        if (allDictionaries)
            for (auto& entry : *symbolic->asArray()) {
                auto& d = *entry.asDictionary();
                auto get = [&](const char* key) -> const Any* {
                    auto it = d.find(key);
                    return it == d.end() ? nullptr : &it->second;
                };
                auto* codeValue = get(kHISymbolicHotKeyCode);
                auto* modsValue = get(kHISymbolicHotKeyModifiers);
                auto* enabledValue = get(kHISymbolicHotKeyEnabled);
                // Stands for a missing or non-numeric code and can equal no key code.
                std::int64_t code = -1;
                if (codeValue && isNumberObject(*codeValue)) code = integerValue(*codeValue);
                std::uint64_t mods = 0;
                if (modsValue && isNumberObject(*modsValue)) mods = static_cast<std::uint64_t>(integerValue(*modsValue));
                // An entry that does not say whether it is enabled is skipped, not taken as
                // enabled.
                if (!enabledValue || !isNumberObject(*enabledValue)) continue;
                bool enabled = integerValue(*enabledValue) != 0;
                // carbonModifiers has no bit for the function flag, so that flag plays no part in
                // this comparison.
                if (enabled && code == shortcut->keyCode() && mods == shortcut->carbonModifiers()) return true;
            }
    }
    return isUsedByMenu(shortcut, NSApp()->mainMenu());
}

void ZrShortcutManager::handleHotKeyEvent(EventRef event) {
    if (GetEventClass(event) != kEventClassKeyboard) return;
    EventHotKeyID identifier;
    if (GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof identifier, nullptr,
                          &identifier) != noErr)
        return;
    // Hot keys registered under another signature may carry the same number, so the signature is
    // checked before the number.
    if (identifier.signature != hotKeySignature()) return;
    for (auto& [shortcut, hotKey] : hotKeys_) {
        // Checked when the event arrives; an action already queued still runs if its shortcut is
        // ignored afterwards.
        if (contains(ignoreHotKeys_, shortcut)) continue;
        if (hotKey->carbonID != identifier.id) continue;
        // The action is copied and queued, not called here, because it may register or unregister
        // shortcuts and so change hotKeys_ during this loop. The copy also outlives an entry
        // dropped before the queue gets to it. An empty action is passed over.
        if (auto action = hotKey->action) DispatchQueue::main()->async([action] { action(); });
    }
}
