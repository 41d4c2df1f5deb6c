/*
 * Implements the view tree: geometry and coordinate conversion, adding and removing subviews,
 * layout, drawing through cairo, and the inheritance of window and appearance. A change records a
 * dirty rectangle and reports it to the window in window coordinates; layoutSubtreeIfNeeded and
 * displayInContext later walk from a view down to its subviews. A parent owns its subviews through
 * shared pointers while superview_ is a plain pointer back, so insertion, removal and destruction
 * must keep both sides in step.
 */
#include "AppKit/NSView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "AppKit/NSControl.h"
#include "AppKit/NSToolTipManager.h"
#include "AppKit/NSViewController.h"
#include "AppKit/NSWindow.h"
#include "CoreImage/CIFilter.h"

namespace {

// The platform's rule for a point in a rectangle: the edge at the view's
// top belongs to it, the edge at its bottom does not.
bool pointInRect(CGPoint p, CGRect r, bool flipped) {
    // Standardising first makes negative sizes positive. Leaving out one edge means two touching
    // views never both claim a point: for y from 0 to 10, the unflipped test takes 10 and refuses
    // 0, the flipped one takes 0 and refuses 10.
    r = CGRectStandardize(r);
    if (!(p.x >= r.origin.x && p.x < r.origin.x + r.size.width)) return false;
    if (flipped) return p.y >= r.origin.y && p.y < r.origin.y + r.size.height;
    return p.y > r.origin.y && p.y <= r.origin.y + r.size.height;
}

// The corners may come in either order, since a flip during conversion can swap top and bottom.
// (0, 40) and (10, 15) give a height of -25, which standardises to origin (0, 15) and size 10 by
// 25.
CGRect rectFromCorners(CGPoint a, CGPoint b) {
    return CGRectStandardize({a, {b.x - a.x, b.y - a.y}});
}

}  // namespace

std::shared_ptr<NSView> NSView::create(CGRect frame) { return std::make_shared<NSView>(frame); }

NSView::NSView(CGRect frame) : frame_(frame) {}

NSView::~NSView() {
    // A subview may outlive its parent when someone else holds it, and its plain parent pointer
    // would then dangle.
    for (auto& sub : subviews_) {
        sub->superview_ = nullptr;
    }
}

// --- geometry

void NSView::setFrame(CGRect frame) {
    CGRect old = frame_;
    if (old == frame) return;
    frame_ = frame;
    syncLayerGeometry();
    // A pure move leaves the view's own content and layout as they were. When the size changes,
    // the subviews are given the old size, because frame_ already holds the new one and they work
    // from the difference.
    if (!(old.size == frame.size)) {
        if (autoresizesSubviews_) resizeSubviewsWithOldSize(old.size);
        setNeedsLayout(true);
        setNeedsDisplay(true);
    }
    // The union covers both the area left behind and the area now taken. A view without a
    // superview has its frame in window coordinates, so the window takes it directly.
    if (auto s = superview())
        s->setNeedsDisplayInRect(CGRectUnion(old, frame));
    else if (auto w = window())
        w->invalidateRect(CGRectUnion(old, frame));
    updateTrackingAreas();
    if (postsFrameChanged_)
        NSNotificationCenter::defaultCenter()->postNotification(
            NSNotification::create(NSViewFrameDidChangeNotification, self()));
}

void NSView::setBoundsOrigin(CGPoint origin) {
    if (origin == boundsOrigin_) return;
    boundsOrigin_ = origin;
    setNeedsDisplay(true);
    // Shifting the bounds origin moves the visible part of the view even though the frame stays
    // put.
    updateTrackingAreas();
    if (postsBoundsChanged_)
        NSNotificationCenter::defaultCenter()->postNotification(
            NSNotification::create(NSViewBoundsDidChangeNotification, self()));
}

// The y axis is turned over only when the view and its superview differ in orientation; no
// superview counts as unflipped. For a frame at (10, 20) sized 100 by 50, unflipped in a flipped
// parent, the point (0, 5) becomes y = 50 - 5 = 45 and ends at (10, 65).
CGPoint NSView::toSuperview(CGPoint p) const {
    const NSView* s = superview_;
    CGFloat x = p.x - boundsOrigin_.x, y = p.y - boundsOrigin_.y;
    if (isFlipped() != (s && s->isFlipped())) y = frame_.size.height - y;
    return {x + frame_.origin.x, y + frame_.origin.y};
}

