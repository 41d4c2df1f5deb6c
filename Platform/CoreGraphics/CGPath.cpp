/*
 * Records shapes as moves, lines, curves and closes, and plays them back into Cairo for drawing
 * and hit tests. The shape methods go through the basic builders, which keep the current point and
 * the subpath's start in step with the element list. A current point exists once a move has been
 * recorded, so the first element of a path is a move. Arcs, ellipses and rounded corners are
 * stored as cubic curves, leaving playback with no shapes of its own to know about.
 */
#include "CoreGraphics/CGPath.h"

#include <algorithm>
#include <cmath>

namespace {

// Cubic control distance of a quarter circle.
constexpr CGFloat kQuarterArc = 0.5522847498307936;
// The continuous corner starts this many radii from the corner and pulls its
// control points this share of the way to the corner; with these values the
// curve passes through the same mid point as a circular corner of the radius.
constexpr CGFloat kContinuousExtent = 1.28;
// For radius 10 the curve leaves the edge 12.8 from the corner, and its controls lie 12.8 * (1 -
// 0.723), about 3.55, from it. The mid point is then (12.8 + 3 * 3.55) / 8, about 2.93, from each
// edge, matching 10 * (1 - cos 45°).
constexpr CGFloat kContinuousPull = 0.723;

}  // namespace

void CGPath::move(CGPoint p) {
    elements_.push_back({Element::Kind::move, {p}});
    // The start is remembered because closeSubpath returns the current point to it.
    current_ = start_ = p;
    hasCurrent_ = true;
}

void CGPath::addLine(CGPoint p) {
    // With nothing to draw from, the line becomes a move, so its end point starts the path.
    if (!hasCurrent_) return move(p);
    elements_.push_back({Element::Kind::line, {p}});
    current_ = p;
}

void CGPath::addQuadCurve(CGPoint to, CGPoint c) {
    // Without a current point the curve starts at its own first control point. Stored points run
    // controls first, destination last, the reverse of the parameter order.
    if (!hasCurrent_) move(c);
    elements_.push_back({Element::Kind::quad, {c, to}});
    current_ = to;
}

void CGPath::addCurve(CGPoint to, CGPoint c1, CGPoint c2) {
    if (!hasCurrent_) move(c1);
    elements_.push_back({Element::Kind::curve, {c1, c2, to}});
    current_ = to;
}

void CGPath::closeSubpath() {
    if (!hasCurrent_) return;
    elements_.push_back({Element::Kind::close, {}});
    // The current point stays valid after closing, so a following line continues from the
    // subpath's start.
    current_ = start_;
}

void CGPath::addRect(CGRect r) {
    r = CGRectStandardize(r);
    move({CGRectGetMinX(r), CGRectGetMinY(r)});
    addLine({CGRectGetMaxX(r), CGRectGetMinY(r)});
    addLine({CGRectGetMaxX(r), CGRectGetMaxY(r)});
    addLine({CGRectGetMinX(r), CGRectGetMaxY(r)});
    closeSubpath();
}

