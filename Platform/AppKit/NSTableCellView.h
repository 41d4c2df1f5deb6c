#pragma once
// The usual cell view of a table: a plain view that names its text field
// and image view (both among its subviews), so that the table can start
// editing the text. Main thread only.

#include <memory>

#include "AppKit/NSImageView.h"
#include "AppKit/NSTextField.h"

class NSTableCellView : public NSView {
public:
    using NSView::NSView;
    std::string className() const override { return "NSTableCellView"; }

    std::shared_ptr<NSTextField> textField() const { return textField_.lock(); }
    void setTextField(const std::shared_ptr<NSTextField>& field) { textField_ = field; }
    std::shared_ptr<NSImageView> imageView() const { return imageView_.lock(); }
    void setImageView(const std::shared_ptr<NSImageView>& view) { imageView_ = view; }

private:
    std::weak_ptr<NSTextField> textField_;
    std::weak_ptr<NSImageView> imageView_;
};
