/*
 * Arranges a clip view, an optional table header and the room for legacy scrollers, then scrolls
 * and paints around them. The setters here finish with tile(), which takes its geometry from
 * contentFrame(); drawRect() computes the same rectangle again, so tracks land in the room left
 * free. The scroll position lives in the clip view's bounds origin: wheel events move it there,
 * and the header and knobs are derived from it.
 */
#include "AppKit/NSScrollView.h"

#include <algorithm>

#include "AppKit/NSTableHeaderView.h"
#include "AppKit/NSTableView.h"

std::shared_ptr<NSScrollView> NSScrollView::create(CGRect frame) { return std::make_shared<NSScrollView>(frame); }

NSScrollView::NSScrollView(CGRect frame) : NSView(frame) {
    contentView_ = NSClipView::create();
    addSubview(contentView_);
    tile();
}

void NSScrollView::setContentView(std::shared_ptr<NSClipView> clip) {
    // Null is refused because contentView_ is dereferenced unchecked throughout the class.
    if (!clip || clip == contentView_) return;
    contentView_->removeFromSuperview();
    contentView_ = std::move(clip);
    addSubview(contentView_);
    tile();
}

void NSScrollView::setDocumentView(std::shared_ptr<NSView> view) {
    contentView_->setDocumentView(std::move(view));
    tile();
}

void NSScrollView::setHasVerticalScroller(bool on) {
    hasVerticalScroller_ = on;
    tile();
}

void NSScrollView::setHasHorizontalScroller(bool on) {
    hasHorizontalScroller_ = on;
    tile();
}

void NSScrollView::setScrollerStyle(NSScrollerStyle style) {
    scrollerStyle_ = style;
    tile();
}

void NSScrollView::setBorderType(NSBorderType type) {
    borderType_ = type;
    tile();
}

std::shared_ptr<NSView> NSScrollView::headerView() const {
    auto table = std::dynamic_pointer_cast<NSTableView>(documentView());
    return table ? table->headerView() : nullptr;
}

CGRect NSScrollView::contentFrame() const {
    CGFloat border = borderType_ == NSBorderType::noBorder ? 0 : 1;
    CGRect r = CGRectInset(bounds(), border, border);
    // An inset larger than the bounds gives the null rectangle, whose origin is infinite; an empty
    // area at the bounds' origin takes its place.
    if (CGRectIsNull(r)) return {bounds().origin, {0, 0}};
    // Each part takes at most what is left, so sizes stop at zero. The header comes off the top
    // and leaves the origin alone, while the horizontal scroller lies at the bottom and pushes it
    // up. Bounds of 200 by 100 at the origin with a border, a 20-point header and both legacy
    // scrollers leave 183 by 63 at (1, 16).
    if (auto header = headerView()) r.size.height -= std::min(r.size.height, header->frame().size.height);
    if (showsVertical()) r.size.width -= std::min(r.size.width, kLegacyScrollerWidth);
    if (showsHorizontal()) {
        CGFloat h = std::min(r.size.height, kLegacyScrollerWidth);
        r.origin.y += h;
        r.size.height -= h;
    }
    return r;
}

void NSScrollView::tile() {
    CGRect content = contentFrame();
    auto header = headerView();
    auto old = header_.lock();
    // The document or its header may have changed since the last pass, and the old header would
    // otherwise stay on screen.
    if (old && old != header) old->removeFromSuperview();
    if (header) {
        if (header->superview().get() != this) addSubview(header);
        header->setFrame({{content.origin.x, content.origin.y + content.size.height},
                          {content.size.width, header->frame().size.height}});
    }
    header_ = header;
    contentView_->setFrame(content);
    // Runs after both frames are set, so the header takes over the clip view's current horizontal
    // position.
    reflectScrolledClipView(*contentView_);
}

void NSScrollView::reflectScrolledClipView(NSClipView& clip) {
    if (&clip != contentView_.get()) return;
    if (auto header = header_.lock()) header->setBoundsOrigin({clip.bounds().origin.x, 0});
    // Overlay scrollers are not drawn, so scrolling needs no repaint of this view for them.
    if (showsVertical() || showsHorizontal()) setNeedsDisplay(true);
}

