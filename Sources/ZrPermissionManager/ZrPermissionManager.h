#pragma once
// Whether the application holds the privacy permissions it needs
// (accessibility, full disk access, screen capture), the settings page of
// each, a one-permission alert, and a one-second monitor that brings up,
// refreshes and closes the permission guide. One manager for the process,
// never released. Main thread only: the timers run on the main run loop,
// the delayed display on the main queue; every timer and guide closure
// holds the manager weakly.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "Foundation/NSTimer.h"
#include "ZrPermissionManager/ZrPermissionModel.h"

class ZrPermissionWindowController;

class ZrPermissionManager : public NSObject {
public:
    using Handler = std::function<void()>;

    static const std::shared_ptr<ZrPermissionManager>& shared();
    // The application's name for the alert and the guide's titles: the
    // main bundle's localised display name, display name, localised name or
    // name, the first that is a text; kept from the first use.
    static const std::string& appName();
    std::string className() const override { return "ZrPermissionManager"; }

    // Every watched permission is granted (true for none watched).
    bool allAuthPassed() const;
    bool isSkipped() const { return skipped_; }

    // Called after the user skipped the guide.
    const Handler& skipHandler() const { return skipHandler_; }
    void setSkipHandler(Handler handler) { skipHandler_ = std::move(handler); }
    // Called when the user chose to quit in the guide, before the
    // application terminates.
    const Handler& quitHandler() const { return quitHandler_; }
    void setQuitHandler(Handler handler) { quitHandler_ = std::move(handler); }
    // Called whenever the guide closes because every permission was granted.
    const Handler& allAuthPassedHandler() const { return allAuthPassedHandler_; }
    void setAllAuthPassedHandler(Handler handler) { allAuthPassedHandler_ = std::move(handler); }
    // A tutorial video's address; the guide hides its tutorial button
    // while it is absent or empty.
    const std::optional<std::string>& tutorialLink() const { return tutorialLink_; }
    void setTutorialLink(std::optional<std::string> link) { tutorialLink_ = std::move(link); }
    // Ticks counted by the periodic monitor; kept when monitoring restarts.
    long second() const { return second_; }
    void setSecond(long second) { second_ = second; }

    // Watches `authTypes` with a new one-second timer in place of the
    // current one: with `interval` 0 or less until everything is granted,
    // else every `interval` ticks for good.
    void startMonitoring(ZrPermissionModels authTypes, long interval);
    // Every type is granted, checked in order up to the first that is not;
    // `none` counts as granted, and so does an empty list.
    bool isAllAuthorized(const std::vector<ZrPermissionAuthType>& types) const;
    // Shows the guide for `authTypes` with a new one-second timer in place
    // of the current one, until every row is granted. The watched list and
    // the tick count stay as they are.
    void showGuide(ZrPermissionModels authTypes);
    // True at once for `none` or a granted type; otherwise asks the user in
    // a modal alert (whose first button opens the settings page) and
    // answers false once it is dismissed.
    bool checkPermission(ZrPermissionAuthType type);
    bool isAccessibilityAuthorized() const;
    bool isScreenCaptureAuthorized() const;
    bool isFullDiskAccessAuthorized() const;
    void openPrivacyAccessibilitySetting();
    void openScreenCaptureSetting();
    void openFullDiskAccessSetting();
    // The settings opener of `type` (nothing for none).
    void openSetting(ZrPermissionAuthType type);

    // The module's own state.
    const std::shared_ptr<ZrPermissionWindowController>& permissionWC() const { return permissionWC_; }
    void setPermissionWC(std::shared_ptr<ZrPermissionWindowController> controller);
    const ZrPermissionModels& authTypes() const { return authTypes_; }
    void setAuthTypes(ZrPermissionModels authTypes) { authTypes_ = std::move(authTypes); }
    const std::shared_ptr<NSTimer>& monitorTimer() const { return monitorTimer_; }
    void setMonitorTimer(std::shared_ptr<NSTimer> timer) { monitorTimer_ = std::move(timer); }
    bool skipped() const { return skipped_; }
    void setSkipped(bool skipped) { skipped_ = skipped; }

    // Shows the guide 0.2 seconds from now, unless `timer` is no longer the
    // valid monitor timer by then; when everything is granted by then, it
    // stops the timer (with `stopWhenPassed`) and closes a guide instead.
    void showGuideAfterDelay(ZrPermissionModels authTypes, const std::shared_ptr<NSTimer>& timer,
                             bool stopWhenPassed);
    // Creates, fills and brings forward the guide, unless one exists.
    void showGuideWindow(ZrPermissionModels authTypes, bool stopWhenPassed);
    // Closes the guide, forgets it and calls allAuthPassedHandler.
    void closeGuideWindow();
    // Closes the guide, stops the timer and remembers that the user skipped.
    void skip();

    ZrPermissionManager() = default;

private:
    void monitorTick(const std::shared_ptr<NSTimer>& timer, const ZrPermissionModels& authTypes, long interval);
    void guideTick(const ZrPermissionModels& authTypes);
    // Invalidates and forgets the current timer.
    void stopTimer();
    // Refreshes the guide, kept alive for the call (the refresh may close it).
    void refreshGuide();
    std::shared_ptr<NSTimer> scheduleTimer(std::function<void(ZrPermissionManager&, const std::shared_ptr<NSTimer>&)> tick);

    Handler skipHandler_, quitHandler_, allAuthPassedHandler_;
    std::optional<std::string> tutorialLink_;
    long second_ = 0;
    std::shared_ptr<ZrPermissionWindowController> permissionWC_;
    ZrPermissionModels authTypes_;
    std::shared_ptr<NSTimer> monitorTimer_;
    bool skipped_ = false;
};
