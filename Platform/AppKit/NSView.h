#pragma once
// The view tree: geometry in the superview's coordinates (unflipped unless
// isFlipped), conversions between views and to the window, the subview
// list, hit testing, layer backing, demand-driven layout and drawing,
// tracking areas and the appearance inherited down the tree.
//
// Marking (setNeedsDisplay, setNeedsLayout) never draws: the window runs one
// layout and display pass per run-loop turn for everything marked. Main
// thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSAppearance.h"
#include "AppKit/NSGestureRecognizer.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSImageRep.h"
#include "AppKit/NSDragging.h"
#include "AppKit/NSResponder.h"
#include "AppKit/NSTrackingArea.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSNotification.h"
#include "QuartzCore/CALayer.h"

class CIFilter;
class NSViewController;
class NSWindow;

using NSAutoresizingMaskOptions = unsigned long;
inline constexpr NSAutoresizingMaskOptions NSViewNotSizable = 0;
inline constexpr NSAutoresizingMaskOptions NSViewMinXMargin = 1;
inline constexpr NSAutoresizingMaskOptions NSViewWidthSizable = 2;
inline constexpr NSAutoresizingMaskOptions NSViewMaxXMargin = 4;
inline constexpr NSAutoresizingMaskOptions NSViewMinYMargin = 8;
inline constexpr NSAutoresizingMaskOptions NSViewHeightSizable = 16;
inline constexpr NSAutoresizingMaskOptions NSViewMaxYMargin = 32;

// Posted on the default centre with the view as object.
inline const NSNotificationName NSViewFrameDidChangeNotification = "NSViewFrameDidChangeNotification";
inline const NSNotificationName NSViewBoundsDidChangeNotification = "NSViewBoundsDidChangeNotification";

enum class NSWindowOrderingMode : long { below = -1, out = 0, above = 1 };

class NSView : public NSResponder, public CALayerDelegate {
public:
    static std::shared_ptr<NSView> create(CGRect frame = CGRectZero);
    explicit NSView(CGRect frame = CGRectZero);
    ~NSView() override;
    std::string className() const override { return "NSView"; }

    // --- geometry
    CGRect frame() const { return frame_; }
    // One call with the whole rectangle: resizes the bounds, the layer and
    // the autoresizing subviews, and marks the view for layout and display.
    virtual void setFrame(CGRect frame);
    void setFrameOrigin(CGPoint origin) { setFrame({origin, frame_.size}); }
    void setFrameSize(CGSize size) { setFrame({frame_.origin, size}); }
    // The bounds' size follows the frame's; only the origin is the view's own.
    CGRect bounds() const { return {boundsOrigin_, frame_.size}; }
    virtual void setBoundsOrigin(CGPoint origin);
    // Bounds changes (scrolling) are rare and post by default; frame changes
    // happen in every layout pass and post only for views whose frame
    // someone follows.
    bool postsBoundsChangedNotifications() const { return postsBoundsChanged_; }
    void setPostsBoundsChangedNotifications(bool on) { postsBoundsChanged_ = on; }
    bool postsFrameChangedNotifications() const { return postsFrameChanged_; }
    void setPostsFrameChangedNotifications(bool on) { postsFrameChanged_ = on; }
    virtual bool isFlipped() const { return false; }
    // The part of the bounds not clipped away by the superviews; zero
    // outside a window.
    CGRect visibleRect() const;

    // Converts from `view`'s coordinates (the window's base coordinates when
    // null) to this view's, and back.
    CGPoint convertPointFromView(CGPoint point, const std::shared_ptr<NSView>& view) const;
    CGPoint convertPointToView(CGPoint point, const std::shared_ptr<NSView>& view) const;
    CGRect convertRectFromView(CGRect rect, const std::shared_ptr<NSView>& view) const;
    CGRect convertRectToView(CGRect rect, const std::shared_ptr<NSView>& view) const;
    // True when `point` (in this view's coordinates) lies in `rect`, edges
    // as a flipped or unflipped view counts them.
    bool mouseInRect(CGPoint point, CGRect rect) const;