void NSScrollView::scrollWheel(const std::shared_ptr<NSEvent>& e) {
    if (!documentView()) {
        NSView::scrollWheel(e);
        return;
    }
    // Positive deltas bring the document's top-left into view: towards
    // smaller y in a flipped document, larger y in an unflipped one.
    CGFloat unit = e->hasPreciseScrollingDeltas() ? 1 : lineScroll_;
    // Three lines down arrive as -3, which at the default 10 points a line is -30: the origin's y
    // grows by 30 in a flipped document and shrinks by 30 in an unflipped one.
    CGFloat dx = e->scrollingDeltaX() * unit, dy = e->scrollingDeltaY() * unit;
    CGPoint origin = contentView_->bounds().origin;
    origin.x -= dx;
    origin.y += contentView_->isFlipped() ? -dy : dy;
    CGPoint before = contentView_->bounds().origin;
    contentView_->scrollToPoint(origin);
    // Compared with the position actually reached, so a wheel turn that moves nothing posts
    // nothing.
    if (!(contentView_->bounds().origin == before))
        NSNotificationCenter::defaultCenter()->postNotification(
            NSNotification::create(NSScrollViewDidLiveScrollNotification, self()));
}

void NSScrollView::drawScroller(CGContext& cg, CGRect track, bool vertical) const {
    cg.setFillColor({0.5, 0.5, 0.5, 0.12});
    cg.fill(track);
    CGRect doc = contentView_->documentRect();
    CGRect visible = contentView_->bounds();
    CGFloat whole = vertical ? doc.size.height : doc.size.width;
    CGFloat shown = vertical ? visible.size.height : visible.size.width;
    // A document that fits shows a bare track; leaving here also keeps the divisions below away
    // from zero.
    if (whole <= shown || whole <= 0) return;
    CGFloat length = vertical ? track.size.height : track.size.width;
    // The knob's share of the track is the visible share of the document, but at least 20 points.
    // A 200-point track showing 250 of 1000 points gets a knob of 50 and a travel of 150; an
    // offset of 375 out of 750 puts it at 75.
    CGFloat knob = std::max(length * shown / whole, CGFloat{20});
    CGFloat offset = vertical ? visible.origin.y - doc.origin.y : visible.origin.x - doc.origin.x;
    CGFloat position = (length - knob) * std::clamp(offset / (whole - shown), CGFloat{0}, CGFloat{1});
    CGRect k = track;
    if (vertical) {
        // A flipped document's top is at its smallest y; the scroll view
        // draws unflipped, so the knob counts from the top of the track.
        CGFloat fromTop = contentView_->isFlipped() ? position : (length - knob) - position;
        k = {{track.origin.x + 3, track.origin.y + track.size.height - fromTop - knob}, {track.size.width - 6, knob}};
    } else {
        k = {{track.origin.x + position, track.origin.y + 3}, {knob, track.size.height - 6}};
    }
    CGPath path;
    CGFloat r = std::min(k.size.width, k.size.height) / 2;
    path.addRoundedRect(k, r, r);
    cg.beginPath();
    cg.addPath(path);
    cg.setFillColor({0, 0, 0, 0.35});
    cg.fillPath();
}

void NSScrollView::drawRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    CGContext& cg = *ctx->CGContext();
    CGRect content = contentFrame();
    if (showsVertical())
        drawScroller(cg, {{content.origin.x + content.size.width, content.origin.y}, {kLegacyScrollerWidth, content.size.height}},
                     true);
    if (showsHorizontal())
        drawScroller(cg, {{content.origin.x, content.origin.y - kLegacyScrollerWidth}, {content.size.width, kLegacyScrollerWidth}},
                     false);
    if (borderType_ != NSBorderType::noBorder) {
        CGPath path;
        // A one-point stroke straddles its path, so half a point of inset keeps it inside the
        // bounds, in the strip contentFrame() reserves.
        path.addRect(CGRectInset(bounds(), 0.5, 0.5));
        cg.beginPath();
        cg.addPath(path);
        cg.setLineWidth(1);
        cg.setStrokeColor({0, 0, 0, 0.25});
        cg.strokePath();
    }
}
