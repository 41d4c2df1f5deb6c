#pragma once
// The layer tree: geometry (bounds, position, anchor point, transform),
// appearance (background, border, corner radius with masked corners and
// the continuous curve, opacity, contents with gravity and scale, a mask
// layer) and animations on any animatable key path. Layers use the
// platform's unflipped coordinates (y up). Main thread only, like the
// animation engine that drives them.
//
// Nothing here draws when a property changes: every change that alters what
// the tree shows (a property, the tree, contents, an animation's start, frame
// and end) tells the host of the tree, the delegate of the nearest layer up
// the superlayer chain that has one, which marks itself for the next display
// pass. A view is that host for the layer it owns.

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CoreGraphics/CGContext.h"
#include "Foundation/NSObject.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CAAnimationEngine.h"
#include "QuartzCore/CATransaction.h"
#include "QuartzCore/CATransform3D.h"

class CALayer;

using CALayerContentsGravity = std::string;
extern const CALayerContentsGravity kCAGravityCenter;
extern const CALayerContentsGravity kCAGravityTop;
extern const CALayerContentsGravity kCAGravityBottom;
extern const CALayerContentsGravity kCAGravityLeft;
extern const CALayerContentsGravity kCAGravityRight;
extern const CALayerContentsGravity kCAGravityTopLeft;
extern const CALayerContentsGravity kCAGravityTopRight;
extern const CALayerContentsGravity kCAGravityBottomLeft;
extern const CALayerContentsGravity kCAGravityBottomRight;
extern const CALayerContentsGravity kCAGravityResize;
extern const CALayerContentsGravity kCAGravityResizeAspect;
extern const CALayerContentsGravity kCAGravityResizeAspectFill;

using CALayerCornerCurve = std::string;
extern const CALayerCornerCurve kCACornerCurveCircular;    // "circular"
extern const CALayerCornerCurve kCACornerCurveContinuous;  // "continuous"

enum CACornerMask : unsigned {
    kCALayerMinXMinYCorner = 1,
    kCALayerMaxXMinYCorner = 2,
    kCALayerMinXMaxYCorner = 4,
    kCALayerMaxXMaxYCorner = 8,
};

// What layer contents can be besides a bitmap: images of the desktop
// classes hand over the bitmap that suits the layer's scale.
class CALayerContents {
public:
    virtual ~CALayerContents() = default;
    virtual CGImageRef layerContentsImage(CGFloat contentsScale) const = 0;
    // Size in points (the bitmap's pixels over its scale).
    virtual CGSize layerContentsSize() const = 0;
};

// The view that owns a layer draws it, lays it out and decides its actions.
class CALayerDelegate {
public:
    virtual ~CALayerDelegate() = default;
    virtual void drawLayerInContext(CALayer&, CGContext&) {}
    virtual void layoutSublayersOfLayer(CALayer&) {}
    // nullopt: no opinion, the layer decides; a null animation: no action.
    virtual std::optional<std::shared_ptr<CAAnimation>> actionForLayer(CALayer&, const std::string&) {
        return std::nullopt;
    }
    // What `layer` (this delegate's layer or one below it) shows changed; the
    // host marks itself for display and draws on its next pass.
    virtual void layerDidChange(CALayer& layer) { (void)layer; }
};

class CALayer : public NSObject, public CAAnimationClient {
public:
    static std::shared_ptr<CALayer> layer() { return std::make_shared<CALayer>(); }
    CALayer();
    ~CALayer() override;
    std::string className() const override { return "CALayer"; }

    // --- geometry
    CGRect bounds() const { return model_.bounds; }
    void setBounds(CGRect r);
    CGPoint position() const { return model_.position; }
    void setPosition(CGPoint p);
    CGPoint anchorPoint() const { return model_.anchorPoint; }
    void setAnchorPoint(CGPoint p);
    CGFloat zPosition() const { return model_.zPosition; }
    void setZPosition(CGFloat z);
    CATransform3D transform() const { return model_.transform; }
    void setTransform(const CATransform3D& t);
    CGAffineTransform affineTransform() const { return CATransform3DGetAffineTransform(model_.transform); }
    void setAffineTransform(const CGAffineTransform& t) { setTransform(CATransform3DMakeAffineTransform(t)); }
    // The bounds as the superlayer sees them (the box around the transformed
    // bounds); setting it places an untransformed layer.
    CGRect frame() const;
    void setFrame(CGRect r);

