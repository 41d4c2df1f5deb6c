/*
 * Keeps one status item reachable, either through the desktop's tray or through a small borderless
 * window of its own. create() ties the tray's callbacks and the appearance and screen observers to
 * the item; after that visible_, removed_, trayDecided_ and the tray's shown state all feed
 * updateStandIn(), which decides whether the window is on screen. Tray clicks end in
 * performClickAtScreenPoint(), which moves that same window under the click before the button's
 * action goes out.
 */
#include "AppKit/NSStatusItem.h"

#include <algorithm>

#include "AppKit/ApplicationIdentifier.h"
#include "AppKit/DesktopAppearance.h"
#include "AppKit/NSScreen.h"
#include "AppKit/NSStatusBar.h"
#include "AppKit/StatusIconPixmaps.h"
#include "AppKit/StatusNotifierItem.h"
#include "Foundation/NSProcessInfo.h"

void NSStatusBarButton::setImage(std::shared_ptr<NSImage> image) {
    NSButton::setImage(std::move(image));
    // The link is weak and is set only by create(), so a button without an item, or one that
    // outlives it, simply keeps its image.
    if (auto item = item_.lock()) item->imageDidChange();
}

std::shared_ptr<NSStatusItem> NSStatusItem::create(const std::shared_ptr<NSStatusBar>& bar, CGFloat length, int index,
                                                   std::shared_ptr<DBusConnection> connection,
                                                   std::shared_ptr<DesktopAppearance> appearance) {
    auto item = std::make_shared<NSStatusItem>();
    item->bar_ = bar;
    item->length_ = length;
    item->appearance_ = std::move(appearance);
    CGFloat side = bar ? bar->thickness() : 24;
    item->window_ = NSWindow::create(CGRectMake(0, 0, side, side), NSWindowStyleMaskBorderless);
    item->button_ = std::make_shared<NSStatusBarButton>(CGRectMake(0, 0, side, side));
    item->button_->setBordered(false);
    item->button_->setImagePosition(NSCellImagePosition::imageOnly);
    item->button_->item_ = item;
    item->window_->contentView()->addSubview(item->button_);
    // Starts as a square whatever the length asked for; the real width is worked out in
    // placeStandIn(), when the window is about to show.
    item->sizeWindow(item->window_->frame());

    // The callbacks hold the item weakly because the item owns the tray object that keeps them; a
    // strong pointer would form a cycle and the item would never be destroyed.
    std::weak_ptr<NSStatusItem> weak = item;
    if (item->appearance_)
        item->appearanceToken_ = item->appearance_->addObserver([weak](const std::shared_ptr<NSAppearance>&) {
            if (auto self = weak.lock()) self->imageDidChange();
        });
    // A new screen layout or a taller bar moves the stand-in to the new top
    // right corner.
    item->screensObserver_ = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSApplicationDidChangeScreenParametersNotification, Any(), nullptr, [weak](const NSNotificationPtr&) {
            if (auto self = weak.lock(); self && self->window_->isVisible()) self->placeStandIn();
        });
    StatusNotifierItem::Callbacks callbacks;
    callbacks.activate = [weak](std::int32_t x, std::int32_t y) {
        auto self = weak.lock();
        if (!self || !self->visible_ || self->removed_) return;
        // A tray that does not say where the click was gives the origin:
        // the icon is then taken to sit over the top right corner of the
        // work area, where a menu bar's items are.
        if (x == 0 && y == 0) {
            auto area = NSStatusBar::mainWorkArea();
            if (!area) area = NSStatusBar::mainScreenFrame();
            if (area) {
                auto bar = self->bar_.lock();
                CGFloat side = bar ? bar->thickness() : self->window_->frame().size.height;
                // The centre lies half a square left of the right edge and half a square above the
                // top edge. With a work area ending at x 1920 and y 1055 and a thickness of 24 it
                // is (1908, 1067), so the square covers x 1896 to 1920 and y 1055 to 1079.
                self->performClickAtScreenPoint({CGRectGetMaxX(*area) - side / 2, CGRectGetMaxY(*area) + side / 2});
                return;
            }
        }
        // A click at the origin also lands here when neither the work area nor the screen frame is
        // known.
        self->performClickAtScreenPoint(NSStatusBar::screenPointFromDesktopPoint(CGPointMake(x, y)));
    };
    callbacks.pixmaps = [weak] {
        auto self = weak.lock();
        if (!self) return std::vector<StatusIconPixmap>{};
        bool dark = self->appearance_ ? self->appearance_->isDark() : DesktopAppearance::globalDefaultIsDark();
        return StatusIconPixmaps(self->button_->image(), dark);
    };
    callbacks.shownChanged = [weak](bool) {
        if (auto self = weak.lock()) {
            self->trayDecided_ = true;
            self->updateStandIn();
        }
    };
    item->tray_ = StatusNotifierItem::create(std::move(connection), index, currentApplicationIdentifier(),
                                             NSProcessInfo::processInfo()->processName(), std::move(callbacks));
    // Without a tray to ask, the stand-in is the answer at once.
    if (!item->tray_) item->trayDecided_ = true;
    // Offered only once tray_ is stored, so that a report arriving during the call finds it in
    // isInTray().
    if (item->tray_) item->tray_->setOffered(true);
    item->updateStandIn();
    return item;
}

