/*
 * Does arithmetic on animation values by looking at which kind each variant holds. Interpolation
 * handles colours first, then requires equal kinds and blends number by number, except that
 * transforms go through their decomposed parts. Adding and subtracting also require equal kinds
 * and otherwise hand back one operand unchanged.
 */
#include "QuartzCore/CAValue.h"

namespace {

// Does not clamp t, so a value outside 0 to 1 overshoots: from 10 to 20 at 1.5 gives 25.
double mix(double a, double b, double t) { return a + (b - a) * t; }

}  // namespace

CAValue CAValueInterpolate(const CAValue& a, const CAValue& b, double t) {
    bool aColour = std::holds_alternative<CGColor>(a) || std::holds_alternative<std::monostate>(a);
    bool bColour = std::holds_alternative<CGColor>(b) || std::holds_alternative<std::monostate>(b);
    // Must come before the index check, because a colour and an empty value differ in kind yet
    // still blend.
    if (aColour && bColour && (std::holds_alternative<CGColor>(a) || std::holds_alternative<CGColor>(b))) {
        CGColorRef ca = std::holds_alternative<CGColor>(a) ? CGColorRef(std::get<CGColor>(a)) : std::nullopt;
        CGColorRef cb = std::holds_alternative<CGColor>(b) ? CGColorRef(std::get<CGColor>(b)) : std::nullopt;
        return CGColorInterpolate(ca, cb, t);
    }
    // Kinds that cannot blend hold a until t reaches 1, then jump to b. Past this line the
    // std::get calls on b cannot throw.
    if (a.index() != b.index()) return t < 1 ? a : b;
    if (auto* x = std::get_if<double>(&a)) return mix(*x, std::get<double>(b), t);
    if (auto* p = std::get_if<CGPoint>(&a)) {
        auto q = std::get<CGPoint>(b);
        return CGPoint{mix(p->x, q.x, t), mix(p->y, q.y, t)};
    }
    if (auto* s = std::get_if<CGSize>(&a)) {
        auto r = std::get<CGSize>(b);
        return CGSize{mix(s->width, r.width, t), mix(s->height, r.height, t)};
    }
    if (auto* r = std::get_if<CGRect>(&a)) {
        auto q = std::get<CGRect>(b);
        return CGRect{{mix(r->origin.x, q.origin.x, t), mix(r->origin.y, q.origin.y, t)},
                      {mix(r->size.width, q.size.width, t), mix(r->size.height, q.size.height, t)}};
    }
    if (auto* m = std::get_if<CATransform3D>(&a)) {
        // Blending matrix entries would shrink a turning layer: halfway from 0 to a quarter turn
        // the first row would be (0.5, 0.5), of length 0.71. Blending the parts keeps the scale at
        // 1 and the angle at pi/4.
        auto pa = CATransform3DDecompose(*m), pb = CATransform3DDecompose(std::get<CATransform3D>(b));
        CATransformParts p{mix(pa.translationX, pb.translationX, t), mix(pa.translationY, pb.translationY, t),
                           mix(pa.scaleX, pb.scaleX, t), mix(pa.scaleY, pb.scaleY, t),
                           mix(pa.rotationZ, pb.rotationZ, t)};
        return CATransform3DCompose(p);
    }
    // Reached only when both values are empty.
    return b;
}

CAValue CAValueAdd(const CAValue& a, const CAValue& b) {
    if (a.index() != b.index()) return b;
    if (auto* x = std::get_if<double>(&a)) return *x + std::get<double>(b);
    if (auto* p = std::get_if<CGPoint>(&a)) return CGPoint{p->x + std::get<CGPoint>(b).x, p->y + std::get<CGPoint>(b).y};
    if (auto* s = std::get_if<CGSize>(&a))
        return CGSize{s->width + std::get<CGSize>(b).width, s->height + std::get<CGSize>(b).height};
    // The order matters: a is applied first, then b.
    if (auto* m = std::get_if<CATransform3D>(&a)) return CATransform3DConcat(*m, std::get<CATransform3D>(b));
    // Rectangles and colours are not summed; b replaces a.
    return b;
}

CAValue CAValueSubtract(const CAValue& a, const CAValue& b) {
    if (a.index() != b.index()) return a;
    if (auto* x = std::get_if<double>(&a)) return *x - std::get<double>(b);
    if (auto* p = std::get_if<CGPoint>(&a)) return CGPoint{p->x - std::get<CGPoint>(b).x, p->y - std::get<CGPoint>(b).y};
    if (auto* s = std::get_if<CGSize>(&a))
        return CGSize{s->width - std::get<CGSize>(b).width, s->height - std::get<CGSize>(b).height};
    return a;
}

double CAValueNumber(const CAValue& v, double fallback) {
    if (auto* x = std::get_if<double>(&v)) return *x;
    return fallback;
}