// The exact inverse of toSuperview, with the steps undone in reverse: (10, 65) in the same example
// loses the frame origin to give (0, 45), then flips back to (0, 5). Change the two together.
CGPoint NSView::fromSuperview(CGPoint p) const {
    const NSView* s = superview_;
    CGFloat x = p.x - frame_.origin.x, y = p.y - frame_.origin.y;
    if (isFlipped() != (s && s->isFlipped())) y = frame_.size.height - y;
    return {x + boundsOrigin_.x, y + boundsOrigin_.y};
}

CGPoint NSView::toWindow(CGPoint p) const {
    for (const NSView* v = this; v; v = v->superview_) p = v->toSuperview(p);
    return p;
}

CGPoint NSView::fromWindow(CGPoint p) const {
    // Conversion has to start at the root, but the links only lead upwards, so the path is
    // collected first and then walked backwards.
    std::vector<const NSView*> chain;
    for (const NSView* v = this; v; v = v->superview_) chain.push_back(v);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->fromSuperview(p);
    return p;
}

// A null view stands for window coordinates, here and in the other convert methods.
CGPoint NSView::convertPointFromView(CGPoint point, const std::shared_ptr<NSView>& view) const {
    return fromWindow(view ? view->toWindow(point) : point);
}

CGPoint NSView::convertPointToView(CGPoint point, const std::shared_ptr<NSView>& view) const {
    CGPoint w = toWindow(point);
    return view ? view->fromWindow(w) : w;
}

CGRect NSView::convertRectFromView(CGRect rect, const std::shared_ptr<NSView>& view) const {
    // Converting two opposite corners is enough, because the steps between views only shift or
    // flip.
    rect = CGRectStandardize(rect);
    return rectFromCorners(convertPointFromView(rect.origin, view),
                           convertPointFromView({CGRectGetMaxX(rect), CGRectGetMaxY(rect)}, view));
}

CGRect NSView::convertRectToView(CGRect rect, const std::shared_ptr<NSView>& view) const {
    rect = CGRectStandardize(rect);
    return rectFromCorners(convertPointToView(rect.origin, view),
                           convertPointToView({CGRectGetMaxX(rect), CGRectGetMaxY(rect)}, view));
}

bool NSView::mouseInRect(CGPoint point, CGRect rect) const { return pointInRect(point, rect, isFlipped()); }

CGRect NSView::visibleRect() const {
    if (isHiddenOrHasHiddenAncestor()) return CGRectZero;
    CGRect visible = bounds();
    // Each ancestor's bounds cut the rectangle, whether or not that ancestor clips its drawing.
    // All of it is done in this view's coordinates, and an empty overlap comes back as zero rather
    // than as the null rectangle.
    for (auto v = superview(); v; v = v->superview()) {
        visible = CGRectIntersection(visible, convertRectFromView(v->bounds(), v));
        if (CGRectIsNull(visible)) return CGRectZero;
    }
    return visible;
}

// --- tree

void NSView::addSubview(const std::shared_ptr<NSView>& view) {
    // insertSubview takes an existing child out before putting it back, so the last slot is then
    // one lower: re-adding A to A, B, C uses index 2 and gives B, C, A.
    if (view) insertSubview(view, subviews_.size() - (view->superview_ == this ? 1 : 0));
}

void NSView::addSubviewPositioned(const std::shared_ptr<NSView>& view, NSWindowOrderingMode place,
                                  const std::shared_ptr<NSView>& relativeTo) {
    if (!view || place == NSWindowOrderingMode::out) return;
    // The view must leave the list before the search, or the index would count it. Moving A above
    // B in A, B, C now finds B at 0 and inserts at 1, giving B, A, C. superview_ stays set, so
    // insertSubview still sees a reordering.
    if (view->superview_ == this) detach(view.get());
    auto it = std::find(subviews_.begin(), subviews_.end(), relativeTo);
    std::size_t index;
    // A null or unknown relativeTo means above or below all the subviews.
    if (it == subviews_.end())
        index = place == NSWindowOrderingMode::above ? subviews_.size() : 0;
    else
        index = static_cast<std::size_t>(it - subviews_.begin()) + (place == NSWindowOrderingMode::above ? 1 : 0);
    insertSubview(view, index);
}

