/*
 * Builds the bar's five buttons, wires their clicks and lays them out. The constructor creates the
 * buttons through lazy accessors, and setUp() adds the handlers afterwards, when the bar can hand
 * out a weak reference to itself. Clicks then open a web page, send a URL-scheme command to the
 * main application or pop up the settings menu. Page opening, the running check and termination
 * first consult one process-wide set of replaceable functions.
 */
#include "menu/view/MenuBottomBarView.h"

#include "AppKit/NSApplication.h"
#include "AppKit/NSImage.h"
#include "AppManager/ZrURLScheme.h"
#include "Base/MakerSite.h"
#include "NSControl/ButtonFactories.h"
#include "NSString/StringLocal.h"
#include "NSView/FrameGeometry.h"
#include "ZrKit/AppInfo.h"
#include "ZrKit/ProcessRunner.h"

namespace {

MenuBottomBarView::Workspace& testWorkspace() {
    // One instance serves all bars and is read at each use, so a replacement also affects bars
    // that already exist.
    static MenuBottomBarView::Workspace workspace;
    return workspace;
}

bool openPage(const std::string& url) {
    const auto& test = testWorkspace().openUrl;
    return test ? test(url) : OpenUrl(url);
}

bool mainApplicationRuns() {
    const auto& test = testWorkspace().isAppRunning;
    return test ? test(kMainApplicationBundleIdentifier) : AppIsRunning(kMainApplicationBundleIdentifier);
}

void terminateApplication() {
    const auto& test = testWorkspace().terminate;
    if (test)
        test();
    else
        NSApplication::shared()->terminate();
}

// The four tip buttons take the tint of their state, so their pictures are
// shapes to fill; a missing picture leaves the button without one.
std::shared_ptr<MenuBottomButtom> tipButton(const char* image, const char* tip) {
    auto picture = NSImage::imageNamed(image);
    // As a template, only the picture's alpha shape counts and its own colours are ignored.
    if (picture) picture->setTemplate(true);
    return ZrTipButton::create<MenuBottomButtom>(picture, zr::local(tip), nullptr, std::nullopt, true, false);
}

void sendToMainApplication(ZrPath path, bool activate) {
    ZrURLScheme{kMainApplicationScheme, ZrHost::app, path}.open(activate);
}

}  // namespace

MenuBottomBarView::MenuBottomBarView(CGRect frame) : HardwareBoxView(frame) {
    addSubview(cleanBtn());
    addSubview(serviceBtn());
    addSubview(appBtn());
    addSubview(videoBtn());
    addSubview(settingBtn());
}

void MenuBottomBarView::setUp() {
    HardwareBoxView::setUp();
    // The bar owns its buttons and they hold these handlers, so a strong reference here would form
    // a cycle and keep the bar alive.
    std::weak_ptr<MenuBottomBarView> weak = self<MenuBottomBarView>();
    zr::setClickedHandler(*cleanBtn(), [weak](NSControl&) {
        if (weak.lock()) sendToMainApplication(ZrPath::start, true);
    });
    // The page handlers use nothing of the bar, so they capture nothing.
    zr::setClickedHandler(*serviceBtn(), [](NSControl&) { openPage(makerPageURL("/cn/support.html", 79)); });
    zr::setClickedHandler(*appBtn(), [](NSControl&) { openPage(makerPageURL("/cn/apps.html", 78)); });
    zr::setClickedHandler(*videoBtn(), [](NSControl&) { openPage(makerPageURL("/cn/tv.html", 80)); });
    zr::setClickedHandler(*settingBtn(), [weak](NSControl&) {
        if (auto bar = weak.lock()) bar->showSettingMenu();
    });
}

std::string MenuBottomBarView::makerPageURL(const std::string& path, int statId) {
    // For example, "/cn/apps.html" with 78 gives the site followed by "/cn/apps.html?statId=78".
    // The path needs its leading slash and must not already hold a query, because "?" is appended
    // as is.
    return std::string(kMakerSite) + path + "?statId=" + std::to_string(statId);
}

