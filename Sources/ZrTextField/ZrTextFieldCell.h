#pragma once
// The cells of the package's text fields: scrollable from creation, they
// centre one line of text vertically in a field taller than the text, edit
// where they draw while scrollable, and count every click as a hit on the
// editable text. Private to the module.

#include "AppKit/NSTextFieldCell.h"

namespace zr::textfield {

// The rectangle that centres one line of text in `bounds`: `base` is the
// base class's drawing rectangle, `lineHeight` the height the text needs.
CGRect centredDrawingRect(CGRect base, CGRect bounds, CGFloat lineHeight);

template <class Base>
class CentringCell : public Base {
public:
    CentringCell() { this->setScrollable(true); }

    CGRect drawingRectForBounds(CGRect bounds) const override {
        return centredDrawingRect(Base::drawingRectForBounds(bounds), bounds, this->cellSizeForBounds(bounds).height);
    }
    void selectWithFrame(CGRect frame, NSView& view, NSText& editor, long selStart, long selLength) override {
        Base::selectWithFrame(editingFrame(frame), view, editor, selStart, selLength);
    }
    void editWithFrame(CGRect frame, NSView& view, NSText& editor, const std::shared_ptr<NSEvent>& event) override {
        Base::editWithFrame(editingFrame(frame), view, editor, event);
    }
    NSCellHitResult hitTestForEvent(const std::shared_ptr<NSEvent>&, CGRect, NSView&) override {
        return NSCellHitResult::editableTextArea;
    }

private:
    // A field that breaks lines edits over its whole frame.
    CGRect editingFrame(CGRect frame) const { return this->isScrollable() ? drawingRectForBounds(frame) : frame; }
};

}  // namespace zr::textfield

class ZrTextFieldCell : public zr::textfield::CentringCell<NSTextFieldCell> {
public:
    std::string className() const override { return "ZrTextFieldCell"; }
};

class ZrSecureTextFieldCell : public zr::textfield::CentringCell<NSSecureTextFieldCell> {
public:
    std::string className() const override { return "ZrSecureTextFieldCell"; }
};
