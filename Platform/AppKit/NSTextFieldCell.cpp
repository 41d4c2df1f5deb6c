/*
 * Turns a text field's bounds and mouse events into text sizes, editor selections and hit results.
 * The cell holds its field weakly and asks it for measurements, character indexes and
 * selectability, so each use locks the pointer first and has an answer for a field that is gone.
 * Changing a flag redraws the field. The secure variant runs the shared click handling, then
 * widens a double click to the whole text.
 */
#include "AppKit/NSTextFieldCell.h"

#include <algorithm>
#include <cmath>

#include "AppKit/NSTextField.h"

void NSTextFieldCell::changed() {
    if (auto field = control_.lock()) field->setNeedsDisplay(true);
}

void NSTextFieldCell::setScrollable(bool on) {
    scrollable_ = on;
    if (on) wraps_ = false;
    changed();
}

void NSTextFieldCell::setWraps(bool on) {
    wraps_ = on;
    if (on) scrollable_ = false;
    changed();
}

void NSTextFieldCell::setTruncatesLastVisibleLine(bool on) {
    truncatesLastVisibleLine_ = on;
    changed();
}

CGRect NSTextFieldCell::drawingRectForBounds(CGRect bounds) const { return bounds; }

CGSize NSTextFieldCell::cellSizeForBounds(CGRect bounds) const {
    auto field = control_.lock();
    if (!field) return {2 * NSTextField::kHorizontalPadding, 0};
    // Bounds 100 wide leave 96 for the text, and a text 50 wide then needs a cell 54 wide. Bounds
    // of 4 or less, or an infinite width, pass 0, which the field measures as no limit.
    CGFloat textWidth = bounds.size.width - 2 * NSTextField::kHorizontalPadding;
    CGSize text = field->textSizeForWidth(std::isfinite(textWidth) && textWidth > 0 ? textWidth : 0);
    return {text.width + 2 * NSTextField::kHorizontalPadding, text.height};
}

void NSTextFieldCell::selectWithFrame(CGRect frame, NSView&, NSText& editor, long selStart, long selLength) {
    editor.setFrame(frame);
    editor.setScrollOffset(0);
    // Negative values become 0 before the cast, which would otherwise wrap them to huge unsigned
    // numbers.
    editor.setSelectedRange({static_cast<NSUInteger>(std::max(0L, selStart)),
                             static_cast<NSUInteger>(std::max(0L, selLength))});
}

void NSTextFieldCell::editWithFrame(CGRect frame, NSView& view, NSText& editor, const std::shared_ptr<NSEvent>& event) {
    editor.setFrame(frame);
    auto field = control_.lock();
    // The frame is set even without an event; the selection needs one, and a view that is the
    // field itself, since the field reads the point in its own coordinates.
    if (!field || !event || field.get() != &view) return;
    CGPoint p = view.convertPointFromView(event->locationInWindow(), nullptr);
    if (event->modifierFlags() & NSEventModifierFlagShift) {
        // Shift grows what is selected, by the unit it was selected with.
        editor.extendSelectionTo(editor.selectionGranularity() == NSSelectionGranularity::selectByCharacter
                                     ? field->characterIndexForPoint(p)
                                     : field->characterIndexUnderPoint(p));
        return;
    }
    long clicks = event->clickCount();
    // Counts above 3 stay with the whole paragraph, so further fast clicks keep the selection.
    if (clicks >= 3)
        editor.selectAt(0, NSSelectionGranularity::selectByParagraph);
    else if (clicks == 2)
        editor.selectAt(field->characterIndexUnderPoint(p), NSSelectionGranularity::selectByWord);
    else
        editor.selectAt(field->characterIndexForPoint(p), NSSelectionGranularity::selectByCharacter);
}

NSCellHitResult NSTextFieldCell::hitTestForEvent(const std::shared_ptr<NSEvent>& event, CGRect frame, NSView& view) {
    if (!event) return NSCellHitResult::none;
    CGPoint p = view.convertPointFromView(event->locationInWindow(), nullptr);
    if (!view.mouseInRect(p, frame)) return NSCellHitResult::none;
    auto field = control_.lock();
    if (!field || !field->isSelectable()) return NSCellHitResult::contentArea;
    // The enum class has no | of its own, hence the casts: 1 | 2 gives 3, both bits set.
    return static_cast<NSCellHitResult>(static_cast<unsigned long>(NSCellHitResult::contentArea) |
                                        static_cast<unsigned long>(NSCellHitResult::editableTextArea));
}

void NSSecureTextFieldCell::editWithFrame(CGRect frame, NSView& view, NSText& editor,
                                          const std::shared_ptr<NSEvent>& event) {
    // The base call selects a word first, so this selection must come after it to replace it.
    NSTextFieldCell::editWithFrame(frame, view, editor, event);
    if (event && event->clickCount() == 2 && !(event->modifierFlags() & NSEventModifierFlagShift))
        editor.selectAt(0, NSSelectionGranularity::selectByParagraph);
}
