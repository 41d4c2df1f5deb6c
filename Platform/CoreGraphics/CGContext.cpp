/*
 * Draws paths, gradients and images on a cairo surface. Graphics state is split in two: cairo
 * holds the transform, clip, line settings and operator, while states_ holds the colours, alpha
 * and interpolation quality; saveGState and restoreGState move both together. Path calls feed
 * cairo's single current path, which fills, strokes and clips use up. Colours and alpha become a
 * cairo source only just before painting. Gradients and images go through paintSource, which
 * covers the whole clip, so they narrow the clip first where needed.
 */
#include "CoreGraphics/CGContext.h"

#include <algorithm>
#include <limits>

// The context takes its own surface reference, so the caller still has to release the one it
// holds.
CGContext::CGContext(cairo_surface_t* surface, bool yUp)
    : surface_(cairo_surface_reference(surface)), cr_(cairo_create(surface)), yUp_(yUp) {
    // state() reads the last entry, so there must be one from the start.
    states_.emplace_back();
    if (yUp_) {
        double h = cairo_image_surface_get_height(surface);
        // Cairo's y axis points down from the top. Moving the origin to the bottom edge and
        // negating y makes user (0, 0) the bottom-left corner; on a surface 100 high, user y = 100
        // lands on device row 0.
        cairo_translate(cr_, 0, h);
        cairo_scale(cr_, 1, -1);
    }
}

