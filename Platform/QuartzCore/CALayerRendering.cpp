// Drawing a layer tree into a context: each layer in its own bounds space,
// background, then contents and sublayers (clipped when the layer masks to
// bounds), then the border inside the bounds; opacity and the mask layer
// apply to the layer and everything in it at once.

#include <malloc.h>

#include <algorithm>
#include <mutex>
#include <typeinfo>

#include "QuartzCore/CALayer.h"

CGPath CALayer::boundsPath(const Properties& p, CGFloat inset) const {
    CGPath path;
    CGRect r = CGRectInset(p.bounds, inset, inset);
    if (CGRectIsNull(r)) return path;
    CGFloat radius = std::max(0.0, p.cornerRadius - inset);
    if (radius <= 0 || maskedCorners_ == 0) path.addRect(r);
    else path.addRoundedRect(r, radius, maskedCorners_, cornerCurve_ == kCACornerCurveContinuous);
    return path;
}

void CALayer::renderInContext(CGContext& context) {
    // Each frame allocates and frees offscreen surfaces of some hundred
    // kilobytes. By default the allocator hands such blocks back to the kernel
    // every time, and the page faults and TLB flushes that follow cost more
    // than the drawing; keep freed memory for the next frame instead.
    static std::once_flag tuned;
    std::call_once(tuned, [] {
        mallopt(M_MMAP_THRESHOLD, 32 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
    layoutIfNeeded();
    render(context, CACurrentMediaTime());
}

void CALayer::drawContents(CGContext& ctx, const Properties& p) {
    if (contents_) {
        CGImageRef image = contents_->layerContentsImage(contentsScale_);
        CGSize s = contents_->layerContentsSize();
        CGRect b = CGRectStandardize(p.bounds);
        if (image && s.width > 0 && s.height > 0) {
            CGRect r = b;
            const auto& g = contentsGravity_;
            if (g == kCAGravityResizeAspect || g == kCAGravityResizeAspectFill) {
                CGFloat sx = b.size.width / s.width, sy = b.size.height / s.height;
                CGFloat k = g == kCAGravityResizeAspect ? std::min(sx, sy) : std::max(sx, sy);
                CGSize fit{s.width * k, s.height * k};
                r = {{CGRectGetMidX(b) - fit.width / 2, CGRectGetMidY(b) - fit.height / 2}, fit};
            } else if (g != kCAGravityResize) {
                // Natural size, placed by the gravity's edge (y up: top is max y).
                CGFloat x = CGRectGetMidX(b) - s.width / 2, y = CGRectGetMidY(b) - s.height / 2;
                if (g.find("Left") != std::string::npos || g == kCAGravityLeft) x = b.origin.x;
                if (g.find("Right") != std::string::npos || g == kCAGravityRight) x = CGRectGetMaxX(b) - s.width;
                if (g.rfind("top", 0) == 0) y = CGRectGetMaxY(b) - s.height;
                if (g.rfind("bottom", 0) == 0) y = b.origin.y;
                r = {{x, y}, s};
            }
            ctx.draw(image, r);
        }
    }
    drawOwnContent(ctx);
    needsDisplay_ = false;
    drawInContext(ctx);
}

void CALayer::render(CGContext& ctx, double now) {
    Properties p = running_.empty() ? model_ : presentationAt(now);
    drawn_ = true;
    if (p.hidden || !(p.opacity > 0)) return;
    cairo_t* cr = ctx.cairo();
    CGSize size = p.bounds.size;

    ctx.saveGState();
    ctx.translateBy(p.position.x, p.position.y);
    if (!CATransform3DIsIdentity(p.transform)) ctx.concatenate(CATransform3DGetAffineTransform(p.transform));
    ctx.translateBy(-p.anchorPoint.x * size.width - p.bounds.origin.x, -p.anchorPoint.y * size.height - p.bounds.origin.y);

    bool group = p.opacity < 1 || mask_;
    if (group) {
        // A group is a surface as large as the clip: keep it to what can show.
        CGRect limit = masksToBounds_ ? p.bounds : CGRectNull;
        if (mask_) limit = CGRectIsNull(limit) ? mask_->frame() : CGRectIntersection(limit, mask_->frame());
        if (!CGRectIsNull(limit)) ctx.clip(CGRectIntegral(limit));
        cairo_push_group(cr);
    }

    if (p.backgroundColor && p.backgroundColor->alpha > 0) {
        ctx.beginPath();
        ctx.addPath(boundsPath(p, 0));
        ctx.setFillColor(*p.backgroundColor);
        ctx.fillPath();
    }

    ctx.saveGState();
    // Rounded clipping: the content is drawn into a surface of the bounds'
    // size and filled through the outline once, which is far cheaper in
    // Cairo than clipping every drawing operation to a curved path.
    bool roundClip = masksToBounds_ && p.cornerRadius > 0 && maskedCorners_ != 0;
    if (masksToBounds_) ctx.clip(roundClip ? CGRectIntegral(p.bounds) : p.bounds);
    if (roundClip) cairo_push_group(cr);
    drawContents(ctx, p);
    if (!sublayers_.empty()) {
        auto ordered = sublayers_;
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const auto& a, const auto& b) { return a->model_.zPosition < b->model_.zPosition; });
        for (const auto& l : ordered) l->render(ctx, now);
    }
    if (roundClip) {
        cairo_pop_group_to_source(cr);
        cairo_new_path(cr);
        boundsPath(p, 0).replay(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    ctx.restoreGState();

    if (p.borderWidth > 0 && p.borderColor && p.borderColor->alpha > 0) {
        // The border lies inside the bounds.
        ctx.beginPath();
        ctx.addPath(boundsPath(p, p.borderWidth / 2));
        ctx.setLineWidth(p.borderWidth);
        ctx.setStrokeColor(*p.borderColor);
        ctx.strokePath();
    }

    if (group) {
        cairo_pattern_t* content = cairo_pop_group(cr);
        if (mask_ && p.opacity >= 1 && mask_->fillShapeMask(ctx, content)) {
            // Done: the content went through the mask's outline directly.
        } else if (mask_) {
            cairo_push_group(cr);
            mask_->render(ctx, now);
            cairo_pattern_t* maskPattern = cairo_pop_group(cr);
            if (p.opacity < 1) cairo_push_group(cr);
            cairo_set_source(cr, content);
            cairo_mask(cr, maskPattern);
            if (p.opacity < 1) {
                cairo_pop_group_to_source(cr);
                cairo_paint_with_alpha(cr, p.opacity);
            }
            cairo_pattern_destroy(maskPattern);
        } else {
            cairo_set_source(cr, content);
            cairo_paint_with_alpha(cr, p.opacity);
        }
        cairo_pattern_destroy(content);
    }
    ctx.restoreGState();
}

bool CALayer::fillShapeMask(CGContext& ctx, cairo_pattern_t* content) const {
    // Only a plain layer whose look is an opaque fill or an opaque border:
    // its outline is then the whole mask, and a fill through it replaces a
    // second offscreen surface.
    if (typeid(*this) != typeid(CALayer) || !sublayers_.empty() || contents_ || mask_ || !delegate_.expired() ||
        !running_.empty())
        return false;
    const Properties& m = model_;
    if (m.hidden || m.opacity < 1 || !CATransform3DIsIdentity(m.transform)) return false;
    bool fill = m.backgroundColor && m.backgroundColor->alpha > 0;
    bool border = m.borderWidth > 0 && m.borderColor && m.borderColor->alpha > 0;
    if ((fill && m.backgroundColor->alpha < 1) || (border && m.borderColor->alpha < 1)) return false;
    cairo_t* cr = ctx.cairo();
    cairo_save(cr);
    ctx.translateBy(m.position.x - m.anchorPoint.x * m.bounds.size.width - m.bounds.origin.x,
                    m.position.y - m.anchorPoint.y * m.bounds.size.height - m.bounds.origin.y);
    cairo_set_source(cr, content);
    cairo_new_path(cr);
    if (fill) {
        boundsPath(m, 0).replay(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    } else if (border) {
        // The border's band: between the outline and the outline inset by its width.
        boundsPath(m, 0).replay(cr);
        boundsPath(m, m.borderWidth).replay(cr);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
    }
    cairo_restore(cr);
    return true;
}