const std::shared_ptr<MenuBottomButtom>& MenuBottomBarView::cleanBtn() {
    // Created on the first call, which the constructor makes; later calls return the same button,
    // so handlers and layout act on the view that is in the bar.
    if (!cleanBtn_) cleanBtn_ = tipButton("logo", "Open Main Window");
    return cleanBtn_;
}
const std::shared_ptr<MenuBottomButtom>& MenuBottomBarView::serviceBtn() {
    if (!serviceBtn_) serviceBtn_ = tipButton("server", "Customer Support");
    return serviceBtn_;
}
const std::shared_ptr<MenuBottomButtom>& MenuBottomBarView::appBtn() {
    if (!appBtn_) appBtn_ = tipButton("more_app", "More Apps");
    return appBtn_;
}
const std::shared_ptr<MenuBottomButtom>& MenuBottomBarView::videoBtn() {
    if (!videoBtn_) videoBtn_ = tipButton("video_tutorial", "Video Tutorials");
    return videoBtn_;
}
const std::shared_ptr<NSButton>& MenuBottomBarView::settingBtn() {
    if (settingBtn_) return settingBtn_;
    // The click closure needs the bar's owner, which setUp() has.
    settingBtn_ = zr::makeButton(NSImage::imageNamed("setting"), {});
    settingBtn_->setImageScaling(NSImageScaling::proportionallyDown);
    return settingBtn_;
}

void MenuBottomBarView::showSettingMenu() {
    auto menu = NSMenu::create();
    auto self = this->self();
    auto add = [&](const char* key, void (MenuBottomBarView::*action)()) {
        // The action is captured by value because the item outlives this call of the helper. The
        // downcast of the target holds because each item made here gets this bar as its target
        // below.
        auto item = NSMenuItem::create(zr::local(key),
                                       [action](NSObject& target, const std::shared_ptr<NSMenuItem>&) {
                                           (static_cast<MenuBottomBarView&>(target).*action)();
                                       },
                                       "");
        item->setTarget(self);
        menu->addItem(item);
    };
    add("Preferences Setting", &MenuBottomBarView::showSetting);
    add("Check Update", &MenuBottomBarView::checkUpdate);
    menu->addItem(NSMenuItem::separatorItem());
    add("Quit", &MenuBottomBarView::quit);
    menu->popUpMenuPositioningItem(nullptr, {20, 20}, settingBtn());
}

void MenuBottomBarView::showSetting() { ZrURLScheme::openSetting(0); }

void MenuBottomBarView::checkUpdate() { sendToMainApplication(ZrPath::checkUpdate, false); }

void MenuBottomBarView::quit() {
    // The command goes out before this process ends. The running check comes first because opening
    // a scheme's URL can launch its application, and quitting should not start it.
    if (mainApplicationRuns()) sendToMainApplication(ZrPath::quit, false);
    terminateApplication();
}

void MenuBottomBarView::layout() {
    HardwareBoxView::layout();
    auto& clean = *cleanBtn();
    zr::centerYEqualToSuper(zr::frameIs(clean, 15, zr::y(clean), 26, 26));
    // Each button takes the first one's size and stands 30 to the right of its neighbour, so the
    // left edges fall at 15, 71, 127 and 183. Changing the first button's size therefore moves the
    // others too.
    NSView* previous = &clean;
    for (NSView* button : {static_cast<NSView*>(serviceBtn().get()), static_cast<NSView*>(appBtn().get()),
                           static_cast<NSView*>(videoBtn().get())}) {
        zr::centerYEqualToSuper(zr::leftSpaceTo(zr::size(*button, clean), *previous, 30));
        previous = button;
    }
    auto& setting = *settingBtn();
    zr::centerYEqualToSuper(zr::sizeIs(setting, 24, 24));
    // Leaves the same margin of 15 on the right: in a bar 340 wide the button starts at 301 and
    // ends at 325.
    zr::x(setting, zr::width(*setting.superview()) - 15 - 24);
}

void MenuBottomBarView::setWorkspaceForTesting(Workspace workspace) { testWorkspace() = std::move(workspace); }
