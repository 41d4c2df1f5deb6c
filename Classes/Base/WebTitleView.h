#pragma once
// The title bar of a web page host: one label, centred. Main thread only.

#include <memory>
#include <string>

#include "AppKit/NSTextField.h"
#include "ZrFlipView/ZrFlipView.h"

class WebTitleView : public ZrFlipView {
public:
    // A bar with its label added.
    static std::shared_ptr<WebTitleView> create(CGRect frame = CGRectZero);
    explicit WebTitleView(CGRect frame = CGRectZero) : ZrFlipView(frame) {}
    std::string className() const override { return "WebTitleView"; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    // The label, made on first request: empty, regular system font of 15.
    const std::shared_ptr<NSTextField>& titleLabel();

    void layout() override;

private:
    std::string title_;
    std::shared_ptr<NSTextField> titleLabel_;
};
