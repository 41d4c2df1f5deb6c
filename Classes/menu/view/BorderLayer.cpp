/*
 * Builds a filled and bordered layer from two gradient sublayers, the border one cut to a thin
 * line by a mask. Colour changes go through updateColor, which sets the appearance and lets
 * applyColors compute both gradients from color_. The resulting CGColors are fixed values, so a
 * theme notification runs the same path again. The constructor only stores a default colour; setup
 * adds the sublayers and starts the observation.
 */
#include "menu/view/BorderLayer.h"

#include "AppKit/NSApplication.h"
#include "AppKit/NSScreen.h"
#include "Colors/ColorVariants.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "QuartzCore/CATransaction.h"

namespace {
const char* const kThemeChanged = "AppleInterfaceThemeChangedNotification";
}

BorderLayer::BorderLayer() : color_(NSColor::colorWithWhite(1, 0.3)) {}

// Presentation copies never run setup(), so they have no observation to remove.
BorderLayer::~BorderLayer() {
    if (observesTheme_) NSDistributedNotificationCenter::defaultCenter()->removeObserver(this);
}

// setup() is virtual and hands out a shared pointer to this layer, so it runs after construction,
// once the layer is owned.
std::shared_ptr<BorderLayer> BorderLayer::create() {
    auto layer = std::make_shared<BorderLayer>();
    layer->setup();
    return layer;
}

void BorderLayer::setColor(std::shared_ptr<NSColor> color) {
    color_ = std::move(color);
    updateColor();
}

void BorderLayer::setIsGradient(bool on) {
    isGradient_ = on;
    updateColor();
}

void BorderLayer::setup() {
    setMasksToBounds(true);
    addSublayer(bgLayer());
    addSublayer(borderLayer());
    updateColor();
    NSDistributedNotificationCenter::defaultCenter()->addObserver(
        self<NSObject>(),
        [](const std::shared_ptr<NSObject>& observer, const NSNotificationPtr&) {
            // The cast holds because the registered observer is this layer itself; the handler
            // captures nothing and so does not keep it alive.
            static_cast<BorderLayer&>(*observer).updateColor();
        },
        kThemeChanged);
    observesTheme_ = true;
}

void BorderLayer::updateColor() {
    // Colours that differ between light and dark are resolved when CGColor() is called, so
    // applyColors has to run under the application's appearance.
    auto app = NSApp();
    auto appearance = app ? app->effectiveAppearance() : nullptr;
    if (appearance)
        appearance->performAsCurrentDrawingAppearance([this] { applyColors(); });
    else
        applyColors();
}

void BorderLayer::applyColors() {
    // Without a colour the gradients keep the ones they had.
    if (!color_) return;
    auto times = [&](CGFloat factor) { return zr::alpha(*color_, factor)->CGColor(); };
    if (isGradient_) {
        borderLayer()->setColors({color_->CGColor(), times(0.1)});
        bgLayer()->setColors({NSColor::clearColor()->CGColor(), times(0.01), times(0.1)});
    } else {
        borderLayer()->setColors({isSameColor_ ? times(0.2) : times(0.4), times(0.2)});
        // Three equal stops turn the radial gradient into an even fill and still match its three
        // locations.
        CGColor fill = times(isHighlighted_ ? 0.3 : 0.15);
        bgLayer()->setColors({fill, fill, fill});
    }
}

const std::shared_ptr<CAGradientLayer>& BorderLayer::bgLayer() {
    if (bgLayer_) return bgLayer_;
    bgLayer_ = CAGradientLayer::layer();
    bgLayer_->setType(kCAGradientLayerRadial);
    bgLayer_->setMasksToBounds(true);
    bgLayer_->setCornerRadius(cornerRadius());
    bgLayer_->setCornerCurve(kCACornerCurveContinuous);
    bgLayer_->setStartPoint({0.5, 0.5});
    bgLayer_->setEndPoint({1, 1});
    bgLayer_->setLocations(std::vector<CGFloat>{0, 0.5, 1});
    return bgLayer_;
}

const std::shared_ptr<CAGradientLayer>& BorderLayer::borderLayer() {
    if (borderLayer_) return borderLayer_;
    borderLayer_ = CAGradientLayer::layer();
    borderLayer_->setType(kCAGradientLayerAxial);
    borderLayer_->setMasksToBounds(true);
    borderLayer_->setStartPoint({0, 0});
    borderLayer_->setEndPoint({1, 0});
    borderLayer_->setLocations(std::vector<CGFloat>{0, 1});
    borderLayer_->setAllowsEdgeAntialiasing(true);
    // Only the mask's alpha counts: its opaque border, 0.7 wide, lets the gradient through as a
    // line and hides the middle.
    borderLayer_->setMask(borderMaskLayer());
    return borderLayer_;
}

const std::shared_ptr<CALayer>& BorderLayer::borderMaskLayer() {
    if (borderMaskLayer_) return borderMaskLayer_;
    borderMaskLayer_ = CALayer::layer();
    borderMaskLayer_->setBorderWidth(0.7);
    borderMaskLayer_->setBorderColor(CGColor{0, 0, 0, 1});
    borderMaskLayer_->setCornerCurve(kCACornerCurveContinuous);
    borderMaskLayer_->setCornerRadius(cornerRadius());
    borderMaskLayer_->setAllowsEdgeAntialiasing(true);
    auto screen = NSScreen::mainScreen();
    borderMaskLayer_->setContentsScale(screen ? screen->backingScaleFactor() : 2.0);
    return borderMaskLayer_;
}

void BorderLayer::setCornerRadius(CGFloat radius) {
    // Comes first because an accessor that creates its layer below reads cornerRadius().
    CALayer::setCornerRadius(radius);
    bgLayer()->setCornerRadius(radius);
    borderMaskLayer()->setCornerRadius(radius);
}

void BorderLayer::layoutSublayers() {
    CALayer::layoutSublayers();
    CATransaction::begin();
    // Without this the sublayers' frame changes would animate and trail behind a resize.
    CATransaction::setDisableActions(true);
    CGRect b = bounds();
    bgLayer()->setFrame(b);
    borderLayer()->setFrame(b);
    borderMaskLayer()->setFrame(b);
    CATransaction::commit();
}

std::shared_ptr<CALayer> BorderLayer::makePresentationCopy() const {
    auto copy = std::make_shared<BorderLayer>();
    copy->copyStateFrom(*this);
    copy->color_ = color_;
    copy->isGradient_ = isGradient_;
    // The base copy brings the corner radius; the copy has no sublayers of
    // its own to round.
    return copy;
}
