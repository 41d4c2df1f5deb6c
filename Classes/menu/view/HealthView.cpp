/*
 * Draws the health tile and carries out the action its verdict calls for. setUp() adds the
 * subviews, connects the button and starts a background lookup whose results are applied on the
 * main thread. A verdict enters through setHealthResult(), is stored for runAction(), and goes on
 * to the info view, which shows its message and status colour. The lookup and the battery action
 * reach the system through a Workspace of replaceable functions, kept under a mutex.
 */
#include "menu/view/HealthView.h"

#include <mutex>

#include "AppKit/NSAnimationContext.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSViewAnimator.h"
#include "AppKit/NSWorkspace.h"
#include "AppManager/NotificationNames.h"
#include "AppManager/ZrURLScheme.h"
#include "Base/MakerSite.h"
#include "Foundation/NSHost.h"
#include "Foundation/NSProcessInfo.h"
#include "menu/view/HealthPicture.h"
#include "menu/view/TileText.h"
#include "NSControl/ControlHandlers.h"
#include "NSControl/TextFieldConveniences.h"
#include "NSObject/Notifications.h"
#include "NSView/FrameGeometry.h"
#include "NSView/ViewLayer.h"
#include "ZrKit/AppInfo.h"
#include "ZrKit/OS.h"

namespace {

// Guards testWorkspace; both setWorkspaceForTesting() and currentWorkspace() take it.
std::mutex workspaceMutex;
HealthView::Workspace testWorkspace;

HealthView::Workspace currentWorkspace() {
    std::lock_guard lock(workspaceMutex);
    // Callers get a copy, so its functions run after the lock is released, and a later replacement
    // does not affect a lookup already started. Each empty member is filled separately, so a test
    // can replace just one.
    HealthView::Workspace w = testWorkspace;
    if (!w.isAppInstalled) w.isAppInstalled = AppIsInstalled;
    if (!w.launchApp) w.launchApp = [](const std::string& id) { RunAppWithBundleID(id, std::nullopt, true, nullptr); };
    if (!w.openURL) w.openURL = [](const NSURLPtr& url) { NSWorkspace::sharedWorkspace()->openURL(url); };
    if (!w.modelName) w.modelName = health_picture::readModelName;
    if (!w.hostName) w.hostName = [] { return NSHost::currentHost()->localizedName().value_or(""); };
    return w;
}

std::shared_ptr<NSColor> statusColor(HealthChecker::Status status) {
    switch (status) {
        case HealthChecker::Status::normal: return NSColor::systemGreenColor();
        case HealthChecker::Status::suggested: return NSColor::systemOrangeColor();
        case HealthChecker::Status::required: return NSColor::systemRedColor();
    }
    // Reached only by a value outside the enumerators, which then gets the same colour as
    // suggested.
    return NSColor::systemOrangeColor();
}

}  // namespace

void HealthView::setWorkspaceForTesting(Workspace workspace) {
    std::lock_guard lock(workspaceMutex);
    testWorkspace = std::move(workspace);
}

// --- the dot and the message

HealthInfoView::HealthInfoView(CGRect frame) : ZrFlipView(frame) {
    addSubview(colorView());
    addSubview(infoLabel());
}

const std::shared_ptr<NSView>& HealthInfoView::colorView() {
    if (!colorView_) {
        colorView_ = std::make_shared<NSView>();
        zr::setBgColor(*colorView_, NSColor::colorWithSRGBRed(255 / 255.0, 146 / 255.0, 48 / 255.0, 1));
        // Half of the 10 points that layout() gives the view, which makes the square a round dot.
        zr::setCornerRadius(*colorView_, 5, true);
    }
    return colorView_;
}

const std::shared_ptr<NSTextField>& HealthInfoView::infoLabel() {
    if (!infoLabel_) {
        infoLabel_ = NSTextField::wrappingLabelWithString("");
        // A longer message wraps at words and is cut off at the end of the second line; the tool
        // tip carries the full text.
        infoLabel_->setMaximumNumberOfLines(2);
        infoLabel_->setLineBreakMode(NSLineBreakMode::byWordWrapping);
        infoLabel_->cell()->setTruncatesLastVisibleLine(true);
        infoLabel_->setFont(NSFont::systemFontOfSize(20, NSFontWeightMedium));
        infoLabel_->setTextColor(NSColor::labelColor());
    }
    return infoLabel_;
}

