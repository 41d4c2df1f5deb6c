/*
 * Edits one UTF-8 string whose caret and anchor are byte offsets. Setting, amending, editing and
 * restoring the text each rebuild stops_ from the new text_, because snap, stopBefore and
 * stopAfter search that list. Insertions and deletions meet in replaceRange, which either saves
 * the earlier text and selection as an undo step or joins the edit to the step before it.
 * forgetAnchorUnit ends such a run, so code that wants the run to go on sets lastEdit_ again
 * afterwards.
 */
#include "AppKit/NSText.h"

#include <glib.h>
#include <pango/pango.h>
#include <unicode/brkiter.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// Enough steps back for any edit of a field's line; the oldest go first.
constexpr std::size_t kMaximumUndoSteps = 100;

std::string validUTF8(std::string text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())),
                                                    g_free);
    // Copying up to the first NUL loses nothing: given a length, GLib counts a NUL inside the text
    // as invalid and replaces it too.
    return valid.get();
}

}  // namespace

std::vector<std::size_t> NSText::cursorStops(const std::string& text) {
    std::vector<std::size_t> stops{0};
    if (text.empty()) return stops;
    glong chars = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
    // Pango describes the positions around the characters, one more than there are characters: 3
    // for "ab".
    std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(chars) + 1);
    pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
                        static_cast<int>(attrs.size()));
    const char* p = text.data();
    for (glong i = 1; i <= chars; ++i) {
        p = g_utf8_next_char(p);
        // "e" followed by the combining accent U+0301 is two characters in 3 bytes, but gives only
        // the stops 0 and 3. The end is added whatever Pango says of it, so the list always closes
        // with the text's size.
        if (attrs[static_cast<std::size_t>(i)].is_cursor_position || i == chars)
            stops.push_back(static_cast<std::size_t>(p - text.data()));
    }
    return stops;
}

std::pair<std::size_t, std::size_t> NSText::wordBoundaries(const std::string& text, std::size_t byteOffset) {
    if (text.empty()) return {0, 0};
    // The character at the offset: the one it starts (or is inside), the
    // last one at the end.
    const char* begin = text.data();
    const char* at = begin + std::min(byteOffset, text.size());
    // No character starts at the end, so the last one is taken; the text is not empty here.
    if (at == begin + text.size()) at = g_utf8_find_prev_char(begin, at);
    while (at > begin && (static_cast<unsigned char>(*at) & 0xC0) == 0x80) --at;
    auto offset = static_cast<int64_t>(at - begin);
    UErrorCode status = U_ZERO_ERROR;
    // Over UTF-8 text, the iterator's indices are byte offsets.
    std::unique_ptr<UText, decltype(&utext_close)> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status), utext_close);
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    // Without a working iterator the answer is an empty range at the character, which unitAt turns
    // into a plain caret.
    if (U_FAILURE(status) || !words) return {static_cast<std::size_t>(offset), static_cast<std::size_t>(offset)};
    words->setText(utext.get(), status);
    if (U_FAILURE(status)) return {static_cast<std::size_t>(offset), static_cast<std::size_t>(offset)};
    // following looks strictly after the offset and preceding strictly before the end found. In
    // "ab cd", offset 1 gives [0, 2), offset 2 gives the space [2, 3), and offset 5, moved back to
    // 4, gives [3, 5).
    int32_t end = words->following(static_cast<int32_t>(offset));
    int32_t start = words->preceding(end == icu::BreakIterator::DONE ? static_cast<int32_t>(text.size()) : end);
    if (end == icu::BreakIterator::DONE) end = static_cast<int32_t>(text.size());
    if (start == icu::BreakIterator::DONE) start = 0;
    return {static_cast<std::size_t>(start), static_cast<std::size_t>(end)};
}

// Characters above U+FFFF take a surrogate pair, so "a" and one emoji count 3. The text must be
// valid UTF-8, since the decoding does not check it.
std::size_t NSText::utf16Length(const std::string& text) {
    std::size_t units = 0;
    for (const char* p = text.data(); p < text.data() + text.size(); p = g_utf8_next_char(p))
        units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
    return units;
}

void NSText::setString(std::string text) {
    text_ = validUTF8(std::move(text));
    stops_ = cursorStops(text_);
    caret_ = anchor_ = text_.size();
    // Text set from outside is not a step the user took.
    undoStack_.clear();
    redoStack_.clear();
    forgetAnchorUnit();
}

