#pragma once
// Text fields: labels that truncate or wrap over a limited number of lines,
// and editable (or selectable) single-line fields. A field that becomes the
// window's first responder starts editing through a field editor (NSText)
// that its cell sets up: typing reaches it as key events from the window,
// with a caret, a selection (a word on a double click, all on a triple
// click, grown from its anchor with Shift), deletion, caret moves, undo,
// and cut, copy and paste through the general pasteboard, with Control as
// with Command; Return ends editing and sends the action,
// and resigning ends editing. The delegate hears of every change and of the
// end. Colour, font, alignment, placeholder and line settings live on the
// field; the cell decides where text is drawn and edited. Main thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "AppKit/NSColor.h"
#include "AppKit/NSControl.h"
#include "AppKit/NSText.h"
#include "AppKit/NSTextFieldCell.h"
#include "CoreText/CTTextLayout.h"
#include "Foundation/NSNotification.h"

inline const NSNotificationName NSControlTextDidChangeNotification = "NSControlTextDidChangeNotification";
inline const NSNotificationName NSControlTextDidEndEditingNotification = "NSControlTextDidEndEditingNotification";

// What a field tells its delegate; the notification's object is the field.
class NSTextFieldDelegate {
public:
    virtual ~NSTextFieldDelegate() = default;
    virtual void controlTextDidChange(const std::shared_ptr<NSNotification>&) {}
    virtual void controlTextDidEndEditing(const std::shared_ptr<NSNotification>&) {}
};

class NSTextField : public NSControl {
public:
    // A single-line label: not editable, not selectable, no bezel or background.
    static std::shared_ptr<NSTextField> labelWithString(std::string text);
    // A label that wraps by words, selectable as on the platform.
    static std::shared_ptr<NSTextField> wrappingLabelWithString(std::string text);
    using NSControl::NSControl;
    std::string className() const override { return "NSTextField"; }
    // Text runs from the top, as on the platform.
    bool isFlipped() const override { return true; }

    // Room the field keeps on the left and right of its text.
    static constexpr CGFloat kHorizontalPadding = 2;

