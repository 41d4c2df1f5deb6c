#pragma once
// A view that shows one image, scaled as asked and centred; template images
// take the content tint.

#include "AppKit/NSButton.h"

enum class NSImageAlignment : unsigned long {
    center = 0,
    top = 1,
    topLeft = 2,
    topRight = 3,
    left = 4,
    bottom = 5,
    bottomLeft = 6,
    bottomRight = 7,
    right = 8,
};

// Kept for the platform's interface; no frame style draws a frame here.
enum class NSImageFrameStyle : unsigned long { none = 0, photo = 1, grayBezel = 2, groove = 3, button = 4 };

class NSImageView : public NSControl {
public:
    static std::shared_ptr<NSImageView> imageViewWithImage(std::shared_ptr<NSImage> image);
    using NSControl::NSControl;
    std::string className() const override { return "NSImageView"; }

    const std::shared_ptr<NSImage>& image() const { return image_; }
    void setImage(std::shared_ptr<NSImage> image);
    NSImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(NSImageScaling s);
    // Where the scaled image sits in the bounds (centred by default).
    NSImageAlignment imageAlignment() const { return alignment_; }
    void setImageAlignment(NSImageAlignment a);
    NSImageFrameStyle imageFrameStyle() const { return frameStyle_; }
    void setImageFrameStyle(NSImageFrameStyle style) { frameStyle_ = style; }
    const std::shared_ptr<NSColor>& contentTintColor() const { return tint_; }
    void setContentTintColor(std::shared_ptr<NSColor> color);

    CGSize sizeThatFits(CGSize) const override { return image_ ? image_->size() : CGSizeZero; }
    void drawRect(CGRect dirtyRect) override;

private:
    std::shared_ptr<NSImage> image_;
    NSImageScaling scaling_ = NSImageScaling::proportionallyDown;
    NSImageAlignment alignment_ = NSImageAlignment::center;
    NSImageFrameStyle frameStyle_ = NSImageFrameStyle::none;
    std::shared_ptr<NSColor> tint_;
};
