/*
 * Opens and closes the panel under the status button. A click on the button reaches showMenuVc,
 * which closes a visible panel or builds a fresh controller and panel, places it and attaches the
 * background window, the one part reused between openings. Mouse-downs also arrive through the
 * event monitor, and mouseDownClosesPanel decides whether they end in hideMenuVc. An open panel is
 * held by panel_ and its controller by menuVc_, and both are dropped together.
 */
#include "menu/controller/StatusManager.h"

#include "AppKit/NSApplication.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSScreen.h"
#include "AppKit/NSStatusBar.h"
#include "EventMonitors/EventMonitors.h"
#include "menu/controller/MenuPanelPlacement.h"

void StatusManager::setupStatusItem() {
    statusItem_ = NSStatusBar::systemStatusBar()->statusItemWithLength(NSSquareStatusItemLength);
    const auto& button = statusItem_->button();
    if (!button) return;
    auto image = NSImage::imageNamed("menu_logo");
    // As a template only the image's shape counts, and the system colours it to suit the menu bar.
    if (image) image->setTemplate(true);
    button->setImage(image);
    button->setImageScaling(NSImageScaling::proportionallyDown);
    button->setTarget(self());
    // The cast is unchecked and relies on the target set just above being this manager.
    button->setAction([](NSObject& target, const std::shared_ptr<NSControl>& sender) {
        static_cast<StatusManager&>(target).showMenuVc(sender);
    });
}

const std::shared_ptr<BackgroundWindow>& StatusManager::bgWindow() {
    if (!bgWindow_) bgWindow_ = BackgroundWindow::create();
    return bgWindow_;
}

void StatusManager::showMenuVc(const std::shared_ptr<NSObject>& sender) {
    if (panel_ && panel_->isVisible()) {
        hideMenuVc();
        return;
    }
    auto button = std::dynamic_pointer_cast<NSView>(sender);
    auto window = button ? button->window() : nullptr;
    if (!window) return;
    // Button to window coordinates first (a null view means the window), then to the screen, where
    // menuPanelOrigin works.
    CGRect buttonRect = window->convertRectToScreen(button->convertRectToView(button->bounds(), nullptr));

    menuVc_ = BaseViewController::create<MenuViewController>();
    // Asking for the view loads it, and its bounds give the panel its size.
    CGRect bounds = menuVc_->view()->bounds();

    auto panel = KeyPanel::create(bounds, NSWindowStyleMaskNonactivatingPanel, NSBackingStoreType::buffered, true);
    panel->setContentViewController(menuVc_);
    panel->setLevel(NSStatusWindowLevel);
    panel->setHasShadow(false);
    panel->setBackgroundColor(NSColor::clearColor());
    panel->setIgnoresMouseEvents(false);
    panel->setCollectionBehavior(NSWindowCollectionBehaviorMoveToActiveSpace | NSWindowCollectionBehaviorTransient);
    panel->setMovable(false);
    panel->setMovableByWindowBackground(false);
    panel_ = panel;

    std::optional<CGRect> screen;
    if (auto s = window->screen()) screen = s->frame();
    panel->setFrameOrigin(menuPanelOrigin(buttonRect, panel->frame().size, screen));

    panel->makeKeyAndOrderFront();
    NSApplication::shared()->activateIgnoringOtherApps(true);

    panel->addChildWindow(bgWindow(), NSWindowOrderingMode::below);
    // Copied only after the panel has its final origin, so that the boxes land behind the tiles.
    bgWindow()->setFrame(panel->frame(), true);
}

// Does nothing while no panel exists, so mouseDownAnywhere may call it without checking.
void StatusManager::hideMenuVc() {
    if (!panel_) return;
    panel_->orderOut();
    panel_.reset();
    menuVc_.reset();
}

void StatusManager::showDetail(const std::shared_ptr<HardwareBaseView>& box) {
    if (detailOpener_) detailOpener_(box);
}

void StatusManager::installOutsideClickMonitor() {
    std::weak_ptr<StatusManager> weak = self<StatusManager>();
    zr::addEventMonitor(*this, NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown,
                        [weak](const std::shared_ptr<NSEvent>& event) {
                            if (auto manager = weak.lock(); manager && event) manager->mouseDownAnywhere(event);
                            // Handing the event back lets the click go on to its own target; a
                            // local monitor that returns null swallows it.
                            return event;
                        });
}

// Runs for mouse-downs while the panel is closed too. The panel pointer is then null: a press in
// one of our windows gives false, and one elsewhere leads to a hideMenuVc that returns at once.
void StatusManager::mouseDownAnywhere(const std::shared_ptr<NSEvent>& event) {
    std::optional<CGRect> buttonWindowFrame;
    if (statusItem_ && statusItem_->button())
        if (auto window = statusItem_->button()->window()) buttonWindowFrame = window->frame();
    if (mouseDownClosesPanel(buttonWindowFrame, NSEvent::mouseLocation(), event->window().get(), panel_.get()))
        hideMenuVc();
}