CGContext::~CGContext() {
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void CGContext::saveGState() {
    cairo_save(cr_);
    states_.push_back(state());
}

void CGContext::restoreGState() {
    // The base entry must stay for state() to work, and a cairo_restore without a matching save
    // would put the cairo context into a lasting error state.
    if (states_.size() <= 1) return;
    cairo_restore(cr_);
    states_.pop_back();
}

void CGContext::translateBy(CGFloat tx, CGFloat ty) { cairo_translate(cr_, tx, ty); }
void CGContext::scaleBy(CGFloat sx, CGFloat sy) { cairo_scale(cr_, sx, sy); }
void CGContext::rotate(CGFloat angle) { cairo_rotate(cr_, angle); }

// cairo_matrix_init takes its values in the same order as the six fields here. cairo_transform
// applies the new matrix before the existing one, so t acts in the current user space.
void CGContext::concatenate(const CGAffineTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
    cairo_transform(cr_, &m);
}

CGAffineTransform CGContext::ctm() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    CGAffineTransform t{m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
    if (!yUp_) return t;
    // Report device space with a bottom-left origin, as the platform does.
    double h = cairo_image_surface_get_height(surface_);
    // The extra flip cancels the one made in the constructor: at height 100 the initial matrix has
    // d = -1 and ty = 100, and this turns it into d = 1 and ty = 0, the identity.
    return CGAffineTransformConcat(t, CGAffineTransformMake(1, 0, 0, -1, 0, h));
}

void CGContext::setLineWidth(CGFloat w) { cairo_set_line_width(cr_, std::max(0.0, w)); }

void CGContext::setLineCap(CGLineCap cap) {
    cairo_set_line_cap(cr_, cap == CGLineCap::round    ? CAIRO_LINE_CAP_ROUND
                            : cap == CGLineCap::square ? CAIRO_LINE_CAP_SQUARE
                                                       : CAIRO_LINE_CAP_BUTT);
}

void CGContext::setLineJoin(CGLineJoin join) {
    cairo_set_line_join(cr_, join == CGLineJoin::round   ? CAIRO_LINE_JOIN_ROUND
                             : join == CGLineJoin::bevel ? CAIRO_LINE_JOIN_BEVEL
                                                         : CAIRO_LINE_JOIN_MITER);
}

// An empty list turns dashing off. Lengths must not be negative or all zero, because cairo then
// puts the context into an error state.
void CGContext::setLineDash(CGFloat phase, const std::vector<CGFloat>& lengths) {
    cairo_set_dash(cr_, lengths.data(), static_cast<int>(lengths.size()), phase);
}

void CGContext::setFillColor(const CGColor& c) { state().fill = c; }
void CGContext::setStrokeColor(const CGColor& c) { state().stroke = c; }
// The alpha is only stored here; setSource and paintSource apply it at paint time, on top of a
// colour's own alpha.
void CGContext::setAlpha(CGFloat a) { state().alpha = std::clamp(a, 0.0, 1.0); }

// The operator lives in cairo's state, so saveGState covers it without an entry in State. Cairo's
// IN, OUT, DEST_IN and DEST_ATOP are unbounded: they also change pixels outside the drawn shape,
// up to the clip.
void CGContext::setBlendMode(CGBlendMode mode) {
    cairo_operator_t op = CAIRO_OPERATOR_OVER;
    switch (mode) {
    case CGBlendMode::normal: op = CAIRO_OPERATOR_OVER; break;
    case CGBlendMode::multiply: op = CAIRO_OPERATOR_MULTIPLY; break;
    case CGBlendMode::screen: op = CAIRO_OPERATOR_SCREEN; break;
    case CGBlendMode::overlay: op = CAIRO_OPERATOR_OVERLAY; break;
    case CGBlendMode::darken: op = CAIRO_OPERATOR_DARKEN; break;
    case CGBlendMode::lighten: op = CAIRO_OPERATOR_LIGHTEN; break;
    case CGBlendMode::clear: op = CAIRO_OPERATOR_CLEAR; break;
    case CGBlendMode::copy: op = CAIRO_OPERATOR_SOURCE; break;
    case CGBlendMode::sourceIn: op = CAIRO_OPERATOR_IN; break;
    case CGBlendMode::sourceOut: op = CAIRO_OPERATOR_OUT; break;
    case CGBlendMode::sourceAtop: op = CAIRO_OPERATOR_ATOP; break;
    case CGBlendMode::destinationOver: op = CAIRO_OPERATOR_DEST_OVER; break;
    case CGBlendMode::destinationIn: op = CAIRO_OPERATOR_DEST_IN; break;
    case CGBlendMode::destinationOut: op = CAIRO_OPERATOR_DEST_OUT; break;
    case CGBlendMode::destinationAtop: op = CAIRO_OPERATOR_DEST_ATOP; break;
    case CGBlendMode::xor_: op = CAIRO_OPERATOR_XOR; break;
    case CGBlendMode::plusDarker: op = CAIRO_OPERATOR_SATURATE; break;
    case CGBlendMode::plusLighter: op = CAIRO_OPERATOR_ADD; break;
    }
    cairo_set_operator(cr_, op);
}

void CGContext::setShouldAntialias(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CGContext::beginPath() { cairo_new_path(cr_); }
void CGContext::move(CGPoint p) { cairo_move_to(cr_, p.x, p.y); }
void CGContext::addLine(CGPoint p) {
    // Without a current point cairo would treat the line as a move and start a subpath; here the
    // call does nothing instead.
    if (cairo_has_current_point(cr_)) cairo_line_to(cr_, p.x, p.y);
}
void CGContext::addLines(const std::vector<CGPoint>& points) {
    // The first point starts a new subpath, so the lines are not joined to what came before.
    for (std::size_t i = 0; i < points.size(); ++i) i == 0 ? move(points[i]) : addLine(points[i]);
}
void CGContext::addCurve(CGPoint to, CGPoint c1, CGPoint c2) {
    // Without this check cairo would start the curve at its first control point.
    if (cairo_has_current_point(cr_)) cairo_curve_to(cr_, c1.x, c1.y, c2.x, c2.y, to.x, to.y);
}

void CGContext::addQuadCurve(CGPoint to, CGPoint c) {
    if (!cairo_has_current_point(cr_)) return;
    double x0, y0;
    cairo_get_current_point(cr_, &x0, &y0);
    // Degree elevation: Cairo only has cubics.
    cairo_curve_to(cr_, x0 + 2.0 / 3 * (c.x - x0), y0 + 2.0 / 3 * (c.y - y0),
                   to.x + 2.0 / 3 * (c.x - to.x), to.y + 2.0 / 3 * (c.y - to.y), to.x, to.y);
}

namespace {

// Replays a path that may start with a connecting line from the current point.
void appendConnected(cairo_t* cr, const CGPath& path) {
    bool first = true;
    for (const auto& e : path.elements()) {
        // Only an opening move becomes a line, which keeps the arc in the subpath under
        // construction. With no current point the move stays a move, and later moves start new
        // subpaths as usual.
        if (first && e.kind == CGPath::Element::Kind::move && cairo_has_current_point(cr)) {
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            first = false;
            continue;
        }
        first = false;
        switch (e.kind) {
        case CGPath::Element::Kind::move: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
        case CGPath::Element::Kind::line: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
        case CGPath::Element::Kind::curve:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
            break;
        case CGPath::Element::Kind::quad: break;  // arcs are built from cubics only
        case CGPath::Element::Kind::close: cairo_close_path(cr); break;
        }
    }
}

}  // namespace

void CGContext::addArc(CGPoint center, CGFloat radius, CGFloat start, CGFloat end, bool clockwise) {
    CGPath arc;
    arc.addArc(center, radius, start, end, clockwise);
    appendConnected(cr_, arc);
}

void CGContext::addArc(CGPoint t1, CGPoint t2, CGFloat radius) {
    // The tangent arc is defined from the current point, so without one there is nothing to build.
    if (!cairo_has_current_point(cr_)) return;
    double x, y;
    cairo_get_current_point(cr_, &x, &y);
    CGPath arc;
    // The scratch path needs the current point as its start. On appending, this move turns into a
    // line of zero length to where cairo already is, so the subpath is not broken.
    arc.move({x, y});
    arc.addArc(t1, t2, radius);
    appendConnected(cr_, arc);
}

void CGContext::addRect(CGRect r) {
    // Negative widths or heights are normalised first, so the outline runs the same way round
    // whichever corner was given as the origin; the winding rule depends on that direction.
    r = CGRectStandardize(r);
    cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void CGContext::addEllipse(CGRect r) {
    CGPath p;
    p.addEllipse(r);
    p.replay(cr_);
}

void CGContext::addPath(const CGPath& path) { path.replay(cr_); }
void CGContext::closePath() { cairo_close_path(cr_); }

bool CGContext::isPathEmpty() const {
    // cairo_copy_path hands over an allocated copy, which has to be destroyed even though only its
    // length is read.
    cairo_path_t* p = cairo_copy_path(cr_);
    bool empty = p->num_data == 0;
    cairo_path_destroy(p);
    return empty;
}

// Folds the global alpha into the colour: a colour alpha of 0.5 under a global alpha of 0.5 paints
// at 0.25. The stored colour stays unchanged, so a later setAlpha does not compound.
void CGContext::setSource(const CGColor& c) {
    cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * state().alpha);
}

void CGContext::fillPath(CGPathFillRule rule) {
    cairo_set_fill_rule(cr_, rule == CGPathFillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    // Cairo has one source for both filling and stroking, and gradients and images replace it too,
    // so it is set again before every paint.
    setSource(state().fill);
    cairo_fill(cr_);
}

void CGContext::strokePath() {
    setSource(state().stroke);
    cairo_stroke(cr_);
}

// The new clip is the intersection with the old one, so clipping can only shrink the area;
// restoreGState brings a larger one back.
void CGContext::clip(CGPathFillRule rule) {
    cairo_set_fill_rule(cr_, rule == CGPathFillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_clip(cr_);
}

void CGContext::clip(CGRect rect) {
    // Any path under construction is dropped, or it would become part of the clip. The other
    // rectangle and ellipse shortcuts start the same way.
    cairo_new_path(cr_);
    addRect(rect);
    clip();
}

void CGContext::fill(CGRect rect) {
    cairo_new_path(cr_);
    addRect(rect);
    fillPath();
}

void CGContext::stroke(CGRect rect) {
    cairo_new_path(cr_);
    addRect(rect);
    strokePath();
}

void CGContext::clear(CGRect rect) {
    // The operator change must not outlast this call. A plain cairo save is enough, since states_
    // is not touched; it does not bring back the current path, which is lost.
    cairo_save(cr_);
    cairo_new_path(cr_);
    addRect(rect);
    cairo_set_operator(cr_, CAIRO_OPERATOR_CLEAR);
    cairo_fill(cr_);
    cairo_restore(cr_);
}

void CGContext::fillEllipse(CGRect rect) {
    cairo_new_path(cr_);
    addEllipse(rect);
    fillPath();
}

void CGContext::strokeEllipse(CGRect rect) {
    cairo_new_path(cr_);
    addEllipse(rect);
    strokePath();
}

void CGContext::strokeLineSegments(const std::vector<CGPoint>& points) {
    cairo_new_path(cr_);
    // Points are taken in pairs and an odd last one is ignored: five points give the segments 0-1
    // and 2-3. Writing the test as i + 1 keeps it valid for an empty list, where size() - 1 would
    // wrap around.
    for (std::size_t i = 0; i + 1 < points.size(); i += 2) {
        move(points[i]);
        addLine(points[i + 1]);
    }
    strokePath();
}

CGRect CGContext::boundingBoxOfClipPath() const {
    double x0, y0, x1, y1;
    // The extents come back in user space under the current transform, so a rotated clip gives a
    // box larger than the clip itself.
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    return CGRectMake(x0, y0, x1 - x0, y1 - y0);
}

// Painting is bounded by nothing but the clip, so callers must set that up first. A pattern source
// has no single alpha to scale, hence the separate paint call for alpha below 1.
void CGContext::paintSource(cairo_pattern_t* pattern) {
    cairo_set_source(cr_, pattern);
    if (state().alpha < 1) cairo_paint_with_alpha(cr_, state().alpha);
    else cairo_paint(cr_);
}

void CGContext::drawLinearGradient(const CGGradient& g, CGPoint start, CGPoint end, unsigned options) {
    cairo_pattern_t* p = cairo_pattern_create_linear(start.x, start.y, end.x, end.y);
    g.addStops(p);
    bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
    // Cairo's extend mode applies to both ends at once, so a gradient extended on one side is
    // padded on both and the unwanted side is clipped off below.
    cairo_pattern_set_extend(p, (before || after) ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    // Confines the extra clip and the gradient source to this call.
    cairo_save(cr_);
    cairo_new_path(cr_);
    if (before != after) {
        // One side extends: clip away the half-plane of the other side.
        double dx = end.x - start.x, dy = end.y - start.y;
        double big = 1e6;
        // The clip starts at the end that must not extend and reaches towards the other one. With
        // only the after option, start (0, 0) and end (10, 0), the edge is at x = 0 and the quad
        // spans x from 0 to 1e6 and y from -1e6 to 1e6.
        CGPoint edge = before ? end : start;
        double sign = before ? -1 : 1;
        double nx = -dy, ny = dx, len = std::hypot(nx, ny);
        // Coinciding start and end points give no direction, and normalising would divide by zero,
        // so no clip is added.
        if (len > 0) {
            nx = nx / len * big, ny = ny / len * big;
            double ux = dx / std::hypot(dx, dy) * big * sign, uy = dy / std::hypot(dx, dy) * big * sign;
            cairo_move_to(cr_, edge.x + nx, edge.y + ny);
            cairo_line_to(cr_, edge.x - nx, edge.y - ny);
            cairo_line_to(cr_, edge.x - nx + ux, edge.y - ny + uy);
            cairo_line_to(cr_, edge.x + nx + ux, edge.y + ny + uy);
            cairo_close_path(cr_);
            cairo_clip(cr_);
        }
    }
    paintSource(p);
    cairo_restore(cr_);
    // cairo_set_source holds its own reference, so this only gives up the one from creation.
    cairo_pattern_destroy(p);
}

void CGContext::drawRadialGradient(const CGGradient& g, CGPoint c0, CGFloat r0, CGPoint c1, CGFloat r1,
                                   unsigned options) {
    // Negative radii are raised to zero before they reach cairo.
    cairo_pattern_t* p = cairo_pattern_create_radial(c0.x, c0.y, std::max(0.0, r0), c1.x, c1.y, std::max(0.0, r1));
    g.addStops(p);
    bool before = options & kCGGradientDrawsBeforeStartLocation, after = options & kCGGradientDrawsAfterEndLocation;
    cairo_pattern_set_extend(p, (before || after) ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
    cairo_save(cr_);
    cairo_new_path(cr_);
    if (before && !after) {
        // Only the inside of the end circle.
        cairo_arc(cr_, c1.x, c1.y, std::max(0.0, r1), 0, 2 * M_PI);
        cairo_clip(cr_);
    } else if (after && !before && r0 > 0) {
        // Everything but the inside of the start circle.
        double x0, y0, x1, y1;
        cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
        cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
        // Without a new subpath, the arc would be joined to the rectangle by a line.
        cairo_new_sub_path(cr_);
        cairo_arc(cr_, c0.x, c0.y, r0, 0, 2 * M_PI);
        // Even-odd leaves a hole where the circle overlaps the rectangle. Parts of the circle
        // beyond the rectangle do no harm, because they already lie outside the current clip.
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_clip(cr_);
    }
    paintSource(p);
    cairo_restore(cr_);
    cairo_pattern_destroy(p);
}

void CGContext::draw(const CGImageRef& image, CGRect rect) {
    if (!image || image->width() == 0 || image->height() == 0) return;
    rect = CGRectStandardize(rect);
    // An empty rectangle would give a zero scale, which cairo cannot invert.
    if (rect.size.width <= 0 || rect.size.height <= 0) return;
    cairo_save(cr_);
    // The image's top row goes to the rectangle's maximum y.
    cairo_translate(cr_, rect.origin.x, rect.origin.y + rect.size.height);
    // From here on one unit is one image pixel, with y pointing down. A 100 by 50 image in a
    // rectangle at (10, 20) sized 200 by 100 gets the origin (10, 120) and scale (2, -2), so its
    // bottom edge, row 50, lands at y = 20.
    cairo_scale(cr_, rect.size.width / static_cast<double>(image->width()),
                -rect.size.height / static_cast<double>(image->height()));
    cairo_pattern_t* p = cairo_pattern_create_for_surface(image->surface());
    // Smoothing near the border samples beyond the image; padding repeats the edge pixels there
    // instead of blending in transparency. The padding would fill the whole clip, so the clip
    // below cuts it to the image's bounds.
    cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
    cairo_filter_t filter = CAIRO_FILTER_GOOD;
    switch (state().interpolation) {
        case CGInterpolationQuality::none: filter = CAIRO_FILTER_NEAREST; break;
        case CGInterpolationQuality::low: filter = CAIRO_FILTER_FAST; break;
        case CGInterpolationQuality::high: filter = CAIRO_FILTER_BEST; break;
        case CGInterpolationQuality::default_:
        case CGInterpolationQuality::medium: break;
    }
    cairo_pattern_set_filter(p, filter);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, 0, 0, static_cast<double>(image->width()), static_cast<double>(image->height()));
    cairo_clip(cr_);
    paintSource(p);
    cairo_pattern_destroy(p);
    cairo_restore(cr_);
}

CGImageRef CGContext::makeImage() const { return CGImage::copyOf(surface_); }
std::size_t CGContext::width() const { return static_cast<std::size_t>(cairo_image_surface_get_width(surface_)); }
std::size_t CGContext::height() const { return static_cast<std::size_t>(cairo_image_surface_get_height(surface_)); }

// The row size is not used, as cairo chooses its own stride. The bitmap info only decides whether
// the request is accepted; the surface is ARGB32 in each case.
CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t, const std::shared_ptr<CGColorSpace>& space, unsigned bitmapInfo) {
    unsigned alpha = bitmapInfo & kCGBitmapAlphaInfoMask;
    bool supported = alpha == kCGImageAlphaPremultipliedFirst || alpha == kCGImageAlphaPremultipliedLast ||
                     alpha == kCGImageAlphaNoneSkipFirst || alpha == kCGImageAlphaNoneSkipLast;
    // Cairo's limit on image surfaces is 32767 pixels a side.
    if (data || !space || bitsPerComponent != 8 || !supported || width == 0 || height == 0 || width > 32767 ||
        height > 32767)
        return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width), static_cast<int>(height));
    // Cairo reports failure through an error surface rather than a null pointer, so the status has
    // to be checked.
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    auto ctx = std::make_shared<CGContext>(s, true);
    // The context holds its own reference by now; keeping this one would leak the surface.
    cairo_surface_destroy(s);
    return ctx;
}

CGImageRef CGBitmapContextCreateImage(const CGContextRef& context) { return context ? context->makeImage() : nullptr; }
