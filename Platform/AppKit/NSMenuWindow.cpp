/*
 * Puts a menu on the screen, tracks the pointer and keys over it, and gives back the index of the
 * item chosen. The panel is sized from the view's static measuring methods, and track then runs a
 * nested event loop until done_ is set. The view turns events into a highlighted index and calls
 * choose or dismiss on its window, which record the outcome and wake the loop. Drawing, hit
 * testing and placement all use the same item rectangles, whose positions match the indexes of the
 * menu's item array. A window serves for one tracking, since done_ is not set back to false.
 */
#include "AppKit/NSMenuWindow.h"

#include <algorithm>
#include <cmath>

#include "AppKit/NSColor.h"
#include "AppKit/NSFont.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSScreen.h"
#include "AppKit/NSStringDrawing.h"
#include "AppKit/NSTrackingArea.h"
#include "Foundation/NSRunLoop.h"

namespace {

// Left margin of the titles, counted again on the right in widthForMenu; the check mark is drawn
// inside it.
constexpr CGFloat kTextInset = 20;
constexpr CGFloat kFontSize = 13;
// Platform key codes the menu answers to.
constexpr std::uint16_t kReturn = 0x24, kKeypadEnter = 0x4C, kSpace = 0x31, kEscape = 0x35, kUp = 0x7E,
                        kDown = 0x7D;

NSStringAttributes itemAttributes(std::shared_ptr<NSColor> colour) {
    NSStringAttributes a;
    a.font = NSFont::systemFontOfSize(kFontSize);
    a.foregroundColor = std::move(colour);
    return a;
}

}  // namespace

// --- the view

NSMenuView::NSMenuView(CGRect frame, std::shared_ptr<NSMenu> menu) : NSView(frame), menu_(std::move(menu)) {}

// Measures with a null colour, since only the size is wanted. A widest title of 90.3 gives 91 + 40
// = 131 points, while one of 70 gives 110 and is raised to the minimum of 120.
CGFloat NSMenuView::widthForMenu(const NSMenu& menu) {
    CGFloat widest = 0;
    for (auto& item : menu.itemArray())
        if (!item->isSeparatorItem() && !item->isHidden())
            widest = std::max(widest, sizeWithAttributes(item->title(), itemAttributes(nullptr)).width);
    return std::max(NSMenuWindow::kMinimumWidth, std::ceil(widest) + 2 * kTextInset);
}

// Must add up the same heights as itemRects and skip the same hidden items, or the rows would not
// fill the window exactly. Item, separator, item gives 5 + 22 + 11 + 22 + 5 = 65.
CGFloat NSMenuView::heightForMenu(const NSMenu& menu) {
    CGFloat h = 2 * NSMenuWindow::kVerticalPadding;
    for (auto& item : menu.itemArray())
        if (!item->isHidden()) h += item->isSeparatorItem() ? NSMenuWindow::kSeparatorHeight : NSMenuWindow::kItemHeight;
    return h;
}

// Hidden items keep an empty entry and take no height, so that entry i still belongs to item i of
// the menu. Item, separator, item start at y 5, 27 and 38.
std::vector<std::optional<CGRect>> NSMenuView::itemRects() const {
    std::vector<std::optional<CGRect>> rects;
    CGFloat y = NSMenuWindow::kVerticalPadding;
    for (auto& item : menu_->itemArray()) {
        if (item->isHidden()) {
            rects.emplace_back();
            continue;
        }
        CGFloat h = item->isSeparatorItem() ? NSMenuWindow::kSeparatorHeight : NSMenuWindow::kItemHeight;
        rects.emplace_back(CGRect{{0, y}, {bounds().size.width, h}});
        y += h;
    }
    return rects;
}

bool NSMenuView::selectable(long index) const {
    auto item = menu_->itemAtIndex(index);
    return item && !item->isSeparatorItem() && !item->isHidden() && item->isEnabled();
}

// Separators, disabled items and the padding at top and bottom give no index, so they can be
// neither highlighted nor chosen with the pointer.
std::optional<long> NSMenuView::indexAt(CGPoint p) const {
    auto rects = itemRects();
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i] && CGRectContainsPoint(*rects[i], p) && selectable(static_cast<long>(i))) return static_cast<long>(i);
    return std::nullopt;
}

// Pointer motion within one item comes here again and again with the same index; the early return
// saves a redraw each time.
void NSMenuView::setHighlightedIndex(std::optional<long> index) {
    if (index == highlighted_) return;
    highlighted_ = index;
    setNeedsDisplay(true);
}

