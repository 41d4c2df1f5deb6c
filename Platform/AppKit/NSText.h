#pragma once
// The field editor: the text being edited in a text field, with a caret and
// a selection that only ever stop between user-perceived characters, and
// the editing operations that key events map to. It knows nothing of
// drawing or of its field; the field asks it and draws. Ranges in its
// interface count UTF-16 code units, as the platform's do. Main thread only.

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSRange.h"

// The unit a selection made with the pointer grows by: a click places the
// caret, a double click takes a word, a triple click the whole text.
enum class NSSelectionGranularity { selectByCharacter, selectByWord, selectByParagraph };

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

    // Selects the unit of `granularity` around byte `byteOffset` (the
    // character after the offset; the last one at the end): the caret
    // alone, its word, or everything. That unit becomes the anchor that
    // extendSelectionTo grows from, by the same unit.
    void selectAt(std::size_t byteOffset, NSSelectionGranularity granularity);
    // Grows or shrinks the selection to reach byte `byteOffset` from the
    // anchor, taking whole units of the granularity the selection was made
    // with (characters after a caret move or a range set by hand).
    void extendSelectionTo(std::size_t byteOffset);
    NSSelectionGranularity selectionGranularity() const { return granularity_; }
    // The word, the run of spaces or the punctuation mark that holds the
    // character at byte `byteOffset` of `text` (the last one at the end),
    // as byte offsets [first, second); text of several scripts breaks as
    // its language does (a dictionary for Chinese and Japanese).
    static std::pair<std::size_t, std::size_t> wordBoundaries(const std::string& text, std::size_t byteOffset);

    // Editing. Each answers whether the text changed; an editor that is not
    // editable changes nothing. Each change can be undone; typing and
    // deleting in a row are undone together.
    // Replaces the selection with `text` and puts the caret after it.
    bool insertText(const std::string& text);
    // Deletes the selection, or else the character before / after the caret.
    bool deleteBackward();
    bool deleteForward();

    // Steps back through the changes and forward again; each answers
    // whether there was one to take back or redo. The selection returns
    // with the text.
    bool undo();
    bool redo();
    // The next change starts a step of its own, as a paste does.
    void breakUndoCoalescing() { lastEdit_ = Edit::none; }
    // Replaces the text, caret at the end, as part of the change just made
    // (a field that rewrites what the user typed): undo still goes back to
    // before that change, and a change that comes to nothing leaves no step.
    void amendLastChange(std::string text);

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
    enum class Edit { none, typing, deleting };
    // Replaces bytes [start, end) with `text` and leaves the caret after it.
    bool replaceRange(std::size_t start, std::size_t end, const std::string& text, Edit kind);
    // The selection as [first, second) of whole units around `byteOffset`.
    std::pair<std::size_t, std::size_t> unitAt(std::size_t byteOffset, NSSelectionGranularity granularity) const;
    void forgetAnchorUnit();
    struct State {
        std::string text;
        std::size_t caret, anchor;
    };
    void restore(State state);

    std::string text_;
    std::vector<std::size_t> stops_{0};
    std::size_t caret_ = 0, anchor_ = 0;
    // What the pointer selected first, which an extension always keeps.
    std::pair<std::size_t, std::size_t> anchorUnit_{0, 0};
    NSSelectionGranularity granularity_ = NSSelectionGranularity::selectByCharacter;
    std::vector<State> undoStack_, redoStack_;
    Edit lastEdit_ = Edit::none;
    // Whether the last change began the step on top of the undo stack.
    bool lastEditStartedStep_ = false;
    bool editable_ = true;
    CGRect frame_{};
    CGFloat scrollOffset_ = 0;
};
