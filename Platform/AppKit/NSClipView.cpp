/*
 * A scroll, a new frame, new insets or a document that changes its frame all end in the same clamp
 * of the bounds origin. scrollToPoint passes the wanted origin through constrainBoundsRect and
 * hands the result to setBoundsOrigin, which tells the enclosing scroll view only when the origin
 * really moved. Changes that also affect sizes report once more themselves, since the origin may
 * stay put while the proportions shown differ.
 */
#include "AppKit/NSClipView.h"

#include <algorithm>

#include "AppKit/NSScrollView.h"

std::shared_ptr<NSClipView> NSClipView::create(CGRect frame) { return std::make_shared<NSClipView>(frame); }

NSClipView::NSClipView(CGRect frame) : NSView(frame) {
    setClipsToBounds(true);
    // The document keeps its own size; only scrolling moves it.
    setAutoresizesSubviews(false);
}

NSClipView::~NSClipView() {
    if (frameObserver_) NSNotificationCenter::defaultCenter()->removeObserver(frameObserver_.get());
}

void NSClipView::setDocumentView(std::shared_ptr<NSView> view) {
    if (view == documentView_) return;
    auto center = NSNotificationCenter::defaultCenter();
    // The old observer goes before the document is replaced; otherwise frame changes of a view no
    // longer shown here would still move the scroll position.
    if (frameObserver_) center->removeObserver(frameObserver_.get());
    frameObserver_.reset();
    if (documentView_) documentView_->removeFromSuperview();
    documentView_ = std::move(view);
    if (documentView_) {
        addSubview(documentView_);
        documentView_->setPostsFrameChangedNotifications(true);
        // Captured weakly, so that the registered block does not keep this view alive and the
        // destructor gets to remove it.
        std::weak_ptr<NSClipView> weak = self<NSClipView>();
        frameObserver_ = center->addObserverForName(NSViewFrameDidChangeNotification, documentView_, nullptr,
                                                    [weak](const NSNotificationPtr&) {
                                                        if (auto clip = weak.lock()) clip->documentFrameChanged();
                                                    });
        setBoundsOrigin(constrainBoundsRect({documentView_->frame().origin, bounds().size}).origin);
    }
    // Needed even after the call above, which reports nothing when the new document starts at the
    // origin already in use.
    reflectInScrollView();
    setNeedsDisplay(true);
}

CGRect NSClipView::documentRect() const {
    if (!documentView_) return bounds();
    CGRect doc = documentView_->frame();
    CGSize size = bounds().size;
    doc.size.width = std::max(doc.size.width, size.width);
    doc.size.height = std::max(doc.size.height, size.height);
    return doc;
}

CGRect NSClipView::documentVisibleRect() const {
    if (!documentView_) return bounds();
    // The clip view shares the document's orientation: a plain offset.
    CGRect b = bounds(), doc = documentView_->frame();
    // Goes from this view's coordinates through the document's frame to its bounds: with a bounds
    // origin of y = 120, a document frame at y = 20 and document bounds starting at 0, the visible
    // part starts at y = 100. No overlap gives a zero rect, not a null one.
    CGPoint docOrigin = documentView_->bounds().origin;
    CGRect visible = {{b.origin.x - doc.origin.x + docOrigin.x, b.origin.y - doc.origin.y + docOrigin.y}, b.size};
    CGRect shown = CGRectIntersection(visible, documentView_->bounds());
    return CGRectIsNull(shown) ? CGRect{} : shown;
}

CGRect NSClipView::constrainBoundsRect(CGRect proposed) const {
    if (!documentView_) return proposed;
    CGRect doc = documentView_->frame();
    NSEdgeInsets in = contentInsets_;
    // Insets on the leading edge may be scrolled into; in the document's
    // orientation the top inset lies below y = minY when flipped.
    CGFloat lowX = doc.origin.x - in.left, highX = doc.origin.x + doc.size.width + in.right;
    CGFloat lowY = doc.origin.y - (isFlipped() ? in.top : in.bottom);
    CGFloat highY = doc.origin.y + doc.size.height + (isFlipped() ? in.bottom : in.top);
    // For a document 1000 tall at y = 0 in a view 400 tall, without insets, y runs from 0 to 600,
    // so 750 becomes 600. The max keeps the upper limit from falling below the lower one, which
    // std::clamp requires.
    auto clamp = [](CGFloat v, CGFloat low, CGFloat high, CGFloat extent) {
        // A document narrower than the view stays at its leading edge.
        CGFloat top = std::max(low, high - extent);
        return std::clamp(v, low, top);
    };
    proposed.origin.x = clamp(proposed.origin.x, lowX, highX, proposed.size.width);
    proposed.origin.y = clamp(proposed.origin.y, lowY, highY, proposed.size.height);
    return proposed;
}

void NSClipView::scrollToPoint(CGPoint origin) {
    setBoundsOrigin(constrainBoundsRect({origin, bounds().size}).origin);
}

void NSClipView::setBoundsOrigin(CGPoint origin) {
    CGPoint before = bounds().origin;
    NSView::setBoundsOrigin(origin);
    if (before == bounds().origin) return;
    reflectInScrollView();
}

void NSClipView::setFrame(CGRect frame) {
    CGSize before = this->frame().size;
    NSView::setFrame(frame);
    // A mere move leaves the scroll position and the document alone.
    if (before == frame.size) return;
    // The document may size itself to the visible area (tables, collections).
    if (documentView_) documentView_->setNeedsLayout(true);
    // A taller view can reach past the document's end: at y = 600 of 1000, growing from 400 to 500
    // pulls the origin back to 500.
    scrollToPoint(bounds().origin);
    reflectInScrollView();
}

void NSClipView::documentFrameChanged() {
    scrollToPoint(bounds().origin);
    reflectInScrollView();
}

void NSClipView::reflectInScrollView() {
    // Reports only as the scroll view's own content view; a clip view placed elsewhere in it stays
    // silent.
    if (auto scroll = std::dynamic_pointer_cast<NSScrollView>(superview()))
        if (scroll->contentView().get() == this) scroll->reflectScrolledClipView(*this);
}

void NSClipView::setContentInsets(NSEdgeInsets insets) {
    contentInsets_ = insets;
    // Smaller insets may leave the origin outside the new limits; larger ones only widen the range
    // and do not scroll into it.
    scrollToPoint(bounds().origin);
}

void NSClipView::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    setNeedsDisplay(true);
}

void NSClipView::setBackgroundColor(std::shared_ptr<NSColor> color) {
    backgroundColor_ = std::move(color);
    setNeedsDisplay(true);
}

void NSClipView::drawRect(CGRect dirtyRect) {
    if (!drawsBackground_ || !backgroundColor_) return;
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    backgroundColor_->setFill();
    ctx->CGContext()->fill(dirtyRect);
}