    // The cell, made on first use when none was installed.
    std::shared_ptr<NSTextFieldCell> cell() const;
    // Installs `cell` (a field needs one: null installs a plain cell).
    void setCell(std::shared_ptr<NSTextFieldCell> cell);
    std::weak_ptr<NSTextFieldDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<NSTextFieldDelegate> delegate) { delegate_ = std::move(delegate); }

    const std::shared_ptr<NSColor>& textColor() const { return textColor_; }
    void setTextColor(std::shared_ptr<NSColor> color);
    const std::shared_ptr<NSColor>& backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(std::shared_ptr<NSColor> color);
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);
    bool isEditable() const { return editable_; }
    // An editable field is selectable too; a field that stops being
    // selectable ends its editing.
    void setEditable(bool on);
    bool isSelectable() const { return selectable_ || editable_; }
    void setSelectable(bool on);
    bool isBezeled() const { return bezeled_; }
    void setBezeled(bool on);
    const std::string& placeholderString() const { return placeholder_; }
    void setPlaceholderString(std::string s);
    NSLineBreakMode lineBreakMode() const { return lineBreakMode_; }
    // A wrapping mode makes the cell wrap, any other keeps it to one line.
    void setLineBreakMode(NSLineBreakMode mode);
    long maximumNumberOfLines() const { return maximumNumberOfLines_; }
    void setMaximumNumberOfLines(long lines);
    bool usesSingleLineMode() const { return singleLine_; }
    void setUsesSingleLineMode(bool on);
    CGFloat preferredMaxLayoutWidth() const { return preferredMaxLayoutWidth_; }
    void setPreferredMaxLayoutWidth(CGFloat w) { preferredMaxLayoutWidth_ = w; }

    // While editing, the text follows the editor and the new text replaces
    // the editor's, with the caret at its end. Set from the delegate as it
    // hears of the user's change, it becomes part of that change, which
    // undo takes back whole; set otherwise, it starts a new history.
    void setStringValue(std::string value) override;
    // The field editor while the field edits; null otherwise.
    std::shared_ptr<NSText> currentEditor() const { return editor_; }

    // The size that shows the text within `size.width` (0: no limit; else
    // preferredMaxLayoutWidth when set), rounded up to whole points.
    CGSize sizeThatFits(CGSize size) const override;
    // The text (or placeholder, when empty) laid out within `width` (0: no
    // limit) as the field draws it, and its plain size.
    CGSize textSizeForWidth(CGFloat width) const;
    void drawRect(CGRect dirtyRect) override;

    // A label that neither selects nor has an action leaves presses to the
    // view under it (up the responder chain), so that a title on a button
    // presses the button; one that selects or acts keeps them.
    bool passesPressesOn() const;
    // Such a label lets a press move the window when the view under it does.
    bool mouseDownCanMoveWindow() const override;
    bool acceptsFirstResponder() override { return isSelectable(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void viewWillMoveToWindow(const std::shared_ptr<NSWindow>& window) override;
    void keyDown(const std::shared_ptr<NSEvent>& e) override;
    void mouseDown(const std::shared_ptr<NSEvent>& e) override;
    void mouseDragged(const std::shared_ptr<NSEvent>& e) override;
    void mouseUp(const std::shared_ptr<NSEvent>& e) override;

    // The caret position in the editor nearest to `point` (field
    // coordinates); 0 when not editing.
    std::size_t characterIndexForPoint(CGPoint point) const;
    // The start of the character in the editor that `point` lies on (the
    // last one past the end); 0 when not editing.
    std::size_t characterIndexUnderPoint(CGPoint point) const;

    // Key codes the field editor acts on.
    static constexpr std::uint16_t kKeyReturn = 36, kKeyTab = 48, kKeyDelete = 51, kKeyEscape = 53,
                                   kKeyEnter = 76, kKeyHome = 115, kKeyForwardDelete = 117, kKeyEnd = 119,
                                   kKeyLeft = 123, kKeyRight = 124, kKeyDown = 125, kKeyUp = 126;

protected:
    // The cell a field gets when none was installed.
    virtual std::shared_ptr<NSTextFieldCell> makeDefaultCell() const { return std::make_shared<NSTextFieldCell>(); }
    // What the field shows: its text (a secure field shows bullets).
    virtual std::string displayedString() const { return stringValue(); }
    // Where byte `offset` of the text falls in displayedString().
    virtual std::size_t displayedOffset(std::size_t offset) const { return offset; }
    // Whether the text may leave the field by copy or cut.
    virtual bool allowsCopyingText() const { return true; }
    CTTextStyle textStyle(bool placeholder) const;

private:
    // Starts editing with a selection in UTF-16 units (the whole text when
    // length is past the end).
    void beginEditing(long selStart, long selLength);
    // Ends editing and tells the delegate.
    void endEditing();
    void textChanged();
    void copyToPasteboard();
    void paste();
    bool insertTyped(const std::string& characters);
    // Editing geometry: the box the text lies in and the x of its start.
    CGRect editingTextBox() const;
    CGFloat editingTextOrigin(const CTTextLayout& layout) const;
    void scrollCaretVisible();
    void drawEditing(CGContext& cg);

    mutable std::shared_ptr<NSTextFieldCell> cell_;
    std::weak_ptr<NSTextFieldDelegate> delegate_;
    std::shared_ptr<NSText> editor_;
    bool selectingWithMouse_ = false;
    // While the delegate hears of a change the user made.
    bool reportingChange_ = false;
    std::shared_ptr<NSColor> textColor_ = NSColor::labelColor();
    std::shared_ptr<NSColor> backgroundColor_;
    bool drawsBackground_ = false;
    bool editable_ = true;
    bool selectable_ = true;
    bool bezeled_ = true;
    std::string placeholder_;
    NSLineBreakMode lineBreakMode_ = NSLineBreakMode::byClipping;
    long maximumNumberOfLines_ = 0;
    bool singleLine_ = false;
    CGFloat preferredMaxLayoutWidth_ = 0;
};
