/*
 * Keeps a window's state and runs it with or without a window-system peer. Events enter through
 * deliverEvent, pass tracking loops and monitors, and go to the first responder or to the view
 * under the pointer. Dirty rectangles gather until one queued pass lays out the views, redraws
 * them into a bitmap and flushes it to the peer. Views can be given their window only once a
 * shared_ptr owns it, so owner() completes that link late. Parent links, levels and front stamps
 * decide the stacking order.
 */
#include "AppKit/NSWindow.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "AppKit/NSButton.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSTextField.h"
#include "AppKit/NSScreen.h"
#include "AppKit/NSToolTipManager.h"
#include "AppKit/NSViewController.h"
#include "AppKit/NSWindowController.h"
#include "AppKit/NSWindowTitlebar.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSNotification.h"

namespace {

// Every tracking area of the visible tree, with its view.
void collectAreas(const std::shared_ptr<NSView>& view,
                  std::vector<std::pair<std::shared_ptr<NSView>, std::shared_ptr<NSTrackingArea>>>& out) {
    // Hidden views are walked too: trackPointer counts their areas as outside, so an area whose
    // view is hidden under the pointer still gets its exit.
    for (auto& area : view->trackingAreas()) out.emplace_back(view, area);
    for (auto& sub : view->subviews()) collectAreas(sub, out);
}

// The widest option wins: an area with both NSTrackingActiveAlways and NSTrackingActiveInKeyWindow
// is active whether or not the window is key. An area with none of the four is inactive.
bool isActive(const NSTrackingArea& area, const NSWindow& window, const std::shared_ptr<NSView>& view) {
    auto o = area.options();
    if (o & NSTrackingActiveAlways) return true;
    if (o & NSTrackingActiveInActiveApp) return true;  // this process is the one that gets the events
    if (o & NSTrackingActiveInKeyWindow) return window.isKeyWindow();
    if (o & NSTrackingActiveWhenFirstResponder) return window.isKeyWindow() && window.firstResponder() == view;
    return false;
}

// Every window that exists, oldest first (raw: a window leaves the list in
// its destructor).
std::vector<NSWindow*>& registry() {
    // Never destroyed: windows that long-lived owners hold leave it while the
    // process exits.
    static auto* windows = new std::vector<NSWindow*>;
    return *windows;
}

// A higher stamp means ordered front later; windowStack sorts by it among windows of one level and
// among the children of one parent.
unsigned long nextFrontStamp() {
    static unsigned long stamp = 0;
    return ++stamp;
}

// Until setFactory fills this, NSWindowPeer::make returns null and windows run without a window
// system.
NSWindowPeer::Factory& peerFactory() {
    static NSWindowPeer::Factory factory;
    return factory;
}

// The own title area's buttons' places.
constexpr CGFloat kTitleButtonSize = 14;
// Button i starts at 8 + 20 * i, that is at 8, 28 and 48, with a gap of 6 between neighbours; the
// last one ends at 62.
constexpr CGFloat kTitleButtonFirstX = 8;
constexpr CGFloat kTitleButtonStep = 20;

// The title in the own title area: a press on it moves the window as one
// beside it does.
class TitleLabel : public NSTextField {
public:
    TitleLabel() {
        setEditable(false);
        setSelectable(false);
        setBezeled(false);
        setDrawsBackground(false);
        setLineBreakMode(NSLineBreakMode::byTruncatingTail);
        setUsesSingleLineMode(true);
        setAlignment(NSTextAlignment::center);
        setFont(NSFont::boldSystemFontOfSize(13));
        setTextColor(NSColor::secondaryLabelColor());
    }
    // Without this the label would be the target of the press instead of what lies behind it.
    std::shared_ptr<NSView> hitTest(CGPoint) override { return nullptr; }
};

// Finds the label by its type among the direct subviews; null until updateTitlebar has added it.
std::shared_ptr<TitleLabel> titleLabelOf(const NSView& titlebar) {
    for (auto& sub : titlebar.subviews())
        if (auto label = std::dynamic_pointer_cast<TitleLabel>(sub)) return label;
    return nullptr;
}

// Centred in the title area, clear of the buttons on both sides.
void layoutTitlebar(NSView& titlebar) {
    auto label = titleLabelOf(titlebar);
    if (!label) return;
    // The buttons' room is kept free on both sides so that text centred in the label is centred in
    // the window. The inset is 8 + 20 * 3 = 68, so a title area 400 wide leaves the label 264, and
    // one of 136 or less leaves it 0.
    CGFloat inset = kTitleButtonFirstX + kTitleButtonStep * 3;
    CGFloat width = std::max<CGFloat>(0, titlebar.frame().size.width - 2 * inset);
    CGFloat height = std::ceil(label->sizeThatFits({0, 0}).height);
    label->setFrame({{inset, std::floor((NSWindow::kTitlebarHeight - height) / 2)}, {width, height}});
}

}  // namespace

void NSWindowPeer::setFactory(Factory factory) { peerFactory() = std::move(factory); }

std::unique_ptr<NSWindowPeer> NSWindowPeer::make(NSWindow& window) {
    return peerFactory() ? peerFactory()(window) : nullptr;
}

std::shared_ptr<NSWindow> NSWindow::create(CGRect contentRect, NSWindowStyleMask style, NSBackingStoreType, bool) {
    auto window = std::make_shared<NSWindow>(contentRect, style);
    // Set after make_shared has returned: inside the constructor no shared_ptr owns the window
    // yet, so the view could not be given its window.
    window->setContentView(NSView::create({{0, 0}, contentRect.size}));
    return window;
}

