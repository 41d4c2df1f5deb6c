#pragma once
// The panel's bottom bar: on the left a button that opens the main
// application and three that open pages of the maker's web site (support,
// more applications, video tutorials), each with a tip and a slight growth
// under the pointer; on the right a settings button whose menu offers the
// main application's settings, its update check and quitting. Made through
// MenuBottomBarView::create. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include "AppKit/NSButton.h"
#include "AppKit/NSMenu.h"
#include "menu/view/HardwareBoxView.h"
#include "menu/view/MenuBottomButtom.h"

// The main cleaner application, which the bar's commands go to.
inline constexpr const char* kMainApplicationBundleIdentifier = "com.Quarnix.VelmoraOffline";

class MenuBottomBarView : public HardwareBoxView {
public:
    explicit MenuBottomBarView(CGRect frame = CGRectZero);
    static std::shared_ptr<MenuBottomBarView> create(CGRect frame = CGRectZero) {
        return HardwareBoxView::create<MenuBottomBarView>(frame);
    }
    std::string className() const override { return "MenuBottomBarView"; }

    // Pops up "Preferences Setting", "Check Update", a separator and
    // "Quit" at (20, 20) of the settings button.
    virtual void showSettingMenu();

    const std::shared_ptr<MenuBottomButtom>& cleanBtn();
    const std::shared_ptr<MenuBottomButtom>& serviceBtn();
    const std::shared_ptr<MenuBottomButtom>& appBtn();
    const std::shared_ptr<MenuBottomButtom>& videoBtn();
    const std::shared_ptr<NSButton>& settingBtn();

    // The settings menu's actions: app/setting with index 0 and
    // app/checkUpdate to the main application (not activated); quit tells a
    // running main application app/quit, then ends this application.
    void showSetting();
    void checkUpdate();
    void quit();

    void layout() override;

    // The web pages, the running check and the ending that the bar uses;
    // tests put recording ones in (empty members restore the real ones).
    struct Workspace {
        std::function<bool(const std::string& url)> openUrl;
        std::function<bool(const std::string& bundleIdentifier)> isAppRunning;
        std::function<void()> terminate;
    };
    static void setWorkspaceForTesting(Workspace workspace);

    // The maker's page at `path` with its "statId".
    static std::string makerPageURL(const std::string& path, int statId);

protected:
    void setUp() override;

private:
    std::shared_ptr<MenuBottomButtom> cleanBtn_;
    std::shared_ptr<MenuBottomButtom> serviceBtn_;
    std::shared_ptr<MenuBottomButtom> appBtn_;
    std::shared_ptr<MenuBottomButtom> videoBtn_;
    std::shared_ptr<NSButton> settingBtn_;
};