void NSMenuView::drawRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext()->CGContext();
    CGRect b = bounds();
    CGPath background;
    // The half-point inset keeps the one-point border stroke wholly inside the bounds.
    background.addRoundedRect(CGRectInset(b, 0.5, 0.5), 6, 6);
    ctx->addPath(background);
    ctx->setFillColor(NSColor::windowBackgroundColor()->CGColor());
    ctx->fillPath();
    ctx->addPath(background);
    ctx->setStrokeColor(NSColor::separatorColor()->CGColor());
    ctx->setLineWidth(1);
    ctx->strokePath();

    auto rects = itemRects();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        if (!rects[i]) continue;
        auto& item = menu_->itemArray()[i];
        CGRect r = *rects[i];
        if (item->isSeparatorItem()) {
            ctx->setFillColor(NSColor::separatorColor()->CGColor());
            ctx->fill({{10, std::floor(CGRectGetMidY(r))}, {r.size.width - 20, 1}});
            continue;
        }
        // An empty highlight compares unequal to any index, so no row is lit then.
        bool lit = highlighted_ == static_cast<long>(i);
        if (lit) {
            CGPath pill;
            pill.addRoundedRect(CGRectInset(r, 5, 1), 4, 4);
            ctx->addPath(pill);
            ctx->setFillColor(NSColor::controlAccentColor()->CGColor());
            ctx->fillPath();
        }
        auto colour = lit ? NSColor::whiteColor()
                          : item->isEnabled() ? NSColor::labelColor() : NSColor::tertiaryLabelColor();
        auto attrs = itemAttributes(colour);
        CGSize size = sizeWithAttributes(item->title(), attrs);
        drawAtPoint(item->title(), {kTextInset, r.origin.y + std::floor((r.size.height - size.height) / 2)}, attrs);
        // Only state 1 draws the mark; any other value leaves the margin empty. The mark spans x 6
        // to 14, clear of the title at 20.
        if (item->state() == 1) {
            // A check mark for items that are on.
            ctx->setStrokeColor(colour->CGColor());
            ctx->setLineWidth(1.5);
            ctx->move({6, CGRectGetMidY(r)});
            ctx->addLine({9, CGRectGetMidY(r) + 3});
            ctx->addLine({14, CGRectGetMidY(r) - 4});
            ctx->strokePath();
        }
    }
}

void NSMenuView::mouseMoved(const std::shared_ptr<NSEvent>& e) {
    setHighlightedIndex(indexAt(convertPointFromView(e->locationInWindow(), nullptr)));
}

// A release that hits no selectable item leaves the menu up.
void NSMenuView::mouseUp(const std::shared_ptr<NSEvent>& e) {
    auto index = indexAt(convertPointFromView(e->locationInWindow(), nullptr));
    auto window = std::dynamic_pointer_cast<NSMenuWindow>(this->window());
    if (index && window) window->choose(*index);
}

// Skips items that cannot be selected and does not wrap: with nothing further to select, the
// highlight stays where it is. With no highlight, down starts from -1 and so tries item 0 first,
// and up starts from n and tries the last item first.
void NSMenuView::step(int direction) {
    long n = menu_->numberOfItems();
    if (n == 0) return;
    long start = highlighted_ ? *highlighted_ : (direction > 0 ? -1 : n);
    for (long i = start + direction; i >= 0 && i < n; i += direction)
        if (selectable(i)) return setHighlightedIndex(i);
}

void NSMenuView::keyDown(const std::shared_ptr<NSEvent>& e) {
    auto window = std::dynamic_pointer_cast<NSMenuWindow>(this->window());
    switch (e->keyCode()) {
        case kDown: step(1); break;
        case kUp: step(-1); break;
        case kReturn:
        case kKeypadEnter:
        case kSpace:
            if (highlighted_ && window) window->choose(*highlighted_);
            break;
        case kEscape:
            if (window) window->dismiss();
            break;
        default: break;
    }
}

// --- the window

NSMenuWindow::NSMenuWindow(std::shared_ptr<NSMenu> menu, CGRect frame)
    : NSPanel(frame, NSWindowStyleMaskBorderless), menu_(std::move(menu)) {}