void NSView::setSubviews(const std::vector<std::shared_ptr<NSView>>& views) {
    // The copy is needed because removeFromSuperview edits subviews_. Adding every view in turn
    // afterwards moves the kept ones to the end too, so the final order follows `views`.
    for (auto& old : std::vector(subviews_))
        if (std::find(views.begin(), views.end(), old) == views.end()) old->removeFromSuperview();
    for (auto& v : views) addSubview(v);
}

void NSView::insertSubview(const std::shared_ptr<NSView>& view, std::size_t index) {
    // `this` may be under construction (a view building its subviews in its
    // constructor), so the tree uses plain parent pointers.
    auto self = this->self<NSView>();
    // Putting a view into itself or into one of its descendants would close a loop, and the walks
    // up superview_ would never end.
    if (view.get() == this || isDescendantOf(view)) return;
    if (view->superview_ == this) {
        // Reordering only: no move notices.
        detach(view.get());
        subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), view);
        setNeedsDisplayInRect(view->frame());
        return;
    }
    view->removeFromSuperview();
    // Read after the old parent is gone and before the new one is set, so the comparison at the
    // end covers this insertion alone; the removal has made its own.
    auto before = view->effectiveAppearance();
    view->viewWillMoveToSuperview(self);
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(std::min(index, subviews_.size())), view);
    view->superview_ = this;
    // The parent link is set before the window, so the window callbacks already find the view in
    // its new place.
    view->setWindow(window());
    view->viewDidMoveToSuperview();
    didAddSubview(view);
    view->effectiveAppearanceMayHaveChanged(before);
    setNeedsDisplayInRect(view->frame());
}

void NSView::detach(const NSView* view) {
    // Only the list changes here; the caller decides what becomes of superview_.
    std::erase_if(subviews_, [view](const auto& v) { return v.get() == view; });
}

void NSView::removeFromSuperview() {
    NSView* s = superview_;
    if (!s) return;
    auto self = this->self<NSView>();  // the superview may hold the last reference
    auto before = effectiveAppearance();
    s->willRemoveSubview(self);
    viewWillMoveToSuperview(nullptr);
    s->detach(this);
    // The links are cut before the last notices, so effectiveAppearance below no longer looks
    // through the old parent.
    superview_ = nullptr;
    setWindow(nullptr);
    viewDidMoveToSuperview();
    effectiveAppearanceMayHaveChanged(before);
    s->setNeedsDisplayInRect(frame_);
}

bool NSView::isDescendantOf(const std::shared_ptr<NSView>& view) const {
    if (!view) return false;
    // The walk starts at the view itself, so a view counts as its own descendant. The first
    // responder checks in setWindow and setHidden depend on this.
    for (const NSView* v = this; v; v = v->superview_)
        if (v == view.get()) return true;
    return false;
}

void NSView::setWindow(const std::shared_ptr<NSWindow>& window) {
    auto old = this->window();
    if (old == window) return;
    viewWillMoveToWindow(window);
    // The old window must not keep a first responder from this subtree, and the tracking areas
    // return to their starting state because the pointer's position in the old window means
    // nothing in the next.
    if (old) {
        auto first = std::dynamic_pointer_cast<NSView>(old->firstResponder());
        if (first && first->isDescendantOf(self<NSView>())) old->makeFirstResponder(nullptr);
        for (auto& area : trackingAreas_) area->setInside((area->options() & NSTrackingAssumeInside) != 0);
    }
    window_ = window;
    // From here on the layer's changes reach the window through the view.
    ensureLayerDelegate();
    // Walks a copy because the move callbacks may add or remove subviews. Parents get their window
    // before their children.
    for (auto& sub : std::vector(subviews_)) sub->setWindow(window);
    viewDidMoveToWindow();
    updateTrackingAreas();
    if (window) {
        setNeedsDisplay(true);
        // A layout request made without a window had nowhere to go, so it is passed on now.
        if (needsLayout_) window->scheduleUpdate();
    }
}

