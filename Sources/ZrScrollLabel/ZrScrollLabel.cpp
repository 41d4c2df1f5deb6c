/*
 * Shows one line of text in a layer and, while the pointer is over it, slides text too wide for
 * the view back and forth. Setting text or font measures the text; layout then derives the resting
 * frame, the full-width frame, whether sliding is needed and how long a slide takes. mouseEntered
 * starts the first slide, and from there animationDidStop keeps the cycle going: forward, pause,
 * reverse, pause, forward. mouseExited restores the resting frame and raises hoverGeneration_,
 * which makes a pending pause do nothing.
 */
#include "ZrScrollLabel/ZrScrollLabel.h"

#include <limits>
#include <cmath>

#include "AppKit/NSScreen.h"
#include "AppKit/NSStringDrawing.h"
#include "Dispatch/DispatchQueue.h"
#include "QuartzCore/CAMediaTimingFunction.h"

namespace {

constexpr double kPause = 0.5;
constexpr unsigned long kDefaultSpeed = 40;
constexpr const char* kScrollKey = "scroll";
constexpr const char* kReverseScrollKey = "reverseScroll";

}  // namespace

// Holds the label weakly because the label owns this delegate; a strong pointer back would keep
// both alive for good.
class ZrScrollLabel::AnimationDelegate : public CAAnimationDelegate {
public:
    explicit AnimationDelegate(std::weak_ptr<ZrScrollLabel> label) : label_(std::move(label)) {}
    void animationDidStop(const std::shared_ptr<CAAnimation>& animation, bool finished) override {
        if (auto label = label_.lock()) label->animationDidStop(animation, finished);
    }

private:
    std::weak_ptr<ZrScrollLabel> label_;
};

ZrScrollLabel::ZrScrollLabel(CGRect frame) : NSView(frame) {}

std::shared_ptr<ZrScrollLabel> ZrScrollLabel::create(CGRect frame) {
    auto label = std::make_shared<ZrScrollLabel>(frame);
    // Done after construction because initialize() needs self(), which requires an owning shared
    // pointer.
    label->initialize();
    return label;
}

ZrScrollLabel::~ZrScrollLabel() {
    // The delegate's weak pointer can no longer be locked at this point, so a stop reported by
    // this removal does not reach the label being destroyed.
    if (textLayer_) textLayer_->removeAllAnimations();
}

void ZrScrollLabel::initialize() {
    animationDelegate_ = std::make_shared<AnimationDelegate>(self<ZrScrollLabel>());
    setWantsLayer(true);
    if (auto own = layer()) {
        own->addSublayer(textLayer());
        // Clips the text layer, which is wider than the view while it slides.
        own->setMasksToBounds(true);
    }
}

const std::shared_ptr<CATextLayer>& ZrScrollLabel::textLayer() {
    if (!textLayer_) {
        textLayer_ = CATextLayer::layer();
        textLayer_->setTruncationMode(kCATruncationMiddle);
        textLayer_->setWrapped(false);
        textLayer_->setFont(font_->spec());
        textLayer_->setFontSize(13);
        auto screen = NSScreen::mainScreen();
        textLayer_->setContentsScale(screen ? screen->backingScaleFactor() : 1.0);
    }
    return textLayer_;
}

// --- properties kept in the text layer

std::optional<std::string> ZrScrollLabel::text() const {
    // The layer holds an empty string both for no text and for empty text; hasText_ tells them
    // apart.
    if (!textLayer_ || !hasText_) return std::nullopt;
    return textLayer_->string();
}

void ZrScrollLabel::setText(std::optional<std::string> text) {
    auto& layer = textLayer();
    hasText_ = text.has_value();
    layer->setString(text.value_or(""));
    // Clearing the text also resets all measured geometry, so hovering cannot start a slide from
    // old values.
    if (!text) {
        textSize_ = CGSizeZero;
        originFrame_ = CGRectZero;
        scrollOriginFrame_ = CGRectZero;
        canScroll_ = false;
        animationDuration_ = 0;
        layer->removeAllAnimations();
        setNeedsLayout(true);
        return;
    }
    NSStringAttributes attributes;
    attributes.font = font();
    CGRect measured = boundingRectWithSize(*text, {std::numeric_limits<CGFloat>::max(), std::numeric_limits<CGFloat>::max()},
                                           NSStringDrawingUsesLineFragmentOrigin | NSStringDrawingUsesFontLeading,
                                           attributes);
    // Measured without a width limit, so this is the size of the unwrapped text. Rounding up keeps
    // the last fraction from being cut: 120.3 becomes 121.
    textSize_ = {std::ceil(measured.size.width), std::ceil(measured.size.height)};
    setNeedsLayout(true);
}