// The content rectangle becomes the frame as it is, with no height added for a title bar;
// setContentSize counts the same way.
NSWindow::NSWindow(CGRect contentRect, NSWindowStyleMask style) : frame_(contentRect), style_(style) {
    registry().push_back(this);
}

namespace {
// Both bits are needed: a titled window whose content does not reach under the title bar gets no
// title area from this class.
bool hasOwnTitlebar(NSWindowStyleMask style) {
    return (style & NSWindowStyleMaskTitled) && (style & NSWindowStyleMaskFullSizeContentView);
}
}  // namespace

// May run again after each change of style or title: the views are made once and then updated in
// place. Losing the style takes them away, and regaining it makes new ones.
void NSWindow::updateTitlebar() {
    if (!hasOwnTitlebar(style_)) {
        if (titlebarView_) {
            titlebarView_->setWindow(nullptr);
            titlebarView_.reset();
            for (auto& b : titleButtons_) b.reset();
            invalidateRect({{0, 0}, frame_.size});
        }
        return;
    }
    auto self = owner();
    if (!titlebarView_) {
        titlebarView_ = std::make_shared<NSTitlebarView>();
        for (int i = 0; i < 3; ++i) {
            auto kind = static_cast<NSWindowButton>(i);
            auto button = std::make_shared<NSWindowStandardButton>(kind);
            button->setFrame({{kTitleButtonFirstX + kTitleButtonStep * i, (kTitlebarHeight - kTitleButtonSize) / 2},
                              {kTitleButtonSize, kTitleButtonSize}});
            // The action finds the window through the sender instead of capturing it, so a button
            // neither keeps its window alive nor reaches one that is gone.
            button->setAction([kind](NSObject&, const std::shared_ptr<NSControl>& sender) {
                auto window = sender ? sender->window() : nullptr;
                if (!window) return;
                if (kind == NSWindowButton::closeButton)
                    window->performClose();
                else if (kind == NSWindowButton::miniaturizeButton)
                    window->performMiniaturize();
                else
                    window->toggleFullScreen();
            });
            titlebarView_->addSubview(button);
            titleButtons_[i] = button;
        }
    }
    // Controls send to a live target only: the button itself stands in.
    for (auto& b : titleButtons_) b->setTarget(b);
    // A button whose style bit is missing stays in place, disabled, so the three positions are the
    // same for every style.
    titleButtons_[0]->setEnabled(style_ & NSWindowStyleMaskClosable);
    titleButtons_[1]->setEnabled(style_ & NSWindowStyleMaskMiniaturizable);
    titleButtons_[2]->setEnabled(style_ & NSWindowStyleMaskResizable);
    auto label = titleLabelOf(*titlebarView_);
    if (!label) {
        label = std::make_shared<TitleLabel>();
        titlebarView_->addSubview(label);
    }
    label->setStringValue(title_);
    label->setHidden(title_.empty() || titleVisibility_ == NSWindowTitleVisibility::hidden);
    titlebarView_->setFrame(titlebarRect());
    // Comes after the text and the frame are set, since the label's height is measured from its
    // text and its width from the title area's.
    layoutTitlebar(*titlebarView_);
    // While no shared_ptr owns the window there is nothing to hand to the views; the flag makes
    // owner() do it later.
    if (self)
        titlebarView_->setWindow(self);
    else
        viewsAwaitOwner_ = true;
    titlebarView_->setNeedsDisplay(true);
}


// The strip at the top edge. The coordinates are unflipped, so its origin is the window's height
// less kTitlebarHeight.
CGRect NSWindow::titlebarRect() const {
    if (!hasOwnTitlebar(style_)) return CGRectNull;
    return {{0, frame_.size.height - kTitlebarHeight}, {frame_.size.width, kTitlebarHeight}};
}

// The title area is asked first because it is drawn over the content. A hit on its bare background
// is not taken but passed on to the content view beneath.
std::shared_ptr<NSView> NSWindow::hitTest(CGPoint point) const {
    if (titlebarView_ && titlebarView_->window())
        if (auto hit = titlebarView_->hitTest(point); hit && hit != titlebarView_) return hit;
    return contentView_ ? contentView_->hitTest(point) : nullptr;
}

// The title button's route, bound by the style mask; miniaturize() itself does not look at the
// style.
void NSWindow::performMiniaturize() {
    if (!(style_ & NSWindowStyleMaskMiniaturizable)) return;
    miniaturize();
}

void NSWindow::miniaturize() {
    if (miniaturized_ || !visible_ || !peer_) return;
    // The window system says when the window is iconified.
    peer_->miniaturize();
}

void NSWindow::setMiniaturizedFromWindowSystem(bool on) {
    // A repeated report of the same state posts no second notice.
    if (on == miniaturized_) return;
    miniaturized_ = on;
    postWindowNotice(on ? NSWindowDidMiniaturizeNotification : NSWindowDidDeminiaturizeNotification);
}

