#pragma once
// One value row of the processor page: a colour swatch, a title beside it
// and the value at the right edge, all centred vertically. Flipped. Main
// thread only.

#include <memory>
#include <string>

#include "AppKit/NSTextField.h"
#include "ZrFlipView/ZrFlipView.h"

class CpuDataSubView : public ZrFlipView {
public:
    explicit CpuDataSubView(CGRect frame = CGRectZero);
    static std::shared_ptr<CpuDataSubView> create(CGRect frame = CGRectZero) {
        return std::make_shared<CpuDataSubView>(frame);
    }
    std::string className() const override { return "CpuDataSubView"; }

    // The value text; the page puts it into valueLabel too.
    const std::string& value() const { return value_; }
    void setValue(std::string value) { value_ = std::move(value); }

    // Rounded by 2 points with the continuous curve.
    const std::shared_ptr<NSView>& colorView();
    // Regular system font of 10.
    const std::shared_ptr<NSTextField>& titleLabel();
    // Regular system font of 10, right-aligned.
    const std::shared_ptr<NSTextField>& valueLabel();

    void layout() override;

private:
    std::string value_;
    std::shared_ptr<NSView> colorView_;
    std::shared_ptr<NSTextField> titleLabel_;
    std::shared_ptr<NSTextField> valueLabel_;
};