// The kind of edit and its step flag are saved first because forgetAnchorUnit clears both.
void NSText::amendLastChange(std::string text) {
    Edit kind = lastEdit_;
    bool startedStep = lastEditStartedStep_;
    text_ = validUTF8(std::move(text));
    stops_ = cursorStops(text_);
    caret_ = anchor_ = text_.size();
    forgetAnchorUnit();
    // Typing "a" after "12" saves "12"; if the field then restores "12", that snapshot is dropped.
    // Returning here leaves lastEdit_ at none, so the next edit saves a snapshot of its own.
    if (startedStep && !undoStack_.empty() && undoStack_.back().text == text_) {
        // Undoing it would change nothing the user can see.
        undoStack_.pop_back();
        return;
    }
    // Typing on goes into the same step, as it would had the text been
    // typed as it now reads.
    lastEdit_ = kind;
    lastEditStartedStep_ = startedStep;
}

// Must run after anchor_ is set, since the empty anchor unit is built from it. It also ends the
// current run of typing or deleting, which is why moving the caret splits undo steps.
void NSText::forgetAnchorUnit() {
    anchorUnit_ = {anchor_, anchor_};
    granularity_ = NSSelectionGranularity::selectByCharacter;
    lastEdit_ = Edit::none;
    lastEditStartedStep_ = false;
}

std::pair<std::size_t, std::size_t> NSText::unitAt(std::size_t byteOffset, NSSelectionGranularity granularity) const {
    byteOffset = std::min(byteOffset, text_.size());
    switch (granularity) {
        case NSSelectionGranularity::selectByWord: {
            auto [first, second] = wordBoundaries(text_, byteOffset);
            // A word never splits a character.
            return {snap(first), snap(second) == second ? second : stopAfter(second)};
        }
        case NSSelectionGranularity::selectByParagraph: return {0, text_.size()};
        case NSSelectionGranularity::selectByCharacter: break;
    }
    return {snap(byteOffset), snap(byteOffset)};
}

// The caret goes to the unit's end and the anchor to its start; extendSelectionTo may swap them
// later.
void NSText::selectAt(std::size_t byteOffset, NSSelectionGranularity granularity) {
    anchorUnit_ = unitAt(byteOffset, granularity);
    granularity_ = granularity;
    anchor_ = anchorUnit_.first;
    caret_ = anchorUnit_.second;
    lastEdit_ = Edit::none;
}

// With "two" of "one two three" chosen as [4, 7), reaching offset 1 puts the anchor at 7 and the
// caret at 0, and reaching offset 9 puts them at 4 and 13. The anchor changes sides so that "two"
// stays selected both ways.
void NSText::extendSelectionTo(std::size_t byteOffset) {
    auto unit = unitAt(byteOffset, granularity_);
    if (unit.first < anchorUnit_.first) {
        anchor_ = anchorUnit_.second;
        caret_ = unit.first;
    } else {
        anchor_ = anchorUnit_.first;
        caret_ = std::max(unit.second, anchorUnit_.second);
    }
    lastEdit_ = Edit::none;
}

std::size_t NSText::snap(std::size_t byteOffset) const {
    // The boundary at or before the offset.
    auto it = std::upper_bound(stops_.begin(), stops_.end(), byteOffset);
    // stops_ starts with 0, so upper_bound never returns begin() and there is an element before
    // it. With stops 0, 1 and 4, offset 3 gives 1.
    return *(it - 1);
}

// Strictly before the offset, so a caret on a stop moves by one: with stops 0, 1 and 4, 4 gives 1.
// At 0 it stays at 0.
std::size_t NSText::stopBefore(std::size_t byteOffset) const {
    auto it = std::lower_bound(stops_.begin(), stops_.end(), byteOffset);
    return it == stops_.begin() ? 0 : *(it - 1);
}

std::size_t NSText::stopAfter(std::size_t byteOffset) const {
    auto it = std::upper_bound(stops_.begin(), stops_.end(), byteOffset);
    return it == stops_.end() ? text_.size() : *it;
}

// In "a", an emoji and "b", unit 2 falls inside the surrogate pair: rounding down gives byte 1,
// rounding up byte 5. Units past the end give the text's size.
std::size_t NSText::byteOffsetOfUTF16(std::size_t units, bool roundUp) const {
    std::size_t counted = 0;
    const char* p = text_.data();
    const char* end = text_.data() + text_.size();
    while (p < end) {
        std::size_t next = counted + (g_utf8_get_char(p) > 0xFFFF ? 2 : 1);
        if (next > units) {
            // Inside a surrogate pair.
            if (roundUp && counted < units) p = g_utf8_next_char(p);
            break;
        }
        counted = next;
        p = g_utf8_next_char(p);
    }
    return static_cast<std::size_t>(p - text_.data());
}

NSRange NSText::selectedRange() const {
    std::size_t start = utf16Length(text_.substr(0, selectionStart()));
    return {start, utf16Length(text_.substr(selectionStart(), selectionEnd() - selectionStart()))};
}