void NSWindow::toggleFullScreen() {
    // Holds the window through the notices, whose observers may let go of it.
    auto self = this->self<NSWindow>();
    bool entering = !(style_ & NSWindowStyleMaskFullScreen);
    postWindowNotice(entering ? NSWindowWillEnterFullScreenNotification : NSWindowWillExitFullScreenNotification);
    if (entering) {
        // Saved after the will-enter notice, so a frame set by one of its observers is the one
        // that leaving full screen restores.
        frameBeforeFullScreen_ = frame_;
        style_ |= NSWindowStyleMaskFullScreen;
    } else {
        style_ &= ~NSWindowStyleMaskFullScreen;
    }
    attributesChanged();
    // A window manager sizes the window and restores it after; without one
    // the window does it.
    if (!peer_ || !peer_->setFullScreen(entering)) {
        if (entering) {
            auto s = screen();
            if (!s) s = NSScreen::mainScreen();
            if (s) setFrame(s->frame(), true);
        } else {
            setFrame(frameBeforeFullScreen_, true);
        }
    }
    postWindowNotice(entering ? NSWindowDidEnterFullScreenNotification : NSWindowDidExitFullScreenNotification);
}

NSWindow::~NSWindow() {
    // The peer goes first: it may still look at the window.
    peer_.reset();
    // Without this allWindows would call weak_from_this on a destroyed window.
    std::erase(registry(), this);
}

std::vector<std::shared_ptr<NSWindow>> NSWindow::allWindows() {
    std::vector<std::shared_ptr<NSWindow>> out;
    // The lock fails for a window whose constructor or destructor is running, so the result holds
    // only windows with a live owner.
    for (NSWindow* w : registry())
        if (auto strong = std::static_pointer_cast<NSWindow>(w->weak_from_this().lock())) out.push_back(strong);
    return out;
}

// Visible windows from back to front. Those without a parent are sorted by level, then by front
// stamp, and each brings its visible children along, so a child's own level plays no part. A
// window A with child B placed below and child C above gives B, A, C.
std::vector<std::shared_ptr<NSWindow>> NSWindow::windowStack() {
    std::vector<std::shared_ptr<NSWindow>> tops;
    for (auto& w : allWindows())
        if (w->visible_ && !w->parentWindow()) tops.push_back(w);
    std::stable_sort(tops.begin(), tops.end(), [](const auto& a, const auto& b) {
        if (a->level_ != b->level_) return a->level_ < b->level_;
        return a->frontStamp_ < b->frontStamp_;
    });
    std::vector<std::shared_ptr<NSWindow>> out;
    std::function<void(const std::shared_ptr<NSWindow>&)> place = [&](const std::shared_ptr<NSWindow>& w) {
        // A copy is sorted, because children_ itself keeps the order of adding.
        auto children = w->children_;
        std::stable_sort(children.begin(), children.end(),
                         [](const auto& a, const auto& b) { return a->frontStamp_ < b->frontStamp_; });
        for (auto& c : children)
            if (c->visible_ && c->placement_ == NSWindowOrderingMode::below) place(c);
        out.push_back(w);
        for (auto& c : children)
            if (c->visible_ && c->placement_ != NSWindowOrderingMode::below) place(c);
    };
    for (auto& w : tops) place(w);
    return out;
}

void NSWindow::setFrame(CGRect frame, bool display) {
    frame = CGRectStandardize(frame);
    // The differences are taken while frame_ still holds the old values. From the assignment on,
    // the views, the peer and the observers read the new frame.
    CGPoint delta{frame.origin.x - frame_.origin.x, frame.origin.y - frame_.origin.y};
    bool resized = frame.size.width != frame_.size.width || frame.size.height != frame_.size.height;
    bool moved = delta.x != 0 || delta.y != 0;
    frame_ = frame;
    if (contentView_) contentView_->setFrame({{0, 0}, frame_.size});
    if (titlebarView_) {
        titlebarView_->setFrame(titlebarRect());
        layoutTitlebar(*titlebarView_);
    }
    // The bitmap has the old size. Dropping it makes ensureBacking build one that fits; a mere
    // move keeps it.
    if (resized) backing_.reset();
    invalidateRect({{0, 0}, frame_.size});
    if (peer_ && (moved || resized)) peer_->frameChanged();
    // Children keep their place relative to the parent: a move from (100, 100) to (130, 90) shifts
    // each by (30, -10). This happens before the move notice, so its observers find the children
    // already moved.
    if (moved) moveChildren(delta);
    if (resized) postWindowNotice(NSWindowDidResizeNotification);
    if (moved) postWindowNotice(NSWindowDidMoveNotification);
    if (display) displayIfNeeded();
}

void NSWindow::setFrameOrigin(CGPoint origin) { setFrame({origin, frame_.size}, false); }

void NSWindow::setContentSize(CGSize size) { setFrame({frame_.origin, size}, false); }

void NSWindow::setFrameFromWindowSystem(CGRect frame) {
    frame = CGRectStandardize(frame);
    // Drops an echo, such as the window's own change reported back to it.
    if (CGRectEqualToRect(frame, frame_)) return;
    auto self = this->self<NSWindow>();
    // The peer already shows this geometry; only the content follows.
    auto peer = std::move(peer_);
    // With peer_ empty during the call, setFrame does not send frameChanged back to the window
    // system the frame came from.
    setFrame(frame, false);
    peer_ = std::move(peer);
}

void NSWindow::moveChildren(CGPoint delta) {
    // Walks a copy, since observers of a child's move notice may add or remove children.
    // Grandchildren follow through the child's own setFrame.
    for (auto& child : std::vector(children_))
        child->setFrameOrigin({child->frame_.origin.x + delta.x, child->frame_.origin.y + delta.y});
}

