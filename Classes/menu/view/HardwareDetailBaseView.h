#pragma once
// The common part of the detail window's pages: a title and, below it, a
// subtitle, in the page's top left corner. The pages set the texts (both
// the field and its label). Flipped. Main thread only.

#include <memory>
#include <string>

#include "AppKit/NSTextField.h"
#include "ZrFlipView/ZrFlipView.h"

class HardwareDetailBaseView : public ZrFlipView {
public:
    explicit HardwareDetailBaseView(CGRect frame = CGRectZero);
    std::string className() const override { return "HardwareDetailBaseView"; }

    // Assigning a text does not change its label.
    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    const std::string& subTitle() const { return subTitle_; }
    void setSubTitle(std::string subTitle) { subTitle_ = std::move(subTitle); }

    // Medium system font of 15, truncated at the end when too long.
    const std::shared_ptr<NSTextField>& titleLabel();
    // Regular system font of 11 in the secondary label colour.
    const std::shared_ptr<NSTextField>& subTitleLabel();

    // Both labels fit their texts; the title at (20, 30), the subtitle 10
    // points below it.
    void layout() override;

protected:
    // Sets both texts and their labels and asks for layout.
    void showTexts(std::string title, std::string subTitle);
    // A page's chart below the subtitle: 20 points of margin left and right
    // (the title's x), 10 above and 20 below. Call after the base layout.
    void placeChart(NSView& chart);

private:
    std::string title_;
    std::string subTitle_;
    std::shared_ptr<NSTextField> titleLabel_;
    std::shared_ptr<NSTextField> subTitleLabel_;
};