    // --- appearance
    CGColorRef backgroundColor() const { return model_.backgroundColor; }
    void setBackgroundColor(CGColorRef c);
    CGColorRef borderColor() const { return model_.borderColor; }
    void setBorderColor(CGColorRef c);
    CGFloat borderWidth() const { return model_.borderWidth; }
    void setBorderWidth(CGFloat w);
    CGFloat cornerRadius() const { return model_.cornerRadius; }
    virtual void setCornerRadius(CGFloat r);
    unsigned maskedCorners() const { return maskedCorners_; }
    void setMaskedCorners(unsigned corners);
    const CALayerCornerCurve& cornerCurve() const { return cornerCurve_; }
    void setCornerCurve(CALayerCornerCurve curve);
    bool masksToBounds() const { return masksToBounds_; }
    void setMasksToBounds(bool on);
    float opacity() const { return static_cast<float>(model_.opacity); }
    void setOpacity(float o);
    bool isHidden() const { return model_.hidden; }
    void setHidden(bool h);
    // Kept for the platform's interface; Cairo always smooths edges.
    bool allowsEdgeAntialiasing() const { return edgeAntialiasing_; }
    void setAllowsEdgeAntialiasing(bool on) { edgeAntialiasing_ = on; }
    const std::shared_ptr<CALayer>& mask() const { return mask_; }
    void setMask(std::shared_ptr<CALayer> mask);

    // --- contents
    const std::shared_ptr<CALayerContents>& contents() const { return contents_; }
    void setContents(std::shared_ptr<CALayerContents> contents);
    void setContents(CGImageRef image, CGFloat scale = 1);
    const CALayerContentsGravity& contentsGravity() const { return contentsGravity_; }
    void setContentsGravity(CALayerContentsGravity g);
    CGFloat contentsScale() const { return contentsScale_; }
    void setContentsScale(CGFloat s);

    // --- tree
    std::shared_ptr<CALayer> superlayer() const { return superlayer_.lock(); }
    const std::vector<std::shared_ptr<CALayer>>& sublayers() const { return sublayers_; }
    void addSublayer(const std::shared_ptr<CALayer>& layer);
    void insertSublayer(const std::shared_ptr<CALayer>& layer, std::size_t index);
    void removeFromSuperlayer();
    void setSublayers(std::vector<std::shared_ptr<CALayer>> layers);
    std::weak_ptr<CALayerDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<CALayerDelegate> d) { delegate_ = std::move(d); }
    // A name for finding a layer in tests and logs.
    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }

    // --- layout and display
    // Both mark the host too, so that the next display pass lays out or
    // redraws the layer.
    void setNeedsLayout();
    bool needsLayout() const { return needsLayout_; }
    void layoutIfNeeded();
    virtual void layoutSublayers();
    void setNeedsDisplay();
    bool needsDisplay() const { return needsDisplay_; }
    // Draws the layer's own content (not its background or sublayers), in
    // its bounds' coordinates; the base asks the delegate.
    virtual void drawInContext(CGContext& context);
    // Draws the tree as it looks now (presentation values) into `context`,
    // whose current user space is this layer's superlayer space.
    void renderInContext(CGContext& context);

    // --- key paths
    // "bounds", "bounds.size", "bounds.origin", "position", "position.x",
    // "position.y", "anchorPoint", "zPosition", "opacity", "hidden",
    // "backgroundColor", "borderColor", "borderWidth", "cornerRadius",
    // "transform", "transform.rotation.z" ("transform.rotation"),
    // "transform.scale", "transform.scale.x", "transform.scale.y",
    // "transform.translation.x", "transform.translation.y".
    std::optional<CAValue> valueForKeyPath(const std::string& keyPath) const;
    // Sets the model value as its setter does (with the setter's action).
    bool setValueForKeyPath(const std::string& keyPath, const CAValue& value);
    static bool isAnimatableKeyPath(const std::string& keyPath);

    // --- animations
    // Copies `animation` and runs it under `key` (an animation already under
    // that key is removed first and told it did not finish).
    void addAnimation(const std::shared_ptr<CAAnimation>& animation, const std::string& key);
    void removeAnimationForKey(const std::string& key);
    void removeAllAnimations();
    // The copy running under `key`.
    std::shared_ptr<CAAnimation> animationForKey(const std::string& key) const;
    std::vector<std::string> animationKeys() const;
    // A copy of this layer with the values the animations give now (no
    // sublayers).
    std::shared_ptr<CALayer> presentationLayer() const;
    // The layer's implicit action for a change of `key`: the delegate's
    // answer, else a basic animation from the value on screen when the layer
    // has been drawn before and the transaction allows actions.
    virtual std::shared_ptr<CAAnimation> actionForKey(const std::string& key);

    bool advanceAnimations(double now) override;