// The delegate hears of a change before the notification centre's observers do. Four names have a
// delegate call here; the others, such as those for full screen, go to the centre alone.
void NSWindow::postWindowNotice(const NSNotificationName& name) {
    auto self = this->self<NSWindow>();
    auto note = NSNotification::create(name, Any(self));
    if (auto delegate = delegate_.lock()) {
        if (name == NSWindowDidResizeNotification)
            delegate->windowDidResize(note);
        else if (name == NSWindowDidMoveNotification)
            delegate->windowDidMove(note);
        else if (name == NSWindowDidBecomeKeyNotification)
            delegate->windowDidBecomeKey(note);
        else if (name == NSWindowDidResignKeyNotification)
            delegate->windowDidResignKey(note);
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(name, Any(self));
}

// The call does not say what changed, so a setter must store its new value before it gets here.
void NSWindow::attributesChanged() {
    if (peer_) peer_->attributesChanged();
}

void NSWindow::setStyleMask(NSWindowStyleMask style) {
    if (style == style_) return;
    style_ = style;
    updateTitlebar();
    attributesChanged();
}

void NSWindow::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    // A title area made later reads title_ itself, so there is nothing to update before it exists.
    if (titlebarView_) updateTitlebar();
    attributesChanged();
}

void NSWindow::setLevel(NSWindowLevel level) {
    if (level == level_) return;
    level_ = level;
    attributesChanged();
}

void NSWindow::setOpaque(bool opaque) {
    if (opaque == opaque_) return;
    opaque_ = opaque;
    attributesChanged();
}

// The system's window colour stands in until one is set; setting null goes back to it.
std::shared_ptr<NSColor> NSWindow::backgroundColor() const {
    return backgroundColor_ ? backgroundColor_ : NSColor::windowBackgroundColor();
}

void NSWindow::setBackgroundColor(std::shared_ptr<NSColor> color) {
    backgroundColor_ = std::move(color);
    attributesChanged();
    // No view is redrawn: the bitmap holds only what the views drew over clear pixels, so the peer
    // is just given the whole window again.
    if (peer_) peer_->flush({{0, 0}, frame_.size});
}

void NSWindow::setHasShadow(bool on) {
    if (on == hasShadow_) return;
    hasShadow_ = on;
    attributesChanged();
}

void NSWindow::setMinSize(CGSize size) {
    minSize_ = size;
    attributesChanged();
}

void NSWindow::setTitlebarAppearsTransparent(bool on) {
    if (on == titlebarTransparent_) return;
    titlebarTransparent_ = on;
    attributesChanged();
}

void NSWindow::setTitleVisibility(NSWindowTitleVisibility visibility) {
    if (visibility == titleVisibility_) return;
    titleVisibility_ = visibility;
    if (titlebarView_) updateTitlebar();
    attributesChanged();
}

std::shared_ptr<NSButton> NSWindow::standardWindowButton(NSWindowButton button) const {
    // Builds the title area on demand, so the buttons can be had before the window is first shown.
    // Without the style for it updateTitlebar makes none, and the result is null.
    if (!titlebarView_) const_cast<NSWindow*>(this)->updateTitlebar();
    auto i = static_cast<std::size_t>(button);
    return titlebarView_ && i < 3 ? titleButtons_[i] : nullptr;
}

std::shared_ptr<NSScreen> NSWindow::screen() const {
    std::shared_ptr<NSScreen> best;
    CGFloat bestArea = 0;
    for (auto& s : NSScreen::screens()) {
        CGRect r = CGRectIntersection(s->frame(), frame_);
        if (CGRectIsNull(r)) continue;
        CGFloat area = r.size.width * r.size.height;
        // The largest overlap wins: a 100 by 100 window with 60 of its width on one screen and 40
        // on the next scores 6000 against 4000. The second condition serves a frame without area,
        // which goes to the first screen that holds its origin.
        if (area > bestArea || (!best && area >= 0 && CGRectContainsPoint(s->frame(), frame_.origin))) {
            best = s;
            bestArea = area;
        }
    }
    return best;
}

void NSWindow::center() {
    auto s = screen();
    if (!s) s = NSScreen::mainScreen();
    if (!s) return;
    CGRect v = s->visibleFrame();
    CGFloat x = v.origin.x + std::floor((v.size.width - frame_.size.width) / 2);
    CGFloat freeHeight = v.size.height - frame_.size.height;
    // Two thirds of the free height go below the window, so it sits above the middle: a window 600
    // high in a visible height of 900 starts 200 up and has 100 above it.
    CGFloat y = v.origin.y + std::floor(freeHeight * 2 / 3);
    setFrameOrigin({x, y});
}

// 0 stands for a window that has no peer.
long NSWindow::windowNumber() const { return peer_ ? peer_->number() : 0; }

void NSWindow::addChildWindow(const std::shared_ptr<NSWindow>& child, NSWindowOrderingMode place) {
    if (!child || child.get() == this || place == NSWindowOrderingMode::out) return;
    for (auto p = parentWindow(); p; p = p->parentWindow())
        if (p == child) return;  // a cycle would order windows forever
    // A window has one parent at a time, so it leaves the old one before joining.
    if (auto old = child->parentWindow()) old->removeChildWindow(child);
    child->parent_ = owner();
    // Called for its effect: the child's views that still wait for an owner get their window now.
    child->owner();
    child->placement_ = place;
    children_.push_back(child);
    child->attributesChanged();
    // A hidden parent shows the child later, when its own orderFront goes through children_.
    if (visible_) {
        child->orderFront();
    }
}