std::shared_ptr<NSFont> ZrScrollLabel::font() const { return font_; }

void ZrScrollLabel::setFont(const std::shared_ptr<NSFont>& font) {
    if (!font) return;
    font_ = font;
    auto& layer = textLayer();
    layer->setFont(font->spec());
    layer->setFontSize(font->pointSize());
    // The measured size depends on the font, so the same text is set again to measure it anew.
    // Absent text stays absent and takes the clearing path.
    setText(text());
}

std::shared_ptr<NSColor> ZrScrollLabel::textColor() const {
    if (!textLayer_ || !textLayer_->foregroundColor()) return nullptr;
    return NSColor::colorWithCGColor(*textLayer_->foregroundColor());
}

void ZrScrollLabel::setTextColor(const std::shared_ptr<NSColor>& color) {
    textLayer()->setForegroundColor(color ? CGColorRef(color->CGColor()) : std::nullopt);
}

NSLineBreakMode ZrScrollLabel::lineBreakMode() const {
    const auto& mode = textLayer_ ? textLayer_->truncationMode() : kCATruncationMiddle;
    if (mode == kCATruncationStart) return NSLineBreakMode::byTruncatingHead;
    if (mode == kCATruncationEnd) return NSLineBreakMode::byTruncatingTail;
    return NSLineBreakMode::byTruncatingMiddle;
}

void ZrScrollLabel::setLineBreakMode(NSLineBreakMode mode) {
    // Wrapping and clipping have no meaning on one sliding line.
    switch (mode) {
    case NSLineBreakMode::byTruncatingHead: textLayer()->setTruncationMode(kCATruncationStart); break;
    case NSLineBreakMode::byTruncatingTail: textLayer()->setTruncationMode(kCATruncationEnd); break;
    case NSLineBreakMode::byTruncatingMiddle: textLayer()->setTruncationMode(kCATruncationMiddle); break;
    default: break;
    }
}

void ZrScrollLabel::setSpeed(unsigned long speed) {
    // layout() divides by speed_, so zero is replaced by the default. The new speed counts from
    // the next layout, where the duration is computed.
    speed_ = speed == 0 ? kDefaultSpeed : speed;
    setNeedsLayout(true);
}

CGSize ZrScrollLabel::sizeToFit() {
    // Once the width equals the text's, canScroll_ turns false at the next layout, because the
    // comparison there is strict.
    setFrame({frame().origin, textSize_});
    setNeedsLayout(true);
    return textSize_;
}

// --- layout and tracking

void ZrScrollLabel::layout() {
    NSView::layout();
    auto& layer = textLayer();
    if (!text()) {
        layer->setFrame(CGRectZero);
        removeAllTrackingAreas();
        return;
    }
    CGRect b = bounds();
    CGFloat y = (b.size.height - textSize_.height) * 0.5;
    layer->setFrame({{0, y}, {b.size.width, textSize_.height}});
    scrollOriginFrame_ = {{0, y}, textSize_};
    originFrame_ = layer->frame();
    // The duration is the overhang divided by the speed: text 300 wide in a view of 200 at speed
    // 40 takes 100 / 40 = 2.5 seconds. For text that fits, the result is zero or negative, and
    // canScroll_ keeps mouseEntered from using it.
    canScroll_ = textSize_.width > b.size.width;
    animationDuration_ = (textSize_.width - b.size.width) / static_cast<CGFloat>(speed_);
    // Tracking areas have a fixed rectangle, so each layout replaces them with one for the current
    // bounds.
    addMouseTrackingArea();
}

void ZrScrollLabel::removeAllTrackingAreas() {
    for (const auto& area : trackingAreas()) removeTrackingArea(area);
}

void ZrScrollLabel::addMouseTrackingArea() {
    removeAllTrackingAreas();
    addTrackingArea(std::make_shared<NSTrackingArea>(bounds(), NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways,
                                                     self<ZrScrollLabel>()));
}

