#pragma once
// Paths kept as a list of elements in their own coordinates, replayed into a
// Cairo context when drawn, so one path can be filled, stroked and used as a
// clip or a layer mask any number of times.

#include <cairo.h>

#include <memory>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"

enum class CGPathFillRule { winding, evenOdd };

// Corners of a rectangle in its own (unflipped) coordinates; the layer's
// masked-corner bits use the same values.
enum CGRectCorner : unsigned {
    kCGMinXMinYCorner = 1,
    kCGMaxXMinYCorner = 2,
    kCGMinXMaxYCorner = 4,
    kCGMaxXMaxYCorner = 8,
    kCGAllCorners = 15,
};

class CGPath {
public:
    struct Element {
        enum class Kind { move, line, quad, curve, close } kind;
        CGPoint points[3];
    };

    void move(CGPoint p);
    void addLine(CGPoint p);
    void addQuadCurve(CGPoint to, CGPoint control);
    void addCurve(CGPoint to, CGPoint control1, CGPoint control2);
    void closeSubpath();
    void addRect(CGRect rect);
    void addEllipse(CGRect rect);
    // As the platform: with a current point, a line runs to the arc's start.
    // `clockwise` is meant in unflipped (y-up) space: angles decrease.
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    // The arc of `radius` tangent to the lines current point -> t1 and t1 -> t2.
    void addArc(CGPoint tangent1End, CGPoint tangent2End, CGFloat radius);
    void addRoundedRect(CGRect rect, CGFloat cornerWidth, CGFloat cornerHeight);
    // A rectangle whose corners in `corners` are rounded with `radius` (kept to
    // half the shorter side); `continuous` gives the smoother corner curve
    // that starts further along each edge.
    void addRoundedRect(CGRect rect, CGFloat radius, unsigned corners, bool continuous);
    void addPath(const CGPath& other, const CGAffineTransform& transform = CGAffineTransformIdentity);

    bool isEmpty() const { return elements_.empty(); }
    bool hasCurrentPoint() const { return hasCurrent_; }
    CGPoint currentPoint() const { return current_; }
    const std::vector<Element>& elements() const { return elements_; }
    // The smallest rectangle holding every point, control points included.
    CGRect boundingBox() const;
    bool containsPoint(CGPoint p, CGPathFillRule rule) const;

    // Appends the path to `cr`'s current path under its current matrix.
    void replay(cairo_t* cr) const;

private:
    std::vector<Element> elements_;
    CGPoint current_{};
    CGPoint start_{};
    bool hasCurrent_ = false;
};

using CGMutablePath = CGPath;
using CGPathRef = std::shared_ptr<const CGPath>;