void NSWindow::beginSheet(const std::shared_ptr<NSWindow>& sheet, std::function<void(NSModalResponse)> completion) {
    // One sheet at a time: a request made while another sheet is up is ignored, and its completion
    // is not kept.
    if (!sheet || sheet_ || sheet.get() == this) return;
    sheet_ = sheet;
    sheetCompletion_ = std::move(completion);
    CGRect f = sheet->frame();
    // Centred across the parent with the top edges level: a 400 by 200 sheet on an 800 by 600
    // window at (100, 100) goes to (300, 500). Being a child window, it then follows when the
    // parent moves.
    sheet->setFrameOrigin({frame_.origin.x + std::floor((frame_.size.width - f.size.width) / 2),
                           frame_.origin.y + frame_.size.height - f.size.height});
    addChildWindow(sheet, NSWindowOrderingMode::above);
    sheet->makeKeyAndOrderFront();
}

void NSWindow::endSheet(const std::shared_ptr<NSWindow>& sheet, NSModalResponse code) {
    if (!sheet || sheet != sheet_) return;
    auto self = this->self<NSWindow>();
    // Taken out, and sheet_ cleared, before the completion runs, so that the completion can begin
    // another sheet on this window.
    auto completion = std::move(sheetCompletion_);
    // A moved-from std::function may still hold something, so it is emptied by hand.
    sheetCompletion_ = nullptr;
    sheet_.reset();
    sheet->orderOut();
    removeChildWindow(sheet);
    if (completion) completion(code);
}

void NSWindow::removeChildWindow(const std::shared_ptr<NSWindow>& child) {
    if (!child || child->parentWindow().get() != this) return;
    // The list may hold the last reference to the child; this one keeps it alive until it has been
    // detached.
    auto keep = child;
    std::erase(children_, child);
    child->parent_.reset();
    child->attributesChanged();
}

void NSWindow::setBackingScaleFactor(CGFloat scale) {
    // Written as a negation so that NaN is turned away too, which a test for scale <= 0 would let
    // through.
    if (!(scale > 0) || scale == scale_) return;
    scale_ = scale;
    // The bitmap is counted in pixels and must be made anew, while the frame, in points, stays the
    // same.
    backing_.reset();
    invalidateRect({{0, 0}, frame_.size});
}

void NSWindow::setContentView(std::shared_ptr<NSView> view) {
    if (view == contentView_) return;
    auto self = owner();
    if (contentView_) {
        // Moved out first, so that callbacks run by setWindow already find the window without the
        // old view.
        auto old = std::move(contentView_);
        old->setWindow(nullptr);
    }
    contentView_ = std::move(view);
    if (contentView_) {
        // A content view has no superview, so one taken from another tree leaves it first.
        contentView_->removeFromSuperview();
        contentView_->setFrame({{0, 0}, frame_.size});
        if (self) {
            // Read before the view joins, while the window's appearance does not reach it yet, so
            // that the view can be told what it had until now.
            auto before = contentView_->effectiveAppearance();
            contentView_->setWindow(self);
            contentView_->effectiveAppearanceMayHaveChanged(before);
        } else {
            viewsAwaitOwner_ = true;
        }
    }
    // The constructor makes no title area, so the first content view brings it along.
    if (hasOwnTitlebar(style_) && !titlebarView_) updateTitlebar();
    invalidateRect({{0, 0}, frame_.size});
}

// Gives the shared pointer to this window, or null while no shared_ptr owns it, as during
// construction. The first call that finds an owner also hands the window to a waiting content view
// and title area, which is why some callers ignore the result.
std::shared_ptr<NSWindow> NSWindow::owner() {
    auto self = weak_from_this().lock() ? this->self<NSWindow>() : nullptr;
    if (self && viewsAwaitOwner_) {
        // Cleared first, because invalidateRect below leads back here through scheduleUpdate and
        // would otherwise repeat the whole block.
        viewsAwaitOwner_ = false;
        if (contentView_ && contentView_->window() != self) {
            auto before = contentView_->effectiveAppearance();
            contentView_->setWindow(self);
            contentView_->effectiveAppearanceMayHaveChanged(before);
        }
        if (titlebarView_ && titlebarView_->window() != self) titlebarView_->setWindow(self);
        invalidateRect({{0, 0}, frame_.size});
    }
    return self;
}

// The window itself stands in when no responder is set, so sendEvent can call the result without a
// null check. A shared_ptr must own the window by then, or shared_from_this throws.
std::shared_ptr<NSResponder> NSWindow::firstResponder() const {
    if (auto r = firstResponder_.lock()) return r;
    return std::const_pointer_cast<NSWindow>(std::static_pointer_cast<const NSWindow>(shared_from_this()));
}

bool NSWindow::makeFirstResponder(const std::shared_ptr<NSResponder>& responder) {
    auto current = firstResponder_.lock();
    if (current == responder) return true;
    // A responder may refuse to give up the focus, and then nothing changes.
    if (current && !current->resignFirstResponder()) return false;
    // Given up before the new one is asked: if that one declines, the result is false and the
    // window itself is the first responder.
    firstResponder_.reset();
    if (!responder || responder.get() == this) return true;
    if (!responder->acceptsFirstResponder() || !responder->becomeFirstResponder()) return false;
    firstResponder_ = responder;
    return true;
}

void NSWindow::setAppearance(std::shared_ptr<NSAppearance> appearance) {
    // Read before the change, so the content view can be told what applied until now.
    auto before = effectiveAppearance();
    appearance_ = std::move(appearance);
    if (contentView_) contentView_->effectiveAppearanceMayHaveChanged(before);
}

std::shared_ptr<NSAppearance> NSWindow::effectiveAppearance() const {
    return appearance_ ? appearance_ : NSAppearance::currentDrawingAppearance();
}

