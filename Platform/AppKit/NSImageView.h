#pragma once
// A view that shows one image, scaled as asked and centred; template images
// take the content tint.

#include "AppKit/NSButton.h"

class NSImageView : public NSControl {
public:
    static std::shared_ptr<NSImageView> imageViewWithImage(std::shared_ptr<NSImage> image);
    using NSControl::NSControl;
    std::string className() const override { return "NSImageView"; }

    const std::shared_ptr<NSImage>& image() const { return image_; }
    void setImage(std::shared_ptr<NSImage> image);
    NSImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(NSImageScaling s);
    const std::shared_ptr<NSColor>& contentTintColor() const { return tint_; }
    void setContentTintColor(std::shared_ptr<NSColor> color);

    CGSize sizeThatFits(CGSize) const override { return image_ ? image_->size() : CGSizeZero; }
    void drawRect(CGRect dirtyRect) override;

private:
    std::shared_ptr<NSImage> image_;
    NSImageScaling scaling_ = NSImageScaling::proportionallyDown;
    std::shared_ptr<NSColor> tint_;
};