protected:
    // Tells the host of the tree that what this layer shows changed.
    void hostNeedsDisplay();
    // Sets a drawn property that no animation moves; a new value marks the
    // layer for display.
    template <class T, class V>
    void setDrawn(T& field, V&& value) {
        if (field == value) return;
        field = std::forward<V>(value);
        setNeedsDisplay();
    }
    // A copy for presentation: subclasses copy their own state over too.
    virtual std::shared_ptr<CALayer> makePresentationCopy() const;
    void copyStateFrom(const CALayer& other);
    // Subclasses' own drawing in bounds coordinates, after contents.
    virtual void drawOwnContent(CGContext&) {}

    struct Properties {
        CGRect bounds{};
        CGPoint position{};
        CGPoint anchorPoint{0.5, 0.5};
        CGFloat zPosition = 0;
        CATransform3D transform{};
        CGColorRef backgroundColor;
        CGColorRef borderColor = CGColor{0, 0, 0, 1};
        CGFloat borderWidth = 0;
        CGFloat cornerRadius = 0;
        double opacity = 1;
        bool hidden = false;
    };
    static std::optional<CAValue> read(const Properties& p, const std::string& keyPath);
    static bool write(Properties& p, const std::string& keyPath, const CAValue& value);
    // The model properties with the animations applied at `now`.
    Properties presentationAt(double now) const;
    // The path of the rounded bounds, inset by `inset`.
    CGPath boundsPath(const Properties& p, CGFloat inset) const;

private:
    struct Running {
        std::string key;
        std::shared_ptr<CAAnimation> animation;
        std::string keyPath;
        double begin = 0;
        std::optional<CAValue> from, to;  // none: the model value when evaluated
        bool started = false;
        bool ended = false;
        std::vector<std::shared_ptr<CATransactionGroup>> groups;
    };
    void change(const std::string& key, const std::function<void(Properties&)>& apply);
    void stopped(Running& r, bool finished);
    void render(CGContext& context, double now);
    void drawContents(CGContext& context, const Properties& p);
    // Paints `content` through this layer's outline when this layer is a
    // plain shape (opaque fill or border); false when it needs a full render.
    bool fillShapeMask(CGContext& context, cairo_pattern_t* content) const;

    Properties model_;
    unsigned maskedCorners_ = 15;
    CALayerCornerCurve cornerCurve_ = "circular";
    bool masksToBounds_ = false;
    bool edgeAntialiasing_ = false;
    std::shared_ptr<CALayer> mask_;
    std::shared_ptr<CALayerContents> contents_;
    CALayerContentsGravity contentsGravity_ = "resize";
    CGFloat contentsScale_ = 1;
    std::weak_ptr<CALayer> superlayer_;
    std::vector<std::shared_ptr<CALayer>> sublayers_;
    std::weak_ptr<CALayerDelegate> delegate_;
    std::string name_;
    bool needsLayout_ = false;
    bool needsDisplay_ = false;
    bool drawn_ = false;
    std::vector<Running> running_;
};