// --- events

void NSWindow::deliverEvent(std::shared_ptr<NSEvent> event) {
    if (!event) return;
    auto self = owner();  // a handler may close the last owner
    // Set ahead of every handler, so code that asks for the global pointer position or modifiers
    // gets those of this event.
    NSEvent::setMouseLocation(convertPointToScreen(event->locationInWindow()));
    NSEvent::setCurrentModifierFlags(event->modifierFlags());
    // What a tracking loop (an open menu) handles, no monitor sees.
    if (NSEvent::offerToEventTracking(event)) return;
    // A monitor may put another event in place of this one, or return null to stop it here.
    event = NSEvent::runLocalMonitors(std::move(event));
    if (event) sendEvent(event);
}

void NSWindow::sendEvent(const std::shared_ptr<NSEvent>& e) {
    auto self = owner();
    NSToolTipManager::shared().windowWillDispatch(*this, *e);
    switch (e->type()) {
        case NSEventType::keyDown: firstResponder()->keyDown(e); break;
        case NSEventType::keyUp: firstResponder()->keyUp(e); break;
        case NSEventType::flagsChanged: firstResponder()->flagsChanged(e); break;
        case NSEventType::mouseEntered:
        case NSEventType::mouseExited: break;  // the window makes these itself from movement
        default: dispatchMouse(e); break;
    }
}

void NSWindow::dispatchMouse(const std::shared_ptr<NSEvent>& e) {
    using T = NSEventType;
    T type = e->type();
    bool down = type == T::leftMouseDown || type == T::rightMouseDown || type == T::otherMouseDown;
    bool dragged = type == T::leftMouseDragged || type == T::rightMouseDragged || type == T::otherMouseDragged;
    bool up = type == T::leftMouseUp || type == T::rightMouseUp || type == T::otherMouseUp;

    // Comes before the test of ignoresMouseEvents_, so the last pointer position and the tracking
    // areas stay current in a window that ignores the mouse.
    if (type == T::mouseMoved || dragged) trackPointer(e, dragged);
    if (ignoresMouseEvents_ || !contentView_) return;

    std::shared_ptr<NSView> target;
    if (dragged || up) {
        // A drag or release belongs to the view that took the press, wherever the pointer is now.
        // If that view is gone the target is null and only the recognisers get the event.
        target = mouseDownView_.lock();
    } else {
        target = hitTest(e->locationInWindow());
    }
    if (down) {
        mouseDownView_ = target;
        // The focus moves before the press is delivered, so mouseDown already finds the view as
        // first responder, unless the old one refused to resign.
        if (target && type == T::leftMouseDown && target->acceptsFirstResponder()) makeFirstResponder(target);
    }
    if (type == T::leftMouseDown) {
        pressRecognizers_.clear();
        // Gathers the recognisers enabled at the moment of the press, from the hit view up through
        // its superviews. The list stands until the release, so one added during the press takes
        // no part in it.
        for (NSView* v = target.get(); v; v = v->superview().get())
            for (auto& r : v->gestureRecognizers())
                if (r->isEnabled()) pressRecognizers_.push_back(r);
    }
    if (type == T::leftMouseDown || type == T::leftMouseDragged || type == T::leftMouseUp) {
        // A handler may change the list through a nested press or release a recogniser, hence the
        // copy and the lock.
        for (auto& weak : std::vector(pressRecognizers_)) {
            auto r = weak.lock();
            if (!r) continue;
            if (type == T::leftMouseDown)
                r->mouseDown(e);
            else if (type == T::leftMouseDragged)
                r->mouseDragged(e);
            else
                r->mouseUp(e);
        }
        if (type == T::leftMouseUp) pressRecognizers_.clear();
    }
    // The view gets the event as well, after the recognisers; they do not take it away from it.
    if (!target) return;
    switch (type) {
        case T::leftMouseDown: target->mouseDown(e); break;
        case T::leftMouseDragged: target->mouseDragged(e); break;
        case T::leftMouseUp: target->mouseUp(e); break;
        case T::rightMouseDown: target->rightMouseDown(e); break;
        case T::rightMouseDragged: target->rightMouseDragged(e); break;
        case T::rightMouseUp: target->rightMouseUp(e); break;
        case T::otherMouseDown: target->otherMouseDown(e); break;
        case T::otherMouseDragged: target->otherMouseDragged(e); break;
        case T::otherMouseUp: target->otherMouseUp(e); break;
        case T::scrollWheel: target->scrollWheel(e); break;
        case T::mouseMoved: break;  // only tracking areas that ask for movement get it
        default: break;
    }
    // Reset only after the release has been delivered, since the view is found through it.
    if (up) mouseDownView_.reset();
}