std::shared_ptr<NSMenuWindow> NSMenuWindow::make(const std::shared_ptr<NSMenu>& menu,
                                                 const std::shared_ptr<NSMenuItem>& positioningItem, CGPoint location) {
    CGFloat width = NSMenuView::widthForMenu(*menu), height = NSMenuView::heightForMenu(*menu);
    // The top-left corner (or the positioning item's) at the location.
    CGFloat itemTop = 0;
    if (positioningItem) {
        // A temporary view of the final size supplies the item rectangles before the real window
        // exists. A positioning item that is hidden or not in this menu leaves itemTop at 0, so
        // the menu's own corner goes to the location.
        NSMenuView probe({{0, 0}, {width, height}}, menu);
        auto rects = probe.itemRects();
        long index = menu->indexOfItem(positioningItem);
        if (index >= 0 && rects[static_cast<std::size_t>(index)]) itemTop = rects[static_cast<std::size_t>(index)]->origin.y;
    }
    // Screen y grows upwards while itemTop counts down from the window's top. With location y 500,
    // itemTop 27 and height 65 the origin is 462 and the top edge 527, which puts the item's top
    // at 500.
    CGRect frame = NSScreen::frameKeptOnScreen({{location.x, location.y + itemTop - height}, {width, height}}, location);
    auto window = std::make_shared<NSMenuWindow>(menu, frame);
    window->setLevel(NSPopUpMenuWindowLevel);
    window->setOpaque(false);
    window->setBackgroundColor(NSColor::clearColor());
    window->view_ = std::make_shared<NSMenuView>(CGRect{{0, 0}, frame.size}, menu);
    // The empty rectangle is not used, because the visible-rect option makes the area follow the
    // view.
    window->view_->addTrackingArea(std::make_shared<NSTrackingArea>(
        CGRect{},
        NSTrackingMouseEnteredAndExited | NSTrackingMouseMoved | NSTrackingActiveAlways | NSTrackingInVisibleRect |
            NSTrackingEnabledDuringMouseDrag,
        window->view_));
    window->setContentView(window->view_);
    return window;
}

// Only records the index for track to return; the item's action is not run here. The loop waits
// without a time limit, so it has to be woken to look at done_ again.
void NSMenuWindow::choose(long index) {
    chosen_ = index;
    done_ = true;
    NSRunLoop::mainRunLoop()->wakeUp();
}

// Leaves chosen_ alone, so the result is empty unless a choice was made before.
void NSMenuWindow::dismiss() {
    done_ = true;
    NSRunLoop::mainRunLoop()->wakeUp();
}

std::optional<long> NSMenuWindow::track() {
    // Holds the window alive while the loop runs; the handlers below have only weak references and
    // so do not prolong its life.
    auto self = this->self<NSMenuWindow>();
    orderFront();
    if (!peer()) {
        // No window system: nothing the user could choose from.
        orderOut();
        return std::nullopt;
    }
    makeKeyAndOrderFront();
    makeFirstResponder(view_);
    std::weak_ptr<NSMenuWindow> weak = self;
    NSEventMask presses = NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown |
                          NSEventMaskFromType(NSEventType::otherMouseDown);
    NSEventMask releases = NSEventMaskLeftMouseUp | NSEventMaskRightMouseUp |
                           NSEventMaskFromType(NSEventType::otherMouseUp);
    // The menu's own events and the presses and releases on this
    // application's other windows are the menu's: a press elsewhere ends it
    // and goes no further, and no local monitor sees any of them.
    auto tracking = NSEvent::beginEventTracking([weak, presses, releases](const std::shared_ptr<NSEvent>& e) {
        auto menu = weak.lock();
        if (!menu) return false;
        if (e->window() == menu) {
            menu->sendEvent(e);
            return true;
        }
        // Presses and releases on other windows are both swallowed, but only a press ends the
        // menu, so letting go of the button outside leaves it open. Other events there, such as
        // motion, are passed on.
        NSEventMask type = NSEventMaskFromType(e->type());
        if (type & presses) menu->dismiss();
        return (type & (presses | releases)) != 0;
    });
    auto global = NSEvent::addGlobalMonitorForEventsMatchingMask(presses, [weak](const std::shared_ptr<NSEvent>&) {
        if (auto menu = weak.lock()) menu->dismiss();
    });
    auto loop = NSRunLoop::mainRunLoop();
    while (!done_) loop->runModeBeforeDate(NSEventTrackingRunLoopMode, NSDate::distantFuture());
    // Both handlers are taken down before the window goes, so that events flow normally again once
    // track returns.
    NSEvent::endEventTracking(tracking);
    NSEvent::removeMonitor(global);
    orderOut();
    return chosen_;
}
