#pragma once
// The health tile, first in the panel: a picture of the machine, the
// computer's name, a coloured status dot with the health message, the
// system version, and, while the pointer is over the tile, a button whose
// title and effect follow the verdict (a smart scan by the main
// application, freeing memory through the memory tile, or the maker's
// battery application or its page).
//
// Threads: main thread. The model lookup (the system profiler) and the
// computer's name are read on a task when the tile is made and applied on
// the main queue when they arrive; until then the universal picture shows.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Dispatch/Task.h"
#include "AppKit/NSImageView.h"
#include "Foundation/NSURL.h"
#include "HardwareManager/HealthChecker.h"
#include "menu/view/HardwareBoxView.h"
#include "menu/view/OperateButton.h"
#include "ZrFlipView/ZrFlipView.h"

// The status dot and the message; used by the health tile only.
class HealthInfoView : public ZrFlipView {
public:
    explicit HealthInfoView(CGRect frame = CGRectZero);
    std::string className() const override { return "HealthInfoView"; }

    const std::optional<HealthChecker::Result>& healthResult() const { return healthResult_; }
    // A result sets the message (also as the tool tip) and the dot's colour;
    // none changes nothing.
    void setHealthResult(std::optional<HealthChecker::Result> result);

    const std::shared_ptr<NSView>& colorView();
    const std::shared_ptr<NSTextField>& infoLabel();

    void layout() override;

private:
    std::optional<HealthChecker::Result> healthResult_;
    std::shared_ptr<NSView> colorView_;
    std::shared_ptr<NSTextField> infoLabel_;
};

class HealthView : public HardwareBoxView {
public:
    explicit HealthView(CGRect frame = CGRectZero);
    std::string className() const override { return "HealthView"; }

    const std::optional<HealthChecker::Result>& healthResult() const { return healthResult_; }
    // A result updates the card; none leaves it as it is.
    void setHealthResult(std::optional<HealthChecker::Result> result);

    void setupUI();
    const std::shared_ptr<NSImageView>& iconView() const { return iconView_; }
    const std::shared_ptr<NSTextField>& titleLabel();
    const std::shared_ptr<HealthInfoView>& infoView();
    const std::shared_ptr<NSTextField>& osVersionLabel();
    const std::shared_ptr<OperateButton>& scanBtn();
    // The lookup of the picture and the computer's name started by setupUI().
    const std::shared_ptr<TaskHandle>& lookupTask() const { return lookupTask_; }

    void mouseHover(bool hover) override;
    void layout() override;

    // What the battery action needs of the system; tests put a recording
    // one in (empty members restore the real ones).
    struct Workspace {
        std::function<bool(const std::string& bundleId)> isAppInstalled;
        std::function<void(const std::string& bundleId)> launchApp;
        std::function<void(const NSURLPtr& url)> openURL;
        // The model name and the computer's name, read off the main thread.
        std::function<std::optional<std::string>()> modelName;
        std::function<std::string()> hostName;
    };
    static void setWorkspaceForTesting(Workspace workspace);
    // The maker's page of the battery application.

protected:
    void setUp() override;

private:
    void runAction();
    void openBatteryApp();
    void startLookup();

    std::optional<HealthChecker::Result> healthResult_;
    std::shared_ptr<NSImageView> iconView_;
    std::shared_ptr<NSTextField> titleLabel_;
    std::shared_ptr<HealthInfoView> infoView_;
    std::shared_ptr<NSTextField> osVersionLabel_;
    std::shared_ptr<OperateButton> scanBtn_;
    std::shared_ptr<TaskHandle> lookupTask_;
};