void NSWindow::trackPointer(const std::shared_ptr<NSEvent>& e, bool dragging) {
    lastPointer_ = e->locationInWindow();
    pointerKnown_ = true;
    if (!contentView_) return;
    std::vector<std::pair<std::shared_ptr<NSView>, std::shared_ptr<NSTrackingArea>>> areas;
    collectAreas(contentView_, areas);
    if (titlebarView_) collectAreas(titlebarView_, areas);
    // Exits go out before entries, so an owner moving between two of its
    // areas sees the old one end first.
    std::vector<std::pair<std::shared_ptr<NSTrackingArea>, NSEventType>> notices;
    for (auto& [view, area] : areas) {
        // Skipped areas keep their old inside state, so an entry or exit that happened during the
        // drag is reported with the first movement after it.
        if (dragging && !(area->options() & NSTrackingEnabledDuringMouseDrag)) continue;
        CGRect rect = (area->options() & NSTrackingInVisibleRect) ? view->visibleRect() : area->rect();
        // An inactive area or a hidden view counts as outside, wherever the pointer is, so an area
        // that becomes either gets its exit on the next call.
        bool inside = isActive(*area, *this, view) && !view->isHiddenOrHasHiddenAncestor() &&
                      view->mouseInRect(view->convertPointFromView(lastPointer_, nullptr), rect);
        bool was = area->isInside();
        area->setInside(inside);
        auto o = area->options();
        // Parents were collected before their subviews, and putting each exit at the front
        // reverses that: leaving a child and its parent at once ends the child's area first.
        // Entries are appended, so the parent's begins first.
        if (was && !inside && (o & NSTrackingMouseEnteredAndExited))
            notices.insert(notices.begin(), {area, NSEventType::mouseExited});
        else if (!was && inside && (o & NSTrackingMouseEnteredAndExited))
            notices.emplace_back(area, NSEventType::mouseEntered);
        else if (was && inside && (o & NSTrackingMouseMoved) && e->type() != NSEventType::mouseEntered)
            notices.emplace_back(area, NSEventType::mouseMoved);
    }
    // Owners are called only now, with every state stored, so a handler may change the view tree
    // without disturbing the walk above.
    for (auto& [area, type] : notices) {
        auto owner = area->owner();
        if (!owner) continue;
        auto event = e->copyForTrackingArea(type, area);
        if (type == NSEventType::mouseEntered)
            owner->mouseEntered(event);
        else if (type == NSEventType::mouseExited)
            owner->mouseExited(event);
        else
            owner->mouseMoved(event);
    }
}

void NSWindow::updateTrackingAreasForPointer() {
    if (!pointerKnown_) return;
    // Judges the areas again for a pointer that did not move. The mouseEntered type keeps
    // trackPointer from reporting movement to areas the pointer was already in.
    trackPointer(NSEvent::mouseEvent(NSEventType::mouseEntered, lastPointer_, NSEvent::currentModifierFlags(), 0,
                                     self<NSWindow>()),
                 false);
}

// --- display

void NSWindow::invalidateRect(CGRect rect) {
    // Cut to the window, so a rectangle wholly outside it queues no pass.
    rect = CGRectIntersection(CGRectStandardize(rect), {{0, 0}, frame_.size});
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return;
    // One rectangle stands for everything marked: (0, 0, 10, 10) and (90, 90, 10, 10) together
    // become (0, 0, 100, 100).
    dirty_ = CGRectUnion(dirty_, rect);
    scheduleUpdate();
}

void NSWindow::scheduleUpdate() {
    // Layout running inside a pass is drawn by that same pass; a window
    // still being made waits for its owner, and the first pass after it has
    // one draws what is dirty by then.
    std::weak_ptr<NSWindow> weak = owner();
    // With scheduled_ set, later marks join the pass already queued instead of queuing another.
    if (scheduled_ || inLayout_ || weak.expired()) return;
    scheduled_ = true;
    // The queued task holds the window weakly, so a pending pass does not keep it alive.
    DispatchQueue::main()->async([weak] {
        if (auto window = weak.lock()) window->displayIfNeeded();
    });
}

void NSWindow::ensureBacking() {
    if (backing_) return;
    // Rounded up so that the last partial pixel has room: 100.5 points at scale 1.5 are 150.75
    // pixels and take 151.
    double w = std::ceil(frame_.size.width * scale_), h = std::ceil(frame_.size.height * scale_);
    // A negated range, so NaN fails as well. Out of range there is no bitmap, and displayIfNeeded
    // stops after layout.
    if (!(w >= 1 && w <= 32767 && h >= 1 && h <= 32767)) return;
    backing_ = CGBitmapContextCreate(nullptr, static_cast<std::size_t>(w), static_cast<std::size_t>(h), 8, 0,
                                     CGColorSpaceCreateDeviceRGB(), kCGImageAlphaPremultipliedFirst);
    // Lets the views draw in points whatever the scale is.
    if (backing_) backing_->scaleBy(scale_, scale_);
    // A new bitmap is blank, so the whole window is drawn, however little was marked.
    dirty_ = {{0, 0}, frame_.size};
}

void NSWindow::displayIfNeeded() {
    // Cleared at the start, so that what drawing marks can queue the next pass.
    scheduled_ = false;
    if (!contentView_) return;
    auto self = owner();
    inLayout_ = true;
    // Layout goes before dirty_ is read, because what it marks belongs to this pass.
    contentView_->layoutSubtreeIfNeeded();
    inLayout_ = false;
    ensureBacking();
    if (!backing_ || CGRectIsNull(dirty_)) return;
    // Grown outwards to whole points: (10.2, 5.5, 3, 3) becomes (10, 5, 4, 4).
    CGRect dirty = CGRectIntegral(dirty_);
    // Emptied before drawing; done afterwards, it would wipe out the marks that drawing makes.
    dirty_ = CGRectNull;
    backing_->saveGState();
    backing_->clip(dirty);
    // Translucent content would otherwise build up over the pixels of earlier passes.
    backing_->clear(dirty);
    contentView_->displayInContext(*backing_, dirty);
    // Drawn last, so that it lies over the content that reaches under it.
    if (titlebarView_) titlebarView_->displayInContext(*backing_, dirty);
    backing_->restoreGState();
    ++displayCount_;
    if (peer_ && visible_) peer_->flush(dirty);
    // What drawing marked again waits for the next turn.
    if (!CGRectIsNull(dirty_)) scheduleUpdate();
}