    // --- tree
    std::shared_ptr<NSView> superview() const;
    const std::vector<std::shared_ptr<NSView>>& subviews() const { return subviews_; }
    // Later subviews draw on top. A view already elsewhere moves here.
    virtual void addSubview(const std::shared_ptr<NSView>& view);
    void addSubviewPositioned(const std::shared_ptr<NSView>& view, NSWindowOrderingMode place,
                              const std::shared_ptr<NSView>& relativeTo);
    void setSubviews(const std::vector<std::shared_ptr<NSView>>& views);
    void removeFromSuperview();
    bool isDescendantOf(const std::shared_ptr<NSView>& view) const;
    std::shared_ptr<NSWindow> window() const { return window_.lock(); }
    virtual void viewWillMoveToWindow(const std::shared_ptr<NSWindow>&) {}
    virtual void viewDidMoveToWindow() {}
    virtual void viewWillMoveToSuperview(const std::shared_ptr<NSView>&) {}
    virtual void viewDidMoveToSuperview() {}
    virtual void didAddSubview(const std::shared_ptr<NSView>&) {}
    virtual void willRemoveSubview(const std::shared_ptr<NSView>&) {}

    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    // Colour filters applied, in order, to everything the view and its
    // subviews draw.
    const std::vector<std::shared_ptr<CIFilter>>& contentFilters() const { return contentFilters_; }
    void setContentFilters(std::vector<std::shared_ptr<CIFilter>> filters);
    // The help text the window system shows while the pointer rests on the
    // view; empty for none.
    const std::string& toolTip() const { return toolTip_; }
    // Shown by NSToolTipManager when the pointer rests on the view.
    void setToolTip(std::string text);
    // What assistive technology reads for the view; subclasses may compute it.
    virtual std::optional<std::string> accessibilityLabel() const { return accessibilityLabel_; }
    virtual void setAccessibilityLabel(std::optional<std::string> label) { accessibilityLabel_ = std::move(label); }
    // The name under which tables and collections file the view for reuse.
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }

    // --- dragging destination: a view registered for a pasteboard type is
    // told of drags that carry it while they are over the view.
    void registerForDraggedTypes(std::vector<NSPasteboardType> types) { draggedTypes_ = std::move(types); }
    void unregisterDraggedTypes() { draggedTypes_.clear(); }
    const std::vector<NSPasteboardType>& registeredDraggedTypes() const { return draggedTypes_; }
    virtual NSDragOperation draggingEntered(const std::shared_ptr<NSDraggingInfo>&) { return NSDragOperationNone; }
    virtual NSDragOperation draggingUpdated(const std::shared_ptr<NSDraggingInfo>& info) { return draggingEntered(info); }
    virtual void draggingExited(const std::shared_ptr<NSDraggingInfo>&) {}
    virtual bool performDragOperation(const std::shared_ptr<NSDraggingInfo>&) { return false; }
    // This view or the first descendant (depth first) with `tag`.
    std::shared_ptr<NSView> viewWithTag(long tag);

    bool isHidden() const { return hidden_; }
    virtual void setHidden(bool hidden);
    bool isHiddenOrHasHiddenAncestor() const;
    virtual void viewDidHide() {}
    virtual void viewDidUnhide() {}
    CGFloat alphaValue() const { return alpha_; }
    void setAlphaValue(CGFloat alpha);

    NSAutoresizingMaskOptions autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(NSAutoresizingMaskOptions mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    // Moves and sizes the subviews by their masks after this view's size
    // changed from `oldSize`.
    virtual void resizeSubviewsWithOldSize(CGSize oldSize);
    virtual void resizeWithOldSuperviewSize(CGSize oldSize);

    // --- events
    // The deepest visible view under `point` (in the superview's
    // coordinates), this view when no subview is hit, null outside.
    virtual std::shared_ptr<NSView> hitTest(CGPoint point);
    virtual bool acceptsFirstMouse(const std::shared_ptr<NSEvent>&) { return false; }
    // Whether a press here may drag a window that moves by its background:
    // yes, except on controls, which take presses themselves.
    virtual bool mouseDownCanMoveWindow() const;

    // --- gesture recognisers: the view keeps them.
    void addGestureRecognizer(const std::shared_ptr<NSGestureRecognizer>& recognizer);
    void removeGestureRecognizer(const std::shared_ptr<NSGestureRecognizer>& recognizer);
    const std::vector<std::shared_ptr<NSGestureRecognizer>>& gestureRecognizers() const { return recognizers_; }

    // --- tracking areas
    void addTrackingArea(const std::shared_ptr<NSTrackingArea>& area);
    void removeTrackingArea(const std::shared_ptr<NSTrackingArea>& area);
    std::vector<std::shared_ptr<NSTrackingArea>> trackingAreas() const { return trackingAreas_; }
    // Called when the visible rectangle may have changed (resize, move,
    // joining a window), for views that rebuild their areas.
    virtual void updateTrackingAreas() {}

    // --- layer
    bool wantsLayer() const { return wantsLayer_; }
    // Makes (or drops) the backing layer; without one, layer() is null.
    virtual void setWantsLayer(bool on);
    const std::shared_ptr<CALayer>& layer() const { return layer_; }
    void setLayer(std::shared_ptr<CALayer> layer);
    virtual std::shared_ptr<CALayer> makeBackingLayer();
    // A view that answers true is drawn by updateLayer instead of drawRect.
    virtual bool wantsUpdateLayer() const { return false; }
    virtual void updateLayer() {}
    bool clipsToBounds() const { return clipsToBounds_; }
    void setClipsToBounds(bool on);

    // --- layout and display
    bool needsLayout() const { return needsLayout_; }
    void setNeedsLayout(bool on);
    virtual void layout() {}
    // Lays out this view and then its subviews, where marked.
    void layoutSubtreeIfNeeded();
    bool needsDisplay() const { return !CGRectIsNull(dirty_); }
    void setNeedsDisplay(bool on);
    void setNeedsDisplayInRect(CGRect rect);
    // Draws the view's own content in its coordinates; the current graphics
    // context is set up for it.
    virtual void drawRect(CGRect dirtyRect) { (void)dirtyRect; }
    // The view and its subviews drawn into `context`, whose user space is
    // this view's superview's (unflipped when there is none).
    void displayInContext(CGContext& context, CGRect dirtyInSuperview);
    // A bitmap of `rect` at the window's scale, ready for cacheDisplayInRect;
    // null for an empty rectangle.
    std::shared_ptr<NSBitmapImageRep> bitmapImageRepForCachingDisplayInRect(CGRect rect);
    void cacheDisplayInRect(CGRect rect, const std::shared_ptr<NSBitmapImageRep>& rep);

    // --- appearance
    const std::shared_ptr<NSAppearance>& appearance() const { return appearance_; }
    void setAppearance(std::shared_ptr<NSAppearance> appearance);
    // The view's own appearance, else its superview's, else the window's,
    // else the application's.
    std::shared_ptr<NSAppearance> effectiveAppearance() const;
    // The platform's own handling runs the process-wide hook, when one is
    // set; an override reaches it only by calling this implementation.
    virtual void viewDidChangeEffectiveAppearance();
    static void setEffectiveAppearanceChangeHook(std::function<void(NSView&)> hook);

    // CALayerDelegate
    void drawLayerInContext(CALayer& layer, CGContext& context) override;
    std::optional<std::shared_ptr<CAAnimation>> actionForLayer(CALayer& layer, const std::string& key) override;
    // The view's layer tree changed what it shows: the view is redrawn on
    // the window's next pass.
    void layerDidChange(CALayer& layer) override;

    // The controller whose view this is (set by the controller).
    std::shared_ptr<NSViewController> viewController() const { return viewController_.lock(); }
    void setViewController(const std::shared_ptr<NSViewController>& controller);
    // The controller, which answers to the superview (or the window for a
    // content view); without a controller the superview.
    std::shared_ptr<NSResponder> nextResponder() const override;
    std::shared_ptr<NSResponder> responderAfterController() const;

    // The window sends these as the view joins and leaves it.
    void setWindow(const std::shared_ptr<NSWindow>& window);
    // Called by the window when its own appearance changes.
    void effectiveAppearanceMayHaveChanged(const std::shared_ptr<NSAppearance>& before);
    // Dirty rectangles travel up to the window.
    void markDirtyInWindow(CGRect rectInSelf);

protected:
    // The transform from this view's coordinates to its superview's.
    CGPoint toSuperview(CGPoint p) const;
    CGPoint fromSuperview(CGPoint p) const;

private:
    void insertSubview(const std::shared_ptr<NSView>& view, std::size_t index);
    void detach(const NSView* view);
    void ensureLayerDelegate();
    void syncLayerGeometry();
    void drawOwnContent(CGContext& context, CGRect dirtyInSelf);
    // This view's layer or content, then its subviews, in the frame's own
    // unflipped space; `dirty` is in the view's coordinates.
    void drawSubtree(CGContext& context, CGRect dirty);
    CGPoint toWindow(CGPoint p) const;
    CGPoint fromWindow(CGPoint p) const;
    void scheduleInWindow();
    void notifyHiddenChange(bool hidden);

    CGRect frame_{};
    CGPoint boundsOrigin_{};
    bool postsBoundsChanged_ = true;
    bool postsFrameChanged_ = false;
    // The superview owns this view and clears the pointer when it goes.
    NSView* superview_ = nullptr;
    std::vector<std::shared_ptr<NSView>> subviews_;
    std::weak_ptr<NSWindow> window_;
    std::weak_ptr<NSViewController> viewController_;
    long tag_ = -1;
    std::string identifier_;
    std::vector<NSPasteboardType> draggedTypes_;
    bool hidden_ = false;
    std::string toolTip_;
    std::vector<std::shared_ptr<CIFilter>> contentFilters_;
    std::optional<std::string> accessibilityLabel_;
    CGFloat alpha_ = 1;
    NSAutoresizingMaskOptions autoresizingMask_ = NSViewNotSizable;
    bool autoresizesSubviews_ = true;
    std::vector<std::shared_ptr<NSTrackingArea>> trackingAreas_;
    std::vector<std::shared_ptr<NSGestureRecognizer>> recognizers_;
    bool wantsLayer_ = false;
    std::shared_ptr<CALayer> layer_;
    bool clipsToBounds_ = false;
    // A new view is laid out before it is first drawn.
    bool needsLayout_ = true;
    CGRect dirty_ = CGRectNull;
    std::shared_ptr<NSAppearance> appearance_;
};
