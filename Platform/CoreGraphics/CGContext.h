#pragma once
// A drawing context on a Cairo surface with the platform's semantics: user
// space starts unflipped (origin bottom-left, y up) for bitmap contexts,
// paths take the current transform when they are built, arcs' clockwise flag
// is meant in unflipped space, and images are drawn upright in y-up space.
// A context belongs to one thread at a time.

#include <cairo.h>

#include <memory>
#include <vector>

#include "CoreGraphics/CGAffineTransform.h"
#include "CoreGraphics/CGColor.h"
#include "CoreGraphics/CGGradient.h"
#include "CoreGraphics/CGImage.h"
#include "CoreGraphics/CGPath.h"

enum class CGLineCap { butt, round, square };
enum class CGLineJoin { miter, round, bevel };
enum class CGBlendMode { normal, multiply, screen, overlay, darken, lighten, clear, copy, sourceIn, sourceOut,
                         sourceAtop, destinationOver, destinationIn, destinationOut, destinationAtop, xor_,
                         plusDarker, plusLighter };

// Bitmap layout bits of bitmap contexts.
enum CGImageAlphaInfo : unsigned {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
};
inline constexpr unsigned kCGBitmapAlphaInfoMask = 0x1F;
enum class CGInterpolationQuality { default_ = 0, none = 1, low = 2, medium = 4, high = 3 };
inline constexpr unsigned kCGBitmapByteOrder32Little = 2 << 12;

class CGContext {
public:
    // A context drawing on `surface` (one reference taken). With `yUp` the
    // user space is the platform's unflipped one over `height` device units.
    CGContext(cairo_surface_t* surface, bool yUp);
    ~CGContext();
    CGContext(const CGContext&) = delete;
    CGContext& operator=(const CGContext&) = delete;

    cairo_t* cairo() const { return cr_; }
    cairo_surface_t* surface() const { return surface_; }

    void saveGState();
    void restoreGState();
    void translateBy(CGFloat tx, CGFloat ty);
    void scaleBy(CGFloat sx, CGFloat sy);
    void rotate(CGFloat angle);
    void concatenate(const CGAffineTransform& t);
    // The user-to-device transform as the platform reports it (device space
    // of a y-up context has its origin bottom-left).
    CGAffineTransform ctm() const;

    void setLineWidth(CGFloat width);
    void setLineCap(CGLineCap cap);
    void setLineJoin(CGLineJoin join);
    void setLineDash(CGFloat phase, const std::vector<CGFloat>& lengths);
    void setFillColor(const CGColor& color);
    void setStrokeColor(const CGColor& color);
    CGColor fillColor() const { return state().fill; }
    CGColor strokeColor() const { return state().stroke; }
    void setAlpha(CGFloat alpha);
    CGFloat alpha() const { return state().alpha; }
    void setBlendMode(CGBlendMode mode);
    void setShouldAntialias(bool on);

    void beginPath();
    void move(CGPoint p);
    void addLine(CGPoint p);
    void addLines(const std::vector<CGPoint>& points);
    void addCurve(CGPoint to, CGPoint control1, CGPoint control2);
    void addQuadCurve(CGPoint to, CGPoint control);
    void addArc(CGPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle, bool clockwise);
    void addArc(CGPoint tangent1End, CGPoint tangent2End, CGFloat radius);
    void addRect(CGRect rect);
    void addEllipse(CGRect rect);
    void addPath(const CGPath& path);
    void closePath();
    bool isPathEmpty() const;

    // Fill, stroke and clip consume the current path, as on the platform.
    void fillPath(CGPathFillRule rule = CGPathFillRule::winding);
    void strokePath();
    void clip(CGPathFillRule rule = CGPathFillRule::winding);
    void clip(CGRect rect);
    void fill(CGRect rect);
    void stroke(CGRect rect);
    void clear(CGRect rect);
    void fillEllipse(CGRect rect);
    void strokeEllipse(CGRect rect);
    void strokeLineSegments(const std::vector<CGPoint>& points);
    CGRect boundingBoxOfClipPath() const;

    void drawLinearGradient(const CGGradient& gradient, CGPoint start, CGPoint end, unsigned options);
    void drawRadialGradient(const CGGradient& gradient, CGPoint startCenter, CGFloat startRadius, CGPoint endCenter,
                            CGFloat endRadius, unsigned options);
    // Draws the image scaled into `rect`, upright in unflipped space,
    // resampled at the state's interpolation quality.
    void draw(const CGImageRef& image, CGRect rect);
    CGInterpolationQuality interpolationQuality() const { return state().interpolation; }
    void setInterpolationQuality(CGInterpolationQuality quality) { state().interpolation = quality; }

    // The pixels drawn so far, for bitmap contexts.
    CGImageRef makeImage() const;
    std::size_t width() const;
    std::size_t height() const;

private:
    struct State {
        CGColor fill{0, 0, 0, 1};
        CGColor stroke{0, 0, 0, 1};
        CGFloat alpha = 1;
        CGInterpolationQuality interpolation = CGInterpolationQuality::default_;
    };
    const State& state() const { return states_.back(); }
    State& state() { return states_.back(); }
    // Paints `source` through the current clip at the current alpha.
    void paintSource(cairo_pattern_t* pattern);
    void setSource(const CGColor& c);

    cairo_surface_t* surface_;
    cairo_t* cr_;
    bool yUp_;
    std::vector<State> states_;
};

using CGContextRef = std::shared_ptr<CGContext>;

// Only contexts with their own buffer (`data` null), 8 bits per component
// and premultiplied or skipped alpha are made; anything else gives null.
CGContextRef CGBitmapContextCreate(void* data, std::size_t width, std::size_t height, std::size_t bitsPerComponent,
                                   std::size_t bytesPerRow, const std::shared_ptr<CGColorSpace>& space,
                                   unsigned bitmapInfo);
CGImageRef CGBitmapContextCreateImage(const CGContextRef& context);