void NSText::setSelectedRange(NSRange range) {
    std::size_t total = utf16Length(text_);
    std::size_t location = std::min(range.location, total);
    // Clamping against what is left after location keeps location + length from overflowing when a
    // caller passes a huge length.
    std::size_t length = std::min(range.length, total - location);
    anchor_ = snap(byteOffsetOfUTF16(location, false));
    caret_ = anchor_;
    if (length > 0) {
        std::size_t end = byteOffsetOfUTF16(location + length, true);
        // A range ending inside a character takes the whole character.
        caret_ = snap(end) == end ? end : stopAfter(end);
    }
    forgetAnchorUnit();
}

void NSText::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
    forgetAnchorUnit();
}

std::string NSText::selectedText() const {
    return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

void NSText::setCaret(std::size_t byteOffset, bool extend) {
    caret_ = snap(std::min(byteOffset, text_.size()));
    if (!extend) anchor_ = caret_;
    forgetAnchorUnit();
}

// start and end are byte offsets on character boundaries with start <= end. An empty replacement
// of nothing returns before the undo and redo stacks are touched.
bool NSText::replaceRange(std::size_t start, std::size_t end, const std::string& text, Edit kind) {
    if (start == end && text.empty()) return false;
    // A run of typing (or of deleting) at the caret is one step.
    bool startsStep = kind == Edit::none || kind != lastEdit_ || caret_ != anchor_;
    // The snapshot is taken before the text changes. Typing "a", "b", "c" into an empty field
    // saves only the empty text, so one undo removes all three.
    if (startsStep) {
        undoStack_.push_back({text_, caret_, anchor_});
        if (undoStack_.size() > kMaximumUndoSteps) undoStack_.erase(undoStack_.begin());
    }
    redoStack_.clear();
    text_.replace(start, end - start, text);
    stops_ = cursorStops(text_);
    // Inserted text may join the character before it (a combining mark).
    caret_ = anchor_ = snap(start + text.size());
    forgetAnchorUnit();
    // Set after forgetAnchorUnit, which would reset it and make each keystroke a step of its own.
    lastEdit_ = kind;
    lastEditStartedStep_ = startsStep;
    return true;
}

bool NSText::insertText(const std::string& text) {
    if (!editable_) return false;
    // Validated before replaceRange, which places the caret by the inserted text's size; a
    // replacement character can be longer than the byte it stands for.
    return replaceRange(selectionStart(), selectionEnd(), validUTF8(text), Edit::typing);
}

bool NSText::deleteBackward() {
    if (!editable_) return false;
    // Edit::none makes removing a selection its own step, joined neither to the deletions before
    // it nor to those after.
    if (caret_ != anchor_) return replaceRange(selectionStart(), selectionEnd(), "", Edit::none);
    // At the start stopBefore gives 0, so the range is empty and replaceRange answers false.
    // Deleting forward shares this kind, so the two mixed still form one step.
    return replaceRange(stopBefore(caret_), caret_, "", Edit::deleting);
}

bool NSText::deleteForward() {
    if (!editable_) return false;
    if (caret_ != anchor_) return replaceRange(selectionStart(), selectionEnd(), "", Edit::none);
    return replaceRange(caret_, stopAfter(caret_), "", Edit::deleting);
}

void NSText::restore(State state) {
    text_ = std::move(state.text);
    stops_ = cursorStops(text_);
    // The saved offsets need no snapping, as they were taken together with this same text.
    caret_ = state.caret;
    anchor_ = state.anchor;
    forgetAnchorUnit();
}

// One state leaves a stack as one joins the other, so undo and redo together never hold more than
// the limit replaceRange enforces, and redo needs no trimming.
bool NSText::undo() {
    if (!editable_ || undoStack_.empty()) return false;
    redoStack_.push_back({text_, caret_, anchor_});
    State back = std::move(undoStack_.back());
    undoStack_.pop_back();
    restore(std::move(back));
    return true;
}

bool NSText::redo() {
    if (!editable_ || redoStack_.empty()) return false;
    undoStack_.push_back({text_, caret_, anchor_});
    State forward = std::move(redoStack_.back());
    redoStack_.pop_back();
    restore(std::move(forward));
    return true;
}

// Collapsing uses up the key press: with [2, 5) selected the caret lands on 2, not on the stop
// before it.
void NSText::moveLeft(bool extend) {
    if (!extend && caret_ != anchor_) {
        caret_ = anchor_ = selectionStart();
        forgetAnchorUnit();
        return;
    }
    setCaret(stopBefore(caret_), extend);
}

void NSText::moveRight(bool extend) {
    if (!extend && caret_ != anchor_) {
        caret_ = anchor_ = selectionEnd();
        forgetAnchorUnit();
        return;
    }
    setCaret(stopAfter(caret_), extend);
}

void NSText::moveToBeginning(bool extend) { setCaret(0, extend); }

void NSText::moveToEnd(bool extend) { setCaret(text_.size(), extend); }
