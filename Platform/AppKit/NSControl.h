#pragma once
// A view that sends an action to a target when the user operates it: a
// press inside an enabled control highlights it, and the release sends the
// action when the pointer is still inside. The target is held weakly; an
// action is a callable on the target, standing in for a selector. Main
// thread only.

#include <functional>
#include <memory>

#include "AppKit/NSFont.h"
#include "AppKit/NSStringDrawing.h"
#include "AppKit/NSView.h"

class NSControl;

// What the control calls on its target, with itself as sender.
using NSControlAction = std::function<void(NSObject& target, const std::shared_ptr<NSControl>& sender)>;

class NSControl : public NSView {
public:
    using NSView::NSView;
    std::string className() const override { return "NSControl"; }

    std::shared_ptr<NSObject> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<NSObject>& target) { target_ = target; }
    const NSControlAction& action() const { return action_; }
    void setAction(NSControlAction action) { action_ = std::move(action); }
    // Calls `action` on `target`; false when either is missing (the target
    // may be gone) or the control is disabled.
    bool sendActionTo(const NSControlAction& action, const std::shared_ptr<NSObject>& target);

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool on);
    bool isHighlighted() const { return highlighted_; }
    // Subclasses that restyle on highlighting hook in here; tracking calls it.
    virtual void setHighlighted(bool on);

    const std::string& stringValue() const { return stringValue_; }
    virtual void setStringValue(std::string value);
    const std::shared_ptr<NSFont>& font() const { return font_; }
    void setFont(std::shared_ptr<NSFont> font);
    NSTextAlignment alignment() const { return alignment_; }
    void setAlignment(NSTextAlignment a);

    // The view hit test, unless the process-wide test says this control
    // lets the pointer through (then none, so the view behind is hit).
    std::shared_ptr<NSView> hitTest(CGPoint point) override;
    static void setMouseTransparencyTest(std::function<bool(const NSControl&)> test);

    // The size that shows the whole content; the base has no content.
    virtual CGSize sizeThatFits(CGSize) const { return frame().size; }
    virtual void sizeToFit() { setFrameSize(sizeThatFits({0, 0})); }

    void mouseDown(const std::shared_ptr<NSEvent>& e) override;
    void mouseDragged(const std::shared_ptr<NSEvent>& e) override;
    void mouseUp(const std::shared_ptr<NSEvent>& e) override;

protected:
    // Runs on a release inside, before the action is sent (toggles flip here).
    virtual void performClickEffect() {}
    // Controls that send their action themselves on the release answer false,
    // so the base tracking does not send it a second time.
    virtual bool sendsActionOnRelease() const { return true; }
    bool pointInside(const std::shared_ptr<NSEvent>& e) const;

private:
    std::weak_ptr<NSObject> target_;
    NSControlAction action_;
    bool enabled_ = true;
    bool highlighted_ = false;
    bool tracking_ = false;
    std::string stringValue_;
    std::shared_ptr<NSFont> font_ = NSFont::systemFontOfSize(NSFont::systemFontSize());
    NSTextAlignment alignment_ = NSTextAlignment::natural;
};