void HealthInfoView::setHealthResult(std::optional<HealthChecker::Result> result) {
    if (!result) return;
    healthResult_.emplace(*result);
    infoLabel()->setStringValue(result->message);
    infoLabel()->setToolTip(result->message);
    zr::setBgColor(*colorView(), statusColor(result->status));
}

void HealthInfoView::layout() {
    ZrFlipView::layout();
    zr::centerYEqualToSuper(zr::sizeIs(*colorView(), 10, 10));
    auto& label = *infoLabel();
    // 13 is the dot's width of 10 plus the gap of 3. HealthView::layout() adds the same 13 when it
    // sizes this view, so the numbers must change together.
    zr::sizeWith(label, zr::width(*this) - 13);
    zr::centerYEqualToSuper(zr::leftSpaceTo(label, *colorView(), 3));
}

// --- the tile

HealthView::HealthView(CGRect frame) : HardwareBoxView(frame), iconView_(std::make_shared<NSImageView>()) {
    iconView_->setImageScaling(NSImageScaling::proportionallyDown);
}

void HealthView::setUp() {
    HardwareBoxView::setUp();
    // This runs here and not in the constructor because self() needs the shared owner, which does
    // not exist until make_shared has finished.
    setupUI();
}

void HealthView::setupUI() {
    addSubview(iconView_);
    addSubview(titleLabel());
    addSubview(infoView());
    addSubview(osVersionLabel());
    addSubview(scanBtn());
    iconView_->setImage(NSImage::imageNamed(health_picture::kFallback));
    // The tile owns the button, so the click closure holds the tile weakly to avoid a cycle.
    std::weak_ptr<HealthView> weak = self<HealthView>();
    zr::setClickedHandler(*scanBtn(), [weak](NSControl&) {
        if (auto tile = weak.lock()) tile->runAction();
    });
    startLookup();
}

void HealthView::startLookup() {
    const Workspace workspace = currentWorkspace();
    // The version and the workspace are read before the task starts and are copied into it.
    const long major = NSProcessInfo::processInfo()->operatingSystemVersion().majorVersion;
    std::weak_ptr<HealthView> weak = self<HealthView>();
    lookupTask_ = Task::detached(TaskPriority::utility, [weak, workspace, major] {
        // The profiler call blocks until the tool has finished, so it stays off the main thread.
        // Holding the tile weakly lets it go away in the meantime; the results are then dropped.
        const auto model = workspace.modelName();
        const std::string host = workspace.hostName();
        // The closure borrows model and host by reference, so this call must not return before the
        // closure has run. With an asynchronous call they would have to be captured by value.
        Task::runOnMain([&] {
            auto tile = weak.lock();
            if (!tile) return;
            // Looked up on the main thread, where the image cache lives.
            const std::string picture = health_picture::pictureName(
                model, major, [](const std::string& name) { return NSImage::imageNamed(name) != nullptr; });
            tile->iconView_->setImage(NSImage::imageNamed(picture));
            tile->titleLabel()->setStringValue(host);
            // The new name changes the title's width, which layout() measures.
            tile->setNeedsLayout(true);
        });
    });
}

const std::shared_ptr<NSTextField>& HealthView::titleLabel() {
    if (!titleLabel_) titleLabel_ = tile::label("", 12);
    return titleLabel_;
}

const std::shared_ptr<HealthInfoView>& HealthView::infoView() {
    if (!infoView_) infoView_ = std::make_shared<HealthInfoView>();
    return infoView_;
}

const std::shared_ptr<NSTextField>& HealthView::osVersionLabel() {
    // The version text is read once, when the label is first made.
    if (!osVersionLabel_) osVersionLabel_ = tile::label("MacOS " + OS::currentVersion(), 9);
    return osVersionLabel_;
}

