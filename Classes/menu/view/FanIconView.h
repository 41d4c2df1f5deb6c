#pragma once
// The fan tile's spinning fan: a layer showing the image, turned by a
// repeating rotation whose speed follows the fan's revolutions per minute.
// A change of speed restarts the rotation from the angle shown at that
// moment, so the icon never jumps. Main thread only.

#include <memory>

#include "AppKit/NSImage.h"
#include "AppKit/NSView.h"
#include "QuartzCore/CALayer.h"

class FanIconView : public NSView {
public:
    // The only way to make one: from the image it shows.
    explicit FanIconView(std::shared_ptr<NSImage> image);
    std::string className() const override { return "FanIconView"; }

    const std::shared_ptr<CALayer>& fanLayer() const { return fanLayer_; }
    CGSize intrinsicContentSize() const { return {13, 13}; }

    // Speeds are held to 0 ... 6000 (below 1 counts as 0); 0 stops the fan
    // where it is, any other speed turns it once every 6000 / rpm x 0.25 s.
    void setRotation(double rpm);

    void layout() override;

private:
    std::shared_ptr<CALayer> fanLayer_;
};
