#pragma once
// The field editor: the text being edited in a text field, with a caret and
// a selection that only ever stop between user-perceived characters, and
// the editing operations that key events map to. It knows nothing of
// drawing or of its field; the field asks it and draws. Ranges in its
// interface count UTF-16 code units, as the platform's do. Main thread only.

#include <cstddef>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSRange.h"

class NSText : public NSObject {
public:
    std::string className() const override { return "NSText"; }

    // The text; invalid UTF-8 is replaced, and the caret goes to the end.
    const std::string& string() const { return text_; }
    void setString(std::string text);
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; }

    // The rectangle of its field (in the field's coordinates) the editor
    // works in, as the field's cell set it up.
    CGRect frame() const { return frame_; }
    void setFrame(CGRect frame) { frame_ = frame; }
    // How far the text is scrolled to the left inside the frame.
    CGFloat scrollOffset() const { return scrollOffset_; }
    void setScrollOffset(CGFloat x) { scrollOffset_ = x; }

    // In UTF-16 code units; a range is clamped to the text and widened to
    // whole characters.
    NSRange selectedRange() const;
    void setSelectedRange(NSRange range);
    void selectAll();
    std::string selectedText() const;

    // Byte offsets into string(): the selection's ends (start <= end), the
    // caret (the end that moves) and the anchor (the end that stays).
    std::size_t selectionStart() const { return caret_ < anchor_ ? caret_ : anchor_; }
    std::size_t selectionEnd() const { return caret_ < anchor_ ? anchor_ : caret_; }
    std::size_t caret() const { return caret_; }
    // Puts the caret at the character boundary nearest `byteOffset`; with
    // `extend` the anchor stays, so the selection grows or shrinks.
    void setCaret(std::size_t byteOffset, bool extend);

    // Editing. Each answers whether the text changed; an editor that is not
    // editable changes nothing.
    // Replaces the selection with `text` and puts the caret after it.
    bool insertText(const std::string& text);
    // Deletes the selection, or else the character before / after the caret.
    bool deleteBackward();
    bool deleteForward();

    // Caret moves; with `extend` the selection follows the caret. Moving
    // left or right without extending collapses a selection to its start
    // or end.
    void moveLeft(bool extend);
    void moveRight(bool extend);
    void moveToBeginning(bool extend);
    void moveToEnd(bool extend);

    // The byte offsets where a caret may stand in `text`: 0, every boundary
    // between user-perceived characters, and the end.
    static std::vector<std::size_t> cursorStops(const std::string& text);
    // The number of UTF-16 code units in `text`.
    static std::size_t utf16Length(const std::string& text);

private:
    std::size_t snap(std::size_t byteOffset) const;
    std::size_t stopBefore(std::size_t byteOffset) const;
    std::size_t stopAfter(std::size_t byteOffset) const;
    std::size_t byteOffsetOfUTF16(std::size_t units, bool roundUp) const;
    bool replaceSelection(const std::string& text);

    std::string text_;
    std::vector<std::size_t> stops_{0};
    std::size_t caret_ = 0, anchor_ = 0;
    bool editable_ = true;
    CGRect frame_{};
    CGFloat scrollOffset_ = 0;
};