std::shared_ptr<NSView> NSView::viewWithTag(long tag) {
    if (tag_ == tag) return self<NSView>();
    for (auto& sub : subviews_)
        if (auto found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

void NSView::setHidden(bool hidden) {
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    if (hidden) {
        // A hidden view, or one inside it, must not go on receiving keys as first responder.
        if (auto w = window()) {
            auto first = std::dynamic_pointer_cast<NSView>(w->firstResponder());
            if (first && first->isDescendantOf(self<NSView>())) w->makeFirstResponder(nullptr);
        }
    }
    notifyHiddenChange(hidden);
    if (auto s = superview())
        s->setNeedsDisplayInRect(frame_);
    else if (auto w = window())
        w->invalidateRect(frame_);
}

void NSView::notifyHiddenChange(bool hidden) {
    hidden ? viewDidHide() : viewDidUnhide();
    // A subview hidden in its own right stays invisible either way, so it and its whole branch get
    // no notice.
    for (auto& sub : std::vector(subviews_))
        if (!sub->hidden_) sub->notifyHiddenChange(hidden);
}

bool NSView::isHiddenOrHasHiddenAncestor() const {
    for (const NSView* v = this; v; v = v->superview_)
        if (v->hidden_) return true;
    return false;
}

void NSView::setAlphaValue(CGFloat alpha) {
    if (alpha_ == alpha) return;
    alpha_ = alpha;
    setNeedsDisplay(true);
}

void NSView::resizeSubviewsWithOldSize(CGSize oldSize) {
    for (auto& sub : std::vector(subviews_)) sub->resizeWithOldSuperviewSize(oldSize);
}

void NSView::resizeWithOldSuperviewSize(CGSize oldSize) {
    const NSView* s = superview_;
    if (!s || autoresizingMask_ == NSViewNotSizable) return;
    CGSize now = s->frame().size;
    // The change is shared equally by the flexible parts of each axis.
    auto share = [](CGFloat delta, CGFloat& origin, CGFloat& size, bool minFlex, bool sizeFlex, bool maxFlex) {
        // With a parent growing from 200 to 230, a flexible left margin and width get 15 each;
        // with the right margin flexible as well, each part gets 10. The right margin's share
        // needs no assignment, since it is what remains. Sizes stop at 0 when the parent shrinks.
        int parts = int(minFlex) + int(sizeFlex) + int(maxFlex);
        if (parts == 0 || delta == 0) return;
        CGFloat each = delta / parts;
        if (minFlex) origin += each;
        if (sizeFlex) size = std::max<CGFloat>(0, size + each);
    };
    CGRect f = frame_;
    auto m = autoresizingMask_;
    share(now.width - oldSize.width, f.origin.x, f.size.width, m & NSViewMinXMargin, m & NSViewWidthSizable,
          m & NSViewMaxXMargin);
    share(now.height - oldSize.height, f.origin.y, f.size.height, m & NSViewMinYMargin, m & NSViewHeightSizable,
          m & NSViewMaxYMargin);
    setFrame(f);
}

void NSView::setViewController(const std::shared_ptr<NSViewController>& controller) { viewController_ = controller; }

std::shared_ptr<NSView> NSView::superview() const { return superview_ ? superview_->self<NSView>() : nullptr; }

std::shared_ptr<NSResponder> NSView::nextResponder() const {
    // The chain runs from the view to its controller if it has one, else to the superview, then
    // from a window's content view to the window, and otherwise to the responder set on
    // NSResponder.
    if (auto controller = viewController_.lock()) return controller;
    return responderAfterController();
}

std::shared_ptr<NSResponder> NSView::responderAfterController() const {
    if (superview_) return superview_->self<NSView>();
    if (auto w = window(); w && w->contentView().get() == this) return w;
    return NSResponder::nextResponder();
}

// --- events

std::shared_ptr<NSView> NSView::hitTest(CGPoint point) {
    if (hidden_) return nullptr;
    auto s = superview();
    // `point` and frame_ are both in the superview's coordinates, so the superview's orientation
    // decides which edge counts. Subviews reaching outside this frame are not hit there, as the
    // test comes before them.
    if (!pointInRect(point, frame_, s && s->isFlipped())) return nullptr;
    CGPoint local = fromSuperview(point);
    // Later subviews are drawn over earlier ones, so the search runs from the back of the list to
    // find the topmost first.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (auto hit = (*it)->hitTest(local)) return hit;
    return self<NSView>();
}

// --- gesture recognisers

void NSView::addGestureRecognizer(const std::shared_ptr<NSGestureRecognizer>& recognizer) {
    if (!recognizer || std::find(recognizers_.begin(), recognizers_.end(), recognizer) != recognizers_.end()) return;
    // A recogniser belongs to one view at a time, so it leaves its old view before joining this
    // one.
    if (auto old = recognizer->view()) old->removeGestureRecognizer(recognizer);
    recognizers_.push_back(recognizer);
    recognizer->setView(self<NSView>());
}

void NSView::removeGestureRecognizer(const std::shared_ptr<NSGestureRecognizer>& recognizer) {
    // The view is cleared only if the recogniser was really in this list; one attached elsewhere
    // keeps its view.
    if (std::erase(recognizers_, recognizer) && recognizer) recognizer->setView(nullptr);
}

// --- tracking areas

void NSView::addTrackingArea(const std::shared_ptr<NSTrackingArea>& area) {
    if (area && std::find(trackingAreas_.begin(), trackingAreas_.end(), area) == trackingAreas_.end())
        trackingAreas_.push_back(area);
}

void NSView::removeTrackingArea(const std::shared_ptr<NSTrackingArea>& area) { std::erase(trackingAreas_, area); }

// --- layer

void NSView::setWantsLayer(bool on) {
    if (wantsLayer_ == on) return;
    wantsLayer_ = on;
    setLayer(on ? makeBackingLayer() : nullptr);
}

void NSView::setLayer(std::shared_ptr<CALayer> layer) {
    // The old layer is cut off first so that its later changes no longer reach this view.
    if (layer_) layer_->setDelegate({});
    layer_ = std::move(layer);
    if (layer_) {
        wantsLayer_ = true;
        // A view's layer hangs from its bottom-left corner, as the
        // platform's view layers do.
        layer_->setAnchorPoint({0, 0});
        ensureLayerDelegate();
        syncLayerGeometry();
        // A mask already set on the layer is kept even when the view itself does not clip.
        layer_->setMasksToBounds(layer_->masksToBounds() || clipsToBounds_);
    }
    setNeedsDisplay(true);
}

void NSView::ensureLayerDelegate() {
    // A view that turns on its layer in its constructor has no shared
    // reference yet; the layer meets its delegate at the latest when drawn.
    if (layer_ && layer_->delegate().expired())
        if (auto self = this->self<NSView>()) layer_->setDelegate(std::static_pointer_cast<CALayerDelegate>(self));
}

std::shared_ptr<CALayer> NSView::makeBackingLayer() { return CALayer::layer(); }

void NSView::setClipsToBounds(bool on) {
    clipsToBounds_ = on;
    if (layer_) layer_->setMasksToBounds(on);
    setNeedsDisplay(true);
}

void NSView::syncLayerGeometry() {
    if (!layer_) return;
    // Actions are switched off so the layer follows the frame at once instead of animating towards
    // it. Its position stays at zero because displayInContext has already moved the origin to the
    // frame's corner.
    CATransaction::begin();
    CATransaction::setDisableActions(true);
    layer_->setBounds({{0, 0}, frame_.size});
    layer_->setPosition({0, 0});
    CATransaction::commit();
}

// --- layout and display

void NSView::setNeedsLayout(bool on) {
    needsLayout_ = on;
    if (on) scheduleInWindow();
}

void NSView::layoutSubtreeIfNeeded() {
    if (needsLayout_) {
        // Cleared before layout runs, so a request made during layout survives for the next pass.
        needsLayout_ = false;
        auto controller = viewController();
        if (controller) controller->viewWillLayout();
        layout();
        if (controller) controller->viewDidLayout();
    }
    for (auto& sub : std::vector(subviews_)) sub->layoutSubtreeIfNeeded();
}

void NSView::scheduleInWindow() {
    if (auto w = window()) w->scheduleUpdate();
}

void NSView::setNeedsDisplay(bool on) {
    if (!on) {
        dirty_ = CGRectNull;
        return;
    }
    setNeedsDisplayInRect(bounds());
}

void NSView::setNeedsDisplayInRect(CGRect rect) {
    // Clipping to the bounds drops requests that lie wholly outside. dirty_ is a single rectangle,
    // so two distant changes grow it to cover the space between them.
    rect = CGRectIntersection(CGRectStandardize(rect), bounds());
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return;
    dirty_ = CGRectUnion(dirty_, rect);
    markDirtyInWindow(rect);
}

void NSView::markDirtyInWindow(CGRect rectInSelf) {
    if (auto w = window()) w->invalidateRect(convertRectToView(rectInSelf, nullptr));
}

void NSView::displayInContext(CGContext& ctx, CGRect dirtyInSuperview) {
    if (hidden_ || !(alpha_ > 0)) return;
    if (!CGRectIntersectsRect(CGRectStandardize(frame_), dirtyInSuperview)) return;
    const NSView* s = superview_;
    ctx.saveGState();
    ctx.translateBy(frame_.origin.x, frame_.origin.y);
    // Undoes the parent's downward y axis. For a frame at y = 20 and 50 high, the origin moves to
    // 70, the bottom edge in the parent, and y then runs upwards from there.
    if (s && s->isFlipped()) {
        ctx.translateBy(0, frame_.size.height);
        ctx.scaleBy(1, -1);
    }
    // From here on: the frame's own unflipped space, origin bottom-left.
    drawSubtree(ctx, rectFromCorners(fromSuperview(dirtyInSuperview.origin),
                                     fromSuperview({CGRectGetMaxX(dirtyInSuperview), CGRectGetMaxY(dirtyInSuperview)})));
    ctx.restoreGState();
}

void NSView::setContentFilters(std::vector<std::shared_ptr<CIFilter>> filters) {
    // filterGroup calls each filter without a check, so nulls must not get into the list.
    std::erase(filters, nullptr);
    contentFilters_ = std::move(filters);
    setNeedsDisplay(true);
}

namespace {

// Runs colour filters over every pixel of a group that was drawn into an
// image surface (premultiplied ARGB).
void filterGroup(cairo_pattern_t* group, const std::vector<std::shared_ptr<CIFilter>>& filters) {
    cairo_surface_t* surface = nullptr;
    if (cairo_pattern_get_surface(group, &surface) != CAIRO_STATUS_SUCCESS) return;
    if (cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(surface) != CAIRO_FORMAT_ARGB32)
        return;
    // Cairo requires a flush before its pixels are touched directly, and mark_dirty afterwards so
    // that it notices the change.
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    int stride = cairo_image_surface_get_stride(surface);
    auto byte = [](CGFloat v) { return static_cast<std::uint32_t>(std::lround(std::clamp<CGFloat>(v, 0, 1) * 255)); };
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t p = row[x];
            CGFloat a = ((p >> 24) & 0xff) / 255.0;
            CGColor c{0, 0, 0, a};
            // Filters expect plain colour, so the alpha is divided out first: alpha 128 with red
            // 64 gives red 0.5, and multiplying back yields 64 again. Fully transparent pixels
            // skip the division by zero and go in as black.
            if (a > 0) {
                c.red = ((p >> 16) & 0xff) / 255.0 / a;
                c.green = ((p >> 8) & 0xff) / 255.0 / a;
                c.blue = (p & 0xff) / 255.0 / a;
            }
            for (const auto& f : filters) c = f->filteredColor(c);
            CGFloat alpha = std::clamp<CGFloat>(c.alpha, 0, 1);
            row[x] = byte(alpha) << 24 | byte(c.red * alpha) << 16 | byte(c.green * alpha) << 8 | byte(c.blue * alpha);
        }
    }
    cairo_surface_mark_dirty(surface);
}

}  // namespace

