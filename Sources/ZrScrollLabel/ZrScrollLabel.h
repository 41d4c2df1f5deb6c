#pragma once
// A single-line label drawn by a text layer. Text wider than the view is
// truncated at rest; while the pointer is over it, the whole text slides
// left until its end shows, pauses half a second, slides back, pauses, and
// repeats until the pointer leaves. The slides are Core Animation
// translations of the text layer, the pauses main-queue delays. A click
// calls `clickHandler`. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppKit/NSColor.h"
#include "AppKit/NSFont.h"
#include "AppKit/NSView.h"
#include "QuartzCore/CAAnimation.h"
#include "QuartzCore/CATextLayer.h"

class ZrScrollLabel : public NSView {
public:
    using ClickHandler = std::function<void(const std::shared_ptr<ZrScrollLabel>&)>;

    explicit ZrScrollLabel(CGRect frame = CGRectZero);
    static std::shared_ptr<ZrScrollLabel> create(CGRect frame = CGRectZero);
    ~ZrScrollLabel() override;
    std::string className() const override { return "ZrScrollLabel"; }

    virtual std::optional<std::string> text() const;
    virtual void setText(std::optional<std::string> text);
    virtual std::shared_ptr<NSFont> font() const;
    virtual void setFont(const std::shared_ptr<NSFont>& font);
    virtual std::shared_ptr<NSColor> textColor() const;
    virtual void setTextColor(const std::shared_ptr<NSColor>& color);
    virtual NSLineBreakMode lineBreakMode() const;
    virtual void setLineBreakMode(NSLineBreakMode mode);
    virtual bool isScrollEnable() const { return isScrollEnable_; }
    virtual void setScrollEnable(bool on) { isScrollEnable_ = on; }
    // Points per second; 0 stands for the default 40.
    virtual unsigned long speed() const { return speed_; }
    virtual void setSpeed(unsigned long speed);
    virtual const ClickHandler& clickHandler() const { return clickHandler_; }
    virtual void setClickHandler(ClickHandler handler) { clickHandler_ = std::move(handler); }

    // Makes the view exactly as large as its text; returns that size.
    virtual CGSize sizeToFit();
    // The text's size in the current font, rounded up to whole points.
    virtual CGSize textSize() const { return textSize_; }
    virtual bool canScroll() const { return canScroll_; }
    virtual CGFloat animationDuration() const { return animationDuration_; }
    virtual CGRect scrollOriginFrame() const { return scrollOriginFrame_; }
    virtual CGRect originFrame() const { return originFrame_; }

    // Told by the slides the label started when they stop.
    virtual void animationDidStop(const std::shared_ptr<CAAnimation>& animation, bool finished);
    virtual std::shared_ptr<CABasicAnimation> makeScrollAnimation();
    virtual std::shared_ptr<CABasicAnimation> makeReverseScrollAnimation();
    virtual const std::shared_ptr<CATextLayer>& textLayer();

    void layout() override;
    void mouseEntered(const std::shared_ptr<NSEvent>& e) override;
    void mouseExited(const std::shared_ptr<NSEvent>& e) override;
    void mouseDown(const std::shared_ptr<NSEvent>& e) override;

private:
    class AnimationDelegate;
    void initialize();
    void addMouseTrackingArea();
    void removeAllTrackingAreas();
    std::shared_ptr<CABasicAnimation> makeSlide(CAValue target);
    // Adds the slide made by `make` under `key` after the pause, unless the
    // pointer has left by then.
    void schedulePause(std::shared_ptr<CABasicAnimation> (ZrScrollLabel::*make)(), const std::string& key);

    bool isScrollEnable_ = true;
    unsigned long speed_ = 40;
    ClickHandler clickHandler_;
    CGSize textSize_{};
    bool canScroll_ = false;
    CGFloat animationDuration_ = 0;
    CGRect scrollOriginFrame_{};
    CGRect originFrame_{};
    std::shared_ptr<CATextLayer> textLayer_;
    // The layer keeps the face and size; this is the same font as an object.
    std::shared_ptr<NSFont> font_ = NSFont::systemFontOfSize(13);
    // The layer's string cannot be absent; this tells "no text" from "".
    bool hasText_ = false;
    // The layer keeps its animations and they keep their delegate; the
    // delegate holds the label weakly so that no cycle outlives the label.
    std::shared_ptr<AnimationDelegate> animationDelegate_;
    // Counts pointer exits, so that a pause begun during one hover does not
    // start a slide after the pointer has left.
    unsigned long hoverGeneration_ = 0;
    bool hovering_ = false;
};