void NSWindow::display() {
    invalidateRect({{0, 0}, frame_.size});
    displayIfNeeded();
}

// What the last pass drew, without running a new one; null before the first pass and after a
// resize until the next.
CGImageRef NSWindow::snapshot() const { return backing_ ? backing_->makeImage() : nullptr; }

// --- ordering and controllers

void NSWindow::setContentViewController(std::shared_ptr<NSViewController> controller) {
    if (controller == contentViewController_) return;
    // Held to the end of the call, so the old controller outlives the removal of its view.
    auto old = std::move(contentViewController_);
    contentViewController_ = std::move(controller);
    // Setting null lets the controller go but leaves the content view in place.
    if (!contentViewController_) return;
    auto& view = contentViewController_->view();
    // The window takes the controller's size: its preferred one, else its
    // view's.
    CGSize size = contentViewController_->preferredContentSize();
    // One side of zero or less rules out the whole preferred size: 300 by 0 takes the view's size.
    if (size.width <= 0 || size.height <= 0) size = view->frame().size;
    frame_.size = size;
    backing_.reset();
    setContentView(view);
}

void NSWindow::noteFront() {
    // The parent is stamped before its visible children, which follow in the order they were
    // added, so the group comes forward together.
    frontStamp_ = nextFrontStamp();
    for (auto& child : children_)
        if (child->visible_) child->noteFront();
}

void NSWindow::orderFront() {
    auto self = owner();
    if (hasOwnTitlebar(style_) && !titlebarView_) updateTitlebar();
    noteFront();
    if (!peer_) {
        // The peer is made on showing, not with the window. If make returns null the window goes
        // on without one, and the next orderFront tries again.
        peer_ = NSWindowPeer::make(*this);
        // On a display the window system says which window has the keyboard.
        if (peer_) key_ = false;
    }
    // A window already on screen is only raised: its controller gets no further appear calls.
    if (visible_) {
        if (peer_) peer_->orderIn();
        return;
    }
    // Kept in a local so that both appear calls reach the same controller even if the first one
    // replaces it.
    auto controller = contentViewController_;
    if (controller) controller->viewWillAppear();
    // Set before drawing, because displayIfNeeded flushes only a visible window.
    visible_ = true;
    invalidateRect({{0, 0}, frame_.size});
    if (peer_) {
        // Shown with its first pass already drawn, not blank.
        displayIfNeeded();
        peer_->orderIn();
    }
    for (auto& child : std::vector(children_)) child->orderFront();
    if (controller) controller->viewDidAppear();
}

bool NSWindow::canBecomeKeyWindow() const {
    // Windows without a title bar stay out of the keyboard's way, as on the
    // platform.
    return (style_ & NSWindowStyleMaskTitled) != 0 || (style_ & NSWindowStyleMaskResizable) != 0;
}

bool NSWindow::canBecomeMainWindow() const { return canBecomeKeyWindow(); }

void NSWindow::makeKeyAndOrderFront() {
    orderFront();
    // A window that cannot become key has still been ordered front by now.
    if (!canBecomeKeyWindow()) return;
    if (peer_) peer_->makeKey();
    // Recorded here without waiting for the window system; a later report of the same state ends
    // at the first test in setKeyWindow.
    setKeyWindow(true);
}

void NSWindow::setKeyWindow(bool key) {
    if (key == key_) return;
    key_ = key;
    if (titlebarView_) titlebarView_->setNeedsDisplay(true);
    for (auto& b : titleButtons_)
        if (b) b->setNeedsDisplay(true);
    // The former key window resigns and posts that before this one posts that it became key. The
    // nested call passes false, so it does not come back into this branch.
    if (key) {
        // One key window at a time.
        for (auto& other : allWindows())
            if (other.get() != this && other->key_) other->setKeyWindow(false);
    }
    postWindowNotice(key ? NSWindowDidBecomeKeyNotification : NSWindowDidResignKeyNotification);
}

void NSWindow::orderOut() {
    if (!visible_) return;
    auto self = this->self<NSWindow>();
    auto controller = contentViewController_;
    if (controller) controller->viewWillDisappear();
    // Cleared before the children and observers run, so a nested orderOut returns at once.
    visible_ = false;
    for (auto& child : std::vector(children_)) child->orderOut();
    if (peer_) peer_->orderOut();
    // The window gives up the key state without choosing a successor.
    if (key_) setKeyWindow(false);
    NSToolTipManager::shared().windowDidOrderOut(*this);
    if (controller) controller->viewDidDisappear();
}

void NSWindow::performClose() {
    auto self = this->self<NSWindow>();
    // The delegate may refuse here; close() does not ask it.
    if (auto delegate = delegate_.lock())
        if (!delegate->windowShouldClose(self)) return;
    close();
}

void NSWindow::close() {
    // Whoever the delegate releases from its callback (its own controller,
    // this window) stays alive until the close is over.
    auto self = this->self<NSWindow>();
    auto delegate = delegate_.lock();
    auto controller = windowController_.lock();
    if (delegate)
        delegate->windowWillClose(NSNotification::create(NSWindowWillCloseNotification, Any(self)));
    NSNotificationCenter::defaultCenter()->postNotificationName(NSWindowWillCloseNotification, Any(self));
    // Comes after the notices, so their observers still find the window as it was. Closing only
    // hides it: the object and its peer last until the last owner lets go, and it can be shown
    // again.
    orderOut();
}