void NSView::drawSubtree(CGContext& ctx, CGRect dirty) {
    // The subtree is drawn into one group and then blended as a whole. Fading each part separately
    // would let overlapping subviews show through one another.
    bool group = alpha_ < 1 || !contentFilters_.empty();
    if (group) cairo_push_group(ctx.cairo());

    if (layer_) {
        ensureLayerDelegate();
        if (wantsUpdateLayer()) updateLayer();
        layer_->renderInContext(ctx);
    } else {
        drawOwnContent(ctx, dirty);
    }
    dirty_ = CGRectNull;

    if (!subviews_.empty()) {
        ctx.saveGState();
        CGRect local{{0, 0}, frame_.size};
        // A masking layer clips the subviews to its rounded outline; without one, clipsToBounds_
        // clips to the plain rectangle.
        if (layer_ && layer_->masksToBounds()) {
            CGPath outline;
            outline.addRoundedRect(local, layer_->cornerRadius(), layer_->maskedCorners(),
                                   layer_->cornerCurve() == kCACornerCurveContinuous);
            ctx.beginPath();
            ctx.addPath(outline);
            ctx.clip();
        } else if (clipsToBounds_) {
            ctx.clip(local);
        }
        if (isFlipped()) {
            ctx.translateBy(0, frame_.size.height);
            ctx.scaleBy(1, -1);
        }
        // From here on the context is in bounds coordinates, the space of the subviews' frames and
        // of `dirty`.
        ctx.translateBy(-boundsOrigin_.x, -boundsOrigin_.y);
        for (auto& sub : std::vector(subviews_)) sub->displayInContext(ctx, dirty);
        ctx.restoreGState();
    }

    if (group) {
        cairo_pattern_t* drawn = cairo_pop_group(ctx.cairo());
        // Filters act on the finished group before alpha_ is applied. The context holds its own
        // reference to the source pattern, so ours can be released before painting.
        if (!contentFilters_.empty()) filterGroup(drawn, contentFilters_);
        cairo_set_source(ctx.cairo(), drawn);
        cairo_pattern_destroy(drawn);
        cairo_paint_with_alpha(ctx.cairo(), alpha_);
    }
}