void CGPath::addEllipse(CGRect r) {
    r = CGRectStandardize(r);
    CGFloat cx = CGRectGetMidX(r), cy = CGRectGetMidY(r);
    CGFloat rx = r.size.width / 2, ry = r.size.height / 2;
    // Scaling the control distance separately for each axis stretches a quarter circle into a
    // quarter ellipse.
    CGFloat kx = rx * kQuarterArc, ky = ry * kQuarterArc;
    // Counter-clockwise in y-up space from the right-most point, as the platform.
    move({cx + rx, cy});
    addCurve({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
    addCurve({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
    addCurve({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
    addCurve({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
    closeSubpath();
}

void CGPath::addArc(CGPoint c, CGFloat radius, CGFloat start, CGFloat end, bool clockwise) {
    // The negated comparison also rejects a NaN radius, which a plain test for a negative radius
    // would let through.
    if (!(radius >= 0) || !std::isfinite(start) || !std::isfinite(end)) return;
    // Sweep in y-up terms: clockwise decreases the angle.
    CGFloat sweep = end - start;
    const CGFloat twoPi = 2 * M_PI;
    if (clockwise) {
        // An end angle on the wrong side is reached by going the other way round: from 0 to π/2
        // clockwise gives π/2 - 2π, a sweep of -3π/2. A difference of exactly 2π gives one full
        // turn.
        if (sweep > 0) sweep = std::fmod(sweep, twoPi) - twoPi;
        if (sweep < -twoPi) sweep = -twoPi;
    } else {
        if (sweep < 0) sweep = twoPi + std::fmod(sweep, twoPi);
        if (sweep > twoPi) sweep = twoPi;
    }
    CGPoint first{c.x + radius * std::cos(start), c.y + radius * std::sin(start)};
    if (hasCurrent_) addLine(first);
    else move(first);
    // Split into pieces of at most a quarter turn, each one cubic.
    int pieces = std::max(1, static_cast<int>(std::ceil(std::fabs(sweep) / (M_PI / 2) - 1e-9)));
    CGFloat step = sweep / pieces;
    // For a quarter turn this is 4/3 * tan(22.5°), about 0.5523, the same as kQuarterArc. It takes
    // the sign of the step, so the control points fall on the correct side in both directions.
    CGFloat k = 4.0 / 3.0 * std::tan(step / 4);
    CGFloat a = start;
    for (int i = 0; i < pieces; ++i) {
        CGFloat b = a + step;
        CGPoint p0{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
        CGPoint p3{c.x + radius * std::cos(b), c.y + radius * std::sin(b)};
        CGPoint c1{p0.x - k * radius * std::sin(a), p0.y + k * radius * std::cos(a)};
        CGPoint c2{p3.x + k * radius * std::sin(b), p3.y - k * radius * std::cos(b)};
        addCurve(p3, c1, c2);
        a = b;
    }
}

void CGPath::addArc(CGPoint t1, CGPoint t2, CGFloat radius) {
    if (!hasCurrent_) return move(t1);
    CGPoint p0 = current_;
    CGFloat ax = p0.x - t1.x, ay = p0.y - t1.y, bx = t2.x - t1.x, by = t2.y - t1.y;
    CGFloat la = std::hypot(ax, ay), lb = std::hypot(bx, by);
    CGFloat cross = ax * by - ay * bx;
    // Coinciding points, a radius of zero or less and collinear lines leave no corner to round, so
    // a plain line to the corner is added.
    if (la == 0 || lb == 0 || radius <= 0 || std::fabs(cross) < 1e-12) return addLine(t1);
    // Rounding can push the cosine slightly beyond 1, where acos would give NaN, hence the clamp.
    CGFloat angle = std::acos(std::clamp((ax * bx + ay * by) / (la * lb), -1.0, 1.0));
    // Distance from the corner to each tangent point: a right angle with radius 2 gives 2 /
    // tan(45°) = 2.
    CGFloat dist = radius / std::tan(angle / 2);
    CGPoint s{t1.x + ax / la * dist, t1.y + ay / la * dist};
    CGPoint e{t1.x + bx / lb * dist, t1.y + by / lb * dist};
    // The centre lies along the bisector, at radius from both tangent points.
    CGFloat nx = -ay / la, ny = ax / la;
    if (cross > 0) nx = -nx, ny = -ny;
    CGPoint center{s.x + nx * radius, s.y + ny * radius};
    CGFloat a0 = std::atan2(s.y - center.y, s.x - center.x);
    CGFloat a1 = std::atan2(e.y - center.y, e.x - center.x);
    addArc(center, radius, a0, a1, cross > 0);
}

void CGPath::addRoundedRect(CGRect r, CGFloat cw, CGFloat ch) {
    r = CGRectStandardize(r);
    // Limiting each radius to half its side keeps neighbouring corners from overlapping; at the
    // limit on both axes the shape is an ellipse.
    cw = std::clamp(cw, 0.0, r.size.width / 2);
    ch = std::clamp(ch, 0.0, r.size.height / 2);
    if (cw == 0 || ch == 0) return addRect(r);
    CGFloat x0 = CGRectGetMinX(r), x1 = CGRectGetMaxX(r), y0 = CGRectGetMinY(r), y1 = CGRectGetMaxY(r);
    CGFloat kx = cw * kQuarterArc, ky = ch * kQuarterArc;
    move({x0 + cw, y0});
    addLine({x1 - cw, y0});
    addCurve({x1, y0 + ch}, {x1 - cw + kx, y0}, {x1, y0 + ch - ky});
    addLine({x1, y1 - ch});
    addCurve({x1 - cw, y1}, {x1, y1 - ch + ky}, {x1 - cw + kx, y1});
    addLine({x0 + cw, y1});
    addCurve({x0, y1 - ch}, {x0 + cw - kx, y1}, {x0, y1 - ch + ky});
    addLine({x0, y0 + ch});
    addCurve({x0 + cw, y0}, {x0, y0 + ch - ky}, {x0 + cw - kx, y0});
    closeSubpath();
}

void CGPath::addRoundedRect(CGRect r, CGFloat radius, unsigned corners, bool continuous) {
    r = CGRectStandardize(r);
    CGFloat half = std::min(r.size.width, r.size.height) / 2;
    // An infinite or NaN radius counts as 0, giving square corners.
    CGFloat rad = std::clamp(std::isfinite(radius) ? radius : 0.0, 0.0, half);
    // The longer continuous extent is capped again: on a side of 20 with radius 9, 11.52 becomes
    // 10, so two corners on one edge meet but do not cross.
    CGFloat extent = continuous ? std::min(rad * kContinuousExtent, half) : rad;
    CGFloat pull = continuous ? kContinuousPull : kQuarterArc;
    CGFloat x0 = CGRectGetMinX(r), x1 = CGRectGetMaxX(r), y0 = CGRectGetMinY(r), y1 = CGRectGetMaxY(r);
    // Each corner: the point where the curve leaves the incoming edge, the
    // corner itself and the point where it joins the outgoing edge.
    struct Corner {
        unsigned bit;
        CGPoint at;
        CGPoint in;
        CGPoint out;
    };
    // The order walks the outline from the end of the minimum-y edge, so closing the subpath draws
    // that edge. Each in and out vector points from the corner along its edge, which lets one
    // formula serve all four.
    const Corner list[4] = {
        {kCGMaxXMinYCorner, {x1, y0}, {-1, 0}, {0, 1}},
        {kCGMaxXMaxYCorner, {x1, y1}, {0, -1}, {-1, 0}},
        {kCGMinXMaxYCorner, {x0, y1}, {1, 0}, {0, -1}},
        {kCGMinXMinYCorner, {x0, y0}, {0, 1}, {1, 0}},
    };
    bool first = true;
    auto to = [&](CGPoint p) {
        if (first) move(p), first = false;
        else addLine(p);
    };
    for (const auto& c : list) {
        CGFloat e = (corners & c.bit) ? extent : 0;
        if (e <= 0) {
            to(c.at);
            continue;
        }
        CGPoint a{c.at.x + c.in.x * e, c.at.y + c.in.y * e};
        CGPoint b{c.at.x + c.out.x * e, c.at.y + c.out.y * e};
        // The pull is measured from the curve's end towards the corner, so the control's distance
        // from the corner is the remaining share.
        CGFloat k = e * (1 - pull);
        to(a);
        addCurve(b, {c.at.x + c.in.x * k, c.at.y + c.in.y * k}, {c.at.x + c.out.x * k, c.at.y + c.out.y * k});
    }
    closeSubpath();
}

void CGPath::addPath(const CGPath& other, const CGAffineTransform& t) {
    for (const auto& e : other.elements_) {
        // Transforming the control points is enough, because an affine map of a Bézier curve is
        // the curve of its mapped points.
        auto p = [&](int i) { return CGPointApplyAffineTransform(e.points[i], t); };
        switch (e.kind) {
        case Element::Kind::move: move(p(0)); break;
        case Element::Kind::line: addLine(p(0)); break;
        // Stored controls come first, so the destination is the last index here and in the cubic
        // case.
        case Element::Kind::quad: addQuadCurve(p(1), p(0)); break;
        case Element::Kind::curve: addCurve(p(2), p(0), p(1)); break;
        case Element::Kind::close: closeSubpath(); break;
        }
    }
}

CGRect CGPath::boundingBox() const {
    CGRect box = CGRectNull;
    for (const auto& e : elements_) {
        // A close has no points of its own; counting its zero-filled slots would pull the origin
        // into the box.
        int n = e.kind == Element::Kind::curve ? 3 : e.kind == Element::Kind::quad ? 2 : e.kind == Element::Kind::close ? 0 : 1;
        // Each point joins as a zero-size rectangle, which a union still counts. Starting from
        // null means an empty path gives the null rectangle.
        for (int i = 0; i < n; ++i) box = CGRectUnion(box, {e.points[i], {0, 0}});
    }
    return box;
}

void CGPath::replay(cairo_t* cr) const {
    CGPoint last{};
    for (const auto& e : elements_) {
        switch (e.kind) {
        case Element::Kind::move:
            cairo_move_to(cr, e.points[0].x, e.points[0].y);
            last = e.points[0];
            break;
        case Element::Kind::line:
            cairo_line_to(cr, e.points[0].x, e.points[0].y);
            last = e.points[0];
            break;
        case Element::Kind::quad: {
            // Degree elevation: Cairo only has cubics.
            CGPoint c = e.points[0], to = e.points[1];
            // Each cubic control lies two thirds of the way from an end point to the quad's
            // control: from 0, 0 through 3, 3 to 6, 0 the controls are 2, 2 and 4, 2.
            cairo_curve_to(cr, last.x + 2.0 / 3 * (c.x - last.x), last.y + 2.0 / 3 * (c.y - last.y),
                           to.x + 2.0 / 3 * (c.x - to.x), to.y + 2.0 / 3 * (c.y - to.y), to.x, to.y);
            last = to;
            break;
        }
        case Element::Kind::curve:
            cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                           e.points[2].y);
            last = e.points[2];
            break;
        case Element::Kind::close: cairo_close_path(cr); break;
        }
    }
}

bool CGPath::containsPoint(CGPoint p, CGPathFillRule rule) const {
    // Cairo's fill test ignores the surface's size and clip, so one pixel is enough to host the
    // context. Its matrix is the identity, so the point is taken in the path's own coordinates.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    replay(cr);
    cairo_set_fill_rule(cr, rule == CGPathFillRule::evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    bool inside = cairo_in_fill(cr, p.x, p.y);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return inside;
}
