#pragma once
// The process-wide registry of global keyboard shortcuts. A shortcut
// registered with an action runs that action on the main queue whenever the
// user presses it, in whichever application. Shortcuts go to the system's
// hot-key service; on systems from 15.0 up to, not including, 15.3, whose
// service refuses shortcuts held with option alone (or option and shift),
// those are served by a keyboard event tap that needs accessibility trust.
// The manager also keeps an ignore list (shortcuts whose actions must not
// run, such as the one a recorder is editing) and answers a recorder's
// questions about a new shortcut: valid, in use by the system or by the
// application's menu, usable at all. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "AppKit/CGEventTap.h"
#include "AppKit/NSMenu.h"
#include "Carbon/CarbonEvents.h"
#include "Dispatch/DispatchSourceTimer.h"
#include "ZrShortcutView/ZrShortcut.h"
#include "ZrShortcutView/ZrShortcutConfig.h"

// One registration: its number, its action and the system's registration
// (none for a shortcut served by the event tap). Dropping it removes the
// system registration.
class ZrHotKey {
public:
    explicit ZrHotKey(std::uint32_t carbonID) : carbonID(carbonID) {}
    ~ZrHotKey();
    ZrHotKey(const ZrHotKey&) = delete;
    ZrHotKey& operator=(const ZrHotKey&) = delete;

    std::uint32_t carbonID;
    std::function<void()> action;
    std::optional<EventHotKeyRef> hotKeyRef;
};

class ZrShortcutManager : public std::enable_shared_from_this<ZrShortcutManager> {
public:
    using Action = std::function<void()>;

    // The single manager, made on first use; it lives as long as the process.
    static const std::shared_ptr<ZrShortcutManager>& shared();
    // A manager of its own (tests): installs its hot-key handler and, on the
    // affected systems, starts the accessibility polling and listens for
    // the alert sound.
    static std::shared_ptr<ZrShortcutManager> create();
    ~ZrShortcutManager();

    const std::shared_ptr<ZrShortcutConfig>& config() const { return config_; }
    void setConfig(std::shared_ptr<ZrShortcutConfig> config) { config_ = std::move(config); }

    // Registers (or registers again) and answers whether the shortcut is
    // served now. An equal shortcut's entry is replaced only when the new
    // registration succeeds.
    bool register_(const ZrShortcutPtr& shortcut, Action action);
    bool isRegistered(const ZrShortcutPtr& shortcut) const;
    // Drops the equal entry (and its system registration) and every equal
    // member of the ignore list.
    void unregister(const ZrShortcutPtr& shortcut);
    void unregisterAll();
    void ignore(const ZrShortcutPtr& shortcut);
    void unignore(const ZrShortcutPtr& shortcut);
    void ignore(const std::vector<ZrShortcutPtr>& shortcuts);
    void unignore(const std::vector<ZrShortcutPtr>& shortcuts);
    void unignoreAll();
    const std::vector<ZrShortcutPtr>& ignoreHotKeys() const { return ignoreHotKeys_; }

    // A function key alone, or any key with control, option or command.
    static bool isValid(const ZrShortcutPtr& shortcut);
    // Some item of the menu or its submenus has this key equivalent.
    static bool isUsedByMenu(const ZrShortcutPtr& shortcut, const std::shared_ptr<NSMenu>& menu);
    // An enabled system shortcut, else the application's main menu, uses it.
    static bool isUsedBySystem(const ZrShortcutPtr& shortcut);

    // --- the path for option-only shortcuts
    // The system is 15.0 or later and earlier than 15.3.
    static bool needsOptionWorkaround();
    // Option alone or option and shift (the low 16 bits ignored).
    static bool isOptionOnly(const ZrShortcutPtr& shortcut);
    // False only for an option-only shortcut other than option-space on the
    // affected systems while the process is not trusted for accessibility.
    static bool canUse(const ZrShortcutPtr& shortcut);
    static bool canUse(const std::vector<ZrShortcutPtr>& shortcuts);
    static bool isAccessibilityTrusted();
    // Tells the user that option-only shortcuts need accessibility trust:
    // authorising opens the settings and quits a second later; the other
    // answer calls `clear`.
    void showOptionShortcutAlert(std::function<void()> clear);
    void startAccessibilityPolling();
    bool createEventTap();
    void removeEventTap();
    // Runs the actions of the tap's entries that the key matches; true when
    // any ran (the key is then swallowed).
    bool handleOptionKeyDown(CGEventFlags flags, std::uint16_t keyCode);
    // The system played the alert sound: a lowered alert volume goes back.
    void systemBeepNotification();

    // The step behind the hot-key handler.
    void handleHotKeyEvent(EventRef event);

    // State, for those who look (tests).
    const std::unordered_map<ZrShortcutPtr, std::unique_ptr<ZrHotKey>, ZrShortcutHash, ZrShortcutEqual>& hotKeys() const {
        return hotKeys_;
    }
    std::optional<EventHandlerRef> eventHandler() const { return eventHandler_; }
    const CFRunLoopSourceRef& runloopSource() const { return runloopSource_; }
    const CFMachPortRef& tap() const { return tap_; }
    const std::shared_ptr<DispatchSourceTimer>& timer() const { return timer_; }

    ZrShortcutManager();

private:
    void start();
    // The option-only path's start and end on the affected systems.
    void startOptionPath();
    void stopOptionPath();
    bool registerOptionOnly(const ZrShortcutPtr& shortcut, Action action);
    void updateTapScope();

    std::shared_ptr<ZrShortcutConfig> config_;
    std::optional<EventHandlerRef> eventHandler_;
    std::unordered_map<ZrShortcutPtr, std::unique_ptr<ZrHotKey>, ZrShortcutHash, ZrShortcutEqual> hotKeys_;
    std::vector<ZrShortcutPtr> ignoreHotKeys_;
    CFRunLoopSourceRef runloopSource_;
    CFMachPortRef tap_;
    std::shared_ptr<DispatchSourceTimer> timer_;
    std::shared_ptr<NSObject> beepObserver_;
};

// Opens the accessibility page of the system settings, after letting go of
// the mouse button where the pointer is.
void openAccessibilitySettings();
// The system alert volume; not-a-number (and a line on standard output)
// when it cannot be read.
float currentAlertVolume();
// Registration numbers handed out so far in the process.
std::uint32_t ZrShortcutHotKeyIDCounter();
// Whether the tap path holds the alert volume lowered, and the volume it
// will put back.
bool ZrShortcutAlertVolumeMuted();
float ZrShortcutSavedAlertVolume();