void NSView::drawLayerInContext(CALayer&, CGContext& ctx) {
    // Views that use updateLayer get their content there, so drawRect is not run for them.
    if (!wantsUpdateLayer()) drawOwnContent(ctx, bounds());
}

void NSView::layerDidChange(CALayer&) { setNeedsDisplay(true); }

std::optional<std::shared_ptr<CAAnimation>> NSView::actionForLayer(CALayer&, const std::string&) {
    // A view's own layer changes at once unless an animation is asked for
    // explicitly, as the platform's view layers do.
    return std::shared_ptr<CAAnimation>();
}

void NSView::drawOwnContent(CGContext& ctx, CGRect dirtyInSelf) {
    ctx.saveGState();
    if (isFlipped()) {
        ctx.translateBy(0, frame_.size.height);
        ctx.scaleBy(1, -1);
    }
    ctx.translateBy(-boundsOrigin_.x, -boundsOrigin_.y);
    // The context lives on the caller's stack; the wrapper only borrows it.
    std::shared_ptr<CGContext> borrowed(&ctx, [](CGContext*) {});
    // Drawing can nest, for instance when drawRect caches another view, so the outer context is
    // put back at the end.
    auto previous = NSGraphicsContext::currentContext();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext(borrowed, isFlipped()));
    CGRect dirty = CGRectIntersection(dirtyInSelf, bounds());
    // Colours that depend on the appearance resolve while drawRect runs, so the view's own
    // appearance has to be current around it.
    if (auto appearance = effectiveAppearance())
        appearance->performAsCurrentDrawingAppearance([&] { drawRect(dirty); });
    else
        drawRect(dirty);
    NSGraphicsContext::setCurrentContext(previous);
    ctx.restoreGState();
}

