#pragma once
// The view that shows the animated icon's current frame through its layer,
// fitted into its bounds with the aspect kept. Layer views do not pass
// their backing on to subviews here, so the view backs itself with a
// layer. Main thread only.

#include <memory>

#include "AppKit/NSImage.h"
#include "AppKit/NSView.h"

class FunctionIconImageView : public NSView {
public:
    explicit FunctionIconImageView(CGRect frame = CGRectZero) : NSView(frame) { setWantsLayer(true); }
    std::string className() const override { return "FunctionIconImageView"; }

    const std::shared_ptr<NSImage>& image() const { return image_; }
    void setImage(std::shared_ptr<NSImage> image) { image_ = std::move(image); }

    bool wantsUpdateLayer() const override { return true; }
    void updateLayer() override;

private:
    std::shared_ptr<NSImage> image_;
};
