#pragma once
// The shortcut recorder: a wide push button that shows one shortcut and,
// when clicked, records a new one from the keys the user presses, with two
// small buttons at its right end to end editing and to delete the
// shortcut. A new shortcut must be valid, not in use by the system and
// usable on this system before it is taken; the owner hears of every change
// through `changedHandler` and registers the shortcut itself (the view only
// unregisters shortcuts it replaces or deletes). Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "AppKit/NSButton.h"
#include "AppKit/NSView.h"
#include "ZrShortcutView/ZrShortcut.h"
#include "ZrShortcutView/ZrShortcutConfig.h"

class ZrShortcutView : public NSView {
public:
    using ChangedHandler = std::function<void(ZrShortcutView& view, const ZrShortcutPtr& shortcut)>;

    // initWithFrame: — the three buttons are made and added.
    static std::shared_ptr<ZrShortcutView> create(CGRect frame = CGRectZero);
    explicit ZrShortcutView(CGRect frame);
    ~ZrShortcutView() override;
    std::string className() const override { return "ZrShortcutView"; }

    const ZrShortcutPtr& shortcut() const { return shortcut_; }
    void setShortcut(ZrShortcutPtr shortcut);
    const ChangedHandler& changedHandler() const { return changedHandler_; }
    void setChangedHandler(ChangedHandler handler) { changedHandler_ = std::move(handler); }
    // None: the hot-key manager's settings.
    const std::shared_ptr<ZrShortcutConfig>& config() const { return config_; }
    void setConfig(std::shared_ptr<ZrShortcutConfig> config);

    const std::shared_ptr<NSButton>& shortcutBtn();
    const std::shared_ptr<NSButton>& recoverBtn();
    const std::shared_ptr<NSButton>& clearBtn();
    std::vector<std::shared_ptr<NSObject>>& monitorArr() { return monitorArr_; }
    bool recording() const { return recording_; }
    // Every assignment updates the title, the buttons, the first responder
    // and the monitors, also when the value stays.
    void setRecording(bool recording);

    void startMonitoring();
    void stopMonitoring();
    void updateIcons();
    void updateTitle();
    void applyTitle(const std::string& title, const std::optional<std::string>& toolTip);
    // Actions of the three buttons.
    void beginEdit();
    void recoverShortcut();
    void clearShortcut();

    bool wantsUpdateLayer() const override { return true; }
    void updateLayer() override;
    void layout() override;

private:
    void initialize();
    std::shared_ptr<NSEvent> handleKey(const std::shared_ptr<NSEvent>& event);
    std::shared_ptr<ZrShortcutConfig> settings() const;

    ZrShortcutPtr shortcut_;
    ChangedHandler changedHandler_;
    std::shared_ptr<ZrShortcutConfig> config_;
    std::shared_ptr<NSButton> shortcutBtn_, recoverBtn_, clearBtn_;
    std::vector<std::shared_ptr<NSObject>> monitorArr_;
    bool recording_ = false;
};