std::shared_ptr<NSBitmapImageRep> NSView::bitmapImageRepForCachingDisplayInRect(CGRect rect) {
    rect = CGRectStandardize(rect);
    if (CGRectIsNull(rect) || CGRectIsEmpty(rect)) return nullptr;
    CGFloat scale = 1;
    if (auto w = window()) scale = w->backingScaleFactor();
    // Partial pixels are rounded up: a width of 10.2 at scale 2 is 20.4 and becomes 21 pixels. The
    // rep keeps the size in points, and cacheDisplayInRect stretches the drawing to fit.
    double pw = std::ceil(rect.size.width * scale), ph = std::ceil(rect.size.height * scale);
    // Cairo's image surfaces end at 32767 pixels a side.
    if (!(pw >= 1 && pw <= 32767 && ph >= 1 && ph <= 32767)) return nullptr;
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(pw), static_cast<int>(ph));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::make_shared<NSBitmapImageRep>(CGImage::adopt(surface), rect.size);
}

void NSView::cacheDisplayInRect(CGRect rect, const std::shared_ptr<NSBitmapImageRep>& rep) {
    rect = CGRectStandardize(rect);
    if (!rep || !rep->CGImage() || CGRectIsEmpty(rect)) return;
    cairo_surface_t* surface = rep->CGImage()->surface();
    // Caching can happen before the window's next update, so pending layout is done first.
    layoutSubtreeIfNeeded();
    {
        CGContext ctx(surface, true);
        ctx.clear({{0, 0}, {static_cast<CGFloat>(rep->pixelsWide()), static_cast<CGFloat>(rep->pixelsHigh())}});
        ctx.scaleBy(static_cast<CGFloat>(rep->pixelsWide()) / rect.size.width,
                    static_cast<CGFloat>(rep->pixelsHigh()) / rect.size.height);
        // `rect` in the frame's unflipped space, where displayInContext's
        // inner drawing happens.
        CGPoint a = rect.origin, b{CGRectGetMaxX(rect), CGRectGetMaxY(rect)};
        auto toFrameSpace = [&](CGPoint p) {
            CGFloat y = p.y - boundsOrigin_.y;
            return CGPoint{p.x - boundsOrigin_.x, isFlipped() ? frame_.size.height - y : y};
        };
        CGRect local = rectFromCorners(toFrameSpace(a), toFrameSpace(b));
        ctx.translateBy(-local.origin.x, -local.origin.y);
        // Calling drawSubtree directly leaves out displayInContext's frame offset and its hidden
        // check, so a hidden view can still be cached; its alpha and filters apply.
        drawSubtree(ctx, rect);
    }
    cairo_surface_flush(surface);
}