const std::shared_ptr<OperateButton>& HealthView::scanBtn() {
    if (!scanBtn_) {
        scanBtn_ = OperateButton::create();
        scanBtn_->setTitle("");
        // The button starts hidden, and mouseHover() reveals it when the pointer enters.
        scanBtn_->setHidden(true);
    }
    return scanBtn_;
}

void HealthView::setHealthResult(std::optional<HealthChecker::Result> result) {
    // Without a new result the last verdict stays in place, and a click goes on acting on it.
    if (!result) return;
    healthResult_.emplace(*result);
    infoView()->setHealthResult(*result);
    const std::string title = HealthChecker::title(result->action);
    scanBtn()->setTitle(title);
    if (title.empty()) scanBtn()->setHidden(true);
    // The message and the button title both affect sizes that layout() measures.
    setNeedsLayout(true);
}

void HealthView::runAction() {
    // Before the first verdict there is no action to choose, so a click does nothing.
    if (!healthResult_) return;
    switch (healthResult_->action) {
        // A verdict with no action of its own still opens the smart scan.
        case HealthChecker::Action::none:
        case HealthChecker::Action::smartScan:
            ZrURLScheme(kMainApplicationScheme, ZrHost::function, ZrPath::smartScan).open(false);
            break;
        case HealthChecker::Action::releaseMemory:
            // The tile frees nothing itself; it posts the notification for an observer to act on.
            zr::postNotification(self<NSObject>(), NotificationNameReleaseRAM);
            break;
        case HealthChecker::Action::checkBattery:
            openBatteryApp();
            break;
    }
}

void HealthView::openBatteryApp() {
    const Workspace workspace = currentWorkspace();
    // The order is the preference: the first installed identifier is launched and the method
    // returns, so the web page opens only when neither is installed.
    for (const char* bundleId : {"cn.ostrivel.Cellwise", "com.Quarnix.CellwiseOffline"}) {
        if (workspace.isAppInstalled(bundleId)) {
            workspace.launchApp(bundleId);
            return;
        }
    }
    workspace.openURL(NSURL::URLWithString(std::string(kMakerSite) + "/cellwise.html"));
}

void HealthView::mouseHover(bool hover) {
    HardwareBoxView::mouseHover(hover);
    NSAnimationContext::runAnimationGroup([&](NSAnimationContext& context) {
        context.setDuration(0.6);
        context.setAllowsImplicitAnimation(true);
        context.setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionEaseInEaseOut));
        animator(scanBtn()).setHidden(!hover);
    });
}

void HealthView::layout() {
    HardwareBoxView::layout();
    auto& picture = *iconView_;
    auto& info = *infoView();
    auto& label = *info.infoLabel();
    // The current y only fills the argument, since the centring that follows replaces it.
    zr::centerYEqualToSuper(zr::frameIs(picture, 10, zr::y(picture), 70, 70));
    // The 20 covers the gap of 10 after the picture and a right margin of 10. On a tile 300 wide
    // the picture ends at 80, so room is 200 and the text is measured within 187; the info view
    // starts at 90 and ends at 290 at most.
    const CGFloat room = zr::width(*this) - zr::maxX(picture) - 20;
    const CGSize measured = zr::sizeWith(label, room - 13);
    zr::sizeIs(info, 13 + measured.width, measured.height);
    zr::centerYEqualToSuper(zr::leftSpaceTo(info, picture, 10));
    // The title and the version take their x from the info view and sit 5 points above and below
    // it, so they must be placed after it.
    auto& title = *titleLabel();
    title.sizeToFit();
    zr::bottomSpaceTo(zr::x(title, info), info, 5);
    auto& version = *osVersionLabel();
    version.sizeToFit();
    zr::topSpaceTo(zr::x(version, info), info, 5);
    auto& button = *scanBtn();
    // The fitted size depends on the current title and is needed before the button is set against
    // the bottom and right edges.
    button.sizeToFit();
    zr::rightSpaceToSuper(zr::bottomSpaceToSuper(button, 10), 20);
}