// --- hover and click

void ZrScrollLabel::mouseEntered(const std::shared_ptr<NSEvent>& e) {
    NSView::mouseEntered(e);
    hovering_ = true;
    if (!canScroll_ || !isScrollEnable_) return;
    auto& layer = textLayer();
    // The layer takes the full text width before the slide is made, because makeScrollAnimation
    // reads that width to find its target.
    layer->setFrame(scrollOriginFrame_);
    layer->removeAllAnimations();
    layer->addAnimation(makeScrollAnimation(), kScrollKey);
}

void ZrScrollLabel::mouseExited(const std::shared_ptr<NSEvent>& e) {
    NSView::mouseExited(e);
    hovering_ = false;
    // Raised before the early return, so leaving cancels a waiting pause even if scrolling was
    // switched off meanwhile.
    ++hoverGeneration_;
    if (!canScroll_ || !isScrollEnable_) return;
    auto& layer = textLayer();
    layer->setFrame(originFrame_);
    layer->removeAllAnimations();
}

void ZrScrollLabel::mouseDown(const std::shared_ptr<NSEvent>& e) {
    NSView::mouseDown(e);
    if (clickHandler_) clickHandler_(self<ZrScrollLabel>());
}

// --- the slides

std::shared_ptr<CABasicAnimation> ZrScrollLabel::makeSlide(CAValue target) {
    auto animation = CABasicAnimation::animationWithKeyPath("transform.translation.x");
    animation->setDuration(animationDuration_);
    // Together with the forwards fill mode this holds the text where the slide ended; otherwise it
    // would jump back during the pause. It also leaves the finished animation on the layer, where
    // animationDidStop looks it up by key.
    animation->setRemovedOnCompletion(false);
    animation->setFillMode(kCAFillModeForwards);
    animation->setTimingFunction(CAMediaTimingFunction::functionWithName(kCAMediaTimingFunctionLinear));
    animation->setToValue(target);
    animation->setDelegate(animationDelegate_);
    return animation;
}

std::shared_ptr<CABasicAnimation> ZrScrollLabel::makeScrollAnimation() {
    // A negative shift that brings the text's right end to the view's right edge: 200 - 300 =
    // -100.
    return makeSlide(CAValue(double(bounds().size.width - textLayer()->bounds().size.width)));
}

std::shared_ptr<CABasicAnimation> ZrScrollLabel::makeReverseScrollAnimation() { return makeSlide(CAValue(0.0)); }

// The slide is made after the pause, not before, so it uses the geometry valid then. The closure
// holds the label, keeping it alive until the pause is over.
void ZrScrollLabel::schedulePause(std::shared_ptr<CABasicAnimation> (ZrScrollLabel::*make)(), const std::string& key) {
    auto self = this->self<ZrScrollLabel>();
    auto generation = hoverGeneration_;
    DispatchQueue::main()->asyncAfter(kPause, [self, make, key, generation] {
        // The pointer left during the pause: the label is at rest already.
        if (self->hoverGeneration_ != generation) return;
        self->textLayer()->addAnimation(((*self).*make)(), key);
    });
}

void ZrScrollLabel::animationDidStop(const std::shared_ptr<CAAnimation>& animation, bool finished) {
    auto& layer = textLayer();
    // A slide that was cut short restores the resting frame and schedules no further one.
    if (!finished) {
        layer->setFrame(originFrame_);
        layer->removeAllAnimations();
        return;
    }
    auto forward = layer->animationForKey(kScrollKey);
    if (forward && forward == animation) {
        // The finished forward slide stays on and holds the text at its end.
        schedulePause(&ZrScrollLabel::makeReverseScrollAnimation, kReverseScrollKey);
        return;
    }
    auto reverse = layer->animationForKey(kReverseScrollKey);
    if (reverse && reverse == animation) {
        // The reverse slide has ended at shift 0, so dropping both held slides does not move the
        // text, and the next forward slide starts clean. With slides of 2.5 seconds and two pauses
        // of 0.5, a full cycle lasts 6 seconds.
        layer->removeAllAnimations();
        schedulePause(&ZrScrollLabel::makeScrollAnimation, kScrollKey);
    }
}