// --- appearance

void NSView::setAppearance(std::shared_ptr<NSAppearance> appearance) {
    auto before = effectiveAppearance();
    appearance_ = std::move(appearance);
    effectiveAppearanceMayHaveChanged(before);
}

std::shared_ptr<NSAppearance> NSView::effectiveAppearance() const {
    for (const NSView* v = this; v; v = v->superview_)
        if (v->appearance_) return v->appearance_;
    if (auto w = window()) return w->effectiveAppearance();
    return NSAppearance::currentDrawingAppearance();
}

namespace {
// Main thread only, like every view.
std::function<void(NSView&)>& appearanceChangeHook() {
    // Allocated once and never deleted, so views destroyed during program exit cannot meet a dead
    // hook.
    static auto* hook = new std::function<void(NSView&)>();
    return *hook;
}
}  // namespace

void NSView::viewDidChangeEffectiveAppearance() {
    // The hook is copied before the call, so it may replace itself while running.
    if (auto hook = appearanceChangeHook()) hook(*this);
}

void NSView::setEffectiveAppearanceChangeHook(std::function<void(NSView&)> hook) {
    appearanceChangeHook() = std::move(hook);
}

void NSView::effectiveAppearanceMayHaveChanged(const std::shared_ptr<NSAppearance>& before) {
    auto now = effectiveAppearance();
    if (now == before) return;
    viewDidChangeEffectiveAppearance();
    setNeedsDisplay(true);
    // A subview with its own appearance shields its whole branch from the change.
    for (auto& sub : std::vector(subviews_))
        if (!sub->appearance_) sub->effectiveAppearanceMayHaveChanged(before);
}

void NSView::setToolTip(std::string text) {
    if (text == toolTip_) return;
    toolTip_ = std::move(text);
    NSToolTipManager::shared().toolTipDidChange(*this);
}

// Controls need the drag for themselves; other views let it move the window unless they override
// this.
bool NSView::mouseDownCanMoveWindow() const { return dynamic_cast<const NSControl*>(this) == nullptr; }
