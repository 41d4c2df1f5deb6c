#pragma once
// The part of a text field that decides geometry: where the text is drawn,
// how much room it needs, where its field editor edits (set up for a
// selection or for a click) and what a click hits. Subclasses override
// these to move the text (a vertically centred cell, say). The cell keeps
// the wrapping, scrolling and last-line truncation flags; the rest of the
// look lives on its field. Main thread only.

#include <memory>
#include <string>

#include "AppKit/NSEvent.h"
#include "AppKit/NSText.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class NSTextField;
class NSView;

// Bits of what a click in a cell hits.
enum class NSCellHitResult : unsigned long {
    none = 0,
    contentArea = 1 << 0,
    editableTextArea = 1 << 1,
    trackableArea = 1 << 2,
};

class NSTextFieldCell : public NSObject {
public:
    std::string className() const override { return "NSTextFieldCell"; }

    // The field the cell is installed in.
    std::shared_ptr<NSTextField> controlView() const { return control_.lock(); }
    void setControlView(const std::shared_ptr<NSTextField>& field) { control_ = field; }

    bool isScrollable() const { return scrollable_; }
    // Scrolling and wrapping exclude each other, as on the platform.
    void setScrollable(bool on);
    bool wraps() const { return wraps_; }
    void setWraps(bool on);
    bool truncatesLastVisibleLine() const { return truncatesLastVisibleLine_; }
    void setTruncatesLastVisibleLine(bool on);

    // Where the text is drawn within `bounds`: all of it.
    virtual CGRect drawingRectForBounds(CGRect bounds) const;
    // The size the field's text (or placeholder) needs within the width of
    // `bounds`: its lines plus the horizontal padding.
    virtual CGSize cellSizeForBounds(CGRect bounds) const;
    // Set up `editor` over `frame` of `view` with the given selection (in
    // UTF-16 code units), or as `event` clicked: the caret for a click, a
    // word for a double click, everything for a triple click; with Shift
    // the selection grows from its anchor to the click.
    virtual void selectWithFrame(CGRect frame, NSView& view, NSText& editor, long selStart, long selLength);
    virtual void editWithFrame(CGRect frame, NSView& view, NSText& editor, const std::shared_ptr<NSEvent>& event);
    // What a click at `event` hits in a cell that occupies `frame` of `view`.
    virtual NSCellHitResult hitTestForEvent(const std::shared_ptr<NSEvent>& event, CGRect frame, NSView& view);

private:
    void changed();

    std::weak_ptr<NSTextField> control_;
    bool scrollable_ = false;
    bool wraps_ = false;
    bool truncatesLastVisibleLine_ = false;
};

// The cell of a secure text field: one bullet per character, drawn and
// measured by its field.
class NSSecureTextFieldCell : public NSTextFieldCell {
public:
    using NSTextFieldCell::NSTextFieldCell;
    std::string className() const override { return "NSSecureTextFieldCell"; }
    // A double click selects all of the text: its words would show where
    // the hidden text has spaces.
    void editWithFrame(CGRect frame, NSView& view, NSText& editor, const std::shared_ptr<NSEvent>& event) override;
};