NSStatusItem::~NSStatusItem() {
    if (screensObserver_) NSNotificationCenter::defaultCenter()->removeObserver(screensObserver_.get());
    if (appearance_ && appearanceToken_) appearance_->removeObserver(appearanceToken_);
    if (button_) button_->item_.reset();
}

// Widths follow the window's current height. With a height of 24, a variable item whose button
// needs 60 points gets 60, one that needs 18 gets 24, and a zero or unknown negative length falls
// back to the square.
CGFloat NSStatusItem::width() const {
    CGFloat side = window_->frame().size.height;
    if (length_ == NSSquareStatusItemLength) return side;
    if (length_ == NSVariableStatusItemLength) return std::max(side, button_->sizeThatFits({0, 0}).width);
    return length_ > 0 ? length_ : side;
}

void NSStatusItem::setLength(CGFloat length) {
    length_ = length;
    CGRect frame = window_->frame();
    frame.size.width = width();
    sizeWindow(frame);
    if (window_->isVisible()) placeStandIn();
}

void NSStatusItem::sizeWindow(CGRect frame) {
    window_->setFrame(frame, false);
    button_->setFrame(CGRectMake(0, 0, frame.size.width, frame.size.height));
}

void NSStatusItem::setVisible(bool visible) {
    if (removed_ || visible == visible_) return;
    // Stored before the tray is told, so that a report coming back during setOffered() is judged
    // by the new state.
    visible_ = visible;
    if (tray_) tray_->setOffered(visible);
    updateStandIn();
}

bool NSStatusItem::isInTray() const { return tray_ && tray_->isShown(); }

// Recomputes size and corner from scratch, since a tray click may have left the window elsewhere.
// For a screen ending at (1920, 1080), a width of 60 and a thickness of 24, the origin is (1860,
// 1056). Without a screen frame it stays at (0, 0).
void NSStatusItem::placeStandIn() {
    auto bar = bar_.lock();
    CGFloat side = bar ? bar->thickness() : window_->frame().size.height;
    // Were this step skipped after the bar grew from 24 to 30, a square item would come out 24
    // wide and 30 high.
    sizeWindow(CGRectMake(0, 0, side, side));  // width() follows the height
    CGRect frame = CGRectMake(0, 0, width(), side);
    // Top right of the main screen, where a menu bar's items sit.
    if (auto screen = NSStatusBar::mainScreenFrame()) {
        frame.origin.x = CGRectGetMaxX(*screen) - frame.size.width;
        frame.origin.y = CGRectGetMaxY(*screen) - frame.size.height;
    }
    sizeWindow(frame);
}

void NSStatusItem::updateStandIn() {
    bool wanted = visible_ && !removed_ && trayDecided_ && !isInTray();
    if (wanted == window_->isVisible()) return;
    if (wanted) {
        placeStandIn();
        window_->orderFront();
    } else {
        window_->orderOut();
    }
}

// The window is moved but not ordered in: the action can read the icon's place from the button's
// window, for instance to hang a menu or popover there. A click at (1000, 1068) with a thickness
// of 24 gives a square with its origin at (988, 1056); the item's length plays no part.
void NSStatusItem::performClickAtScreenPoint(CGPoint screenPoint) {
    auto bar = bar_.lock();
    CGFloat side = bar ? bar->thickness() : window_->frame().size.height;
    // The tray tells only where the click was: the icon is taken to be a
    // square of the bar's thickness around it.
    sizeWindow(CGRectMake(screenPoint.x - side / 2, screenPoint.y - side / 2, side, side));
    button_->sendActionTo(button_->action(), button_->target());
}

void NSStatusItem::imageDidChange() {
    if (tray_) tray_->iconChanged();
    button_->setNeedsDisplay(true);
}

void NSStatusItem::remove() {
    if (removed_) return;
    removed_ = true;
    if (tray_) tray_->setOffered(false);
    updateStandIn();
}
