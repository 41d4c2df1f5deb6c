/*
 * Shows a string or its placeholder and, while it has an NSText in editor_, lets the user select
 * and edit it. beginEditing creates that editor and endEditing drops it; becoming and resigning
 * first responder lead to them. Key events change the editor, and textChanged then copies its text
 * into the control's value, scrolls, redraws and tells the delegate. Pointer events and drawing
 * turn byte offsets in the editor's text into offsets in the displayed string, and those into x
 * positions through a text layout.
 */
#include "AppKit/NSTextField.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>

#include "AppKit/NSPasteboard.h"
#include "AppKit/NSWindow.h"

std::shared_ptr<NSTextField> NSTextField::labelWithString(std::string text) {
    auto field = std::make_shared<NSTextField>();
    field->setStringValue(std::move(text));
    field->setEditable(false);
    field->setSelectable(false);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setLineBreakMode(NSLineBreakMode::byClipping);
    field->setUsesSingleLineMode(true);
    // Measured last, once the text, bezel and line mode that decide the size are in place.
    field->sizeToFit();
    return field;
}

std::shared_ptr<NSTextField> NSTextField::wrappingLabelWithString(std::string text) {
    auto field = std::make_shared<NSTextField>();
    field->setStringValue(std::move(text));
    field->setEditable(false);
    // Selectable but not editable: the field still gets an editor, so its text can be selected,
    // but that editor refuses changes.
    field->setSelectable(true);
    field->setBezeled(false);
    field->setDrawsBackground(false);
    field->setLineBreakMode(NSLineBreakMode::byWordWrapping);
    field->sizeToFit();
    return field;
}

// The code here uses the result without a null check: a missing cell is made on first use, and
// setCell replaces null with a default one.
std::shared_ptr<NSTextFieldCell> NSTextField::cell() const {
    if (!cell_) cell_ = makeDefaultCell();
    // A field made outside a shared_ptr learns its cell's owner later.
    if (!cell_->controlView()) cell_->setControlView(const_cast<NSTextField*>(this)->self<NSTextField>());
    return cell_;
}

void NSTextField::setCell(std::shared_ptr<NSTextFieldCell> cell) {
    if (!cell) cell = makeDefaultCell();
    cell->setControlView(self<NSTextField>());
    cell_ = std::move(cell);
    setNeedsDisplay(true);
}

void NSTextField::setTextColor(std::shared_ptr<NSColor> color) {
    // textColor_ must not become null, because drawEditing dereferences it for the caret.
    textColor_ = color ? std::move(color) : NSColor::labelColor();
    setNeedsDisplay(true);
}

void NSTextField::setBackgroundColor(std::shared_ptr<NSColor> color) {
    // Null is allowed here and means no fill; drawRect tests for it.
    backgroundColor_ = std::move(color);
    setNeedsDisplay(true);
}

void NSTextField::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    setNeedsDisplay(true);
}

// Turning editing on also makes the field selectable, as it needs an editor; turning it off leaves
// selecting as it was. A running editor follows at once.
void NSTextField::setEditable(bool on) {
    editable_ = on;
    if (on) selectable_ = true;
    if (editor_) editor_->setEditable(on);
    setNeedsDisplay(true);
}

// Clearing editable_ as well keeps the field from being editable without being selectable.
void NSTextField::setSelectable(bool on) {
    selectable_ = on;
    if (on) return;
    editable_ = false;
    if (!editor_) return;
    auto w = window();
    // As first responder the field gives that up through the window, which ends editing by way of
    // resignFirstResponder; ending it here directly would leave the window still sending it keys.
    if (w && w->firstResponder().get() == this)
        w->makeFirstResponder(nullptr);
    else
        endEditing();
}

void NSTextField::setBezeled(bool on) {
    bezeled_ = on;
    setNeedsDisplay(true);
}

void NSTextField::setPlaceholderString(std::string s) {
    placeholder_ = std::move(s);
    setNeedsDisplay(true);
}

void NSTextField::setLineBreakMode(NSLineBreakMode mode) {
    lineBreakMode_ = mode;
    // The cell holds the wrapping flag that sizing and drawing ask for, so it has to follow each
    // change of mode.
    cell()->setWraps(mode == NSLineBreakMode::byWordWrapping || mode == NSLineBreakMode::byCharWrapping);
    setNeedsDisplay(true);
}

void NSTextField::setMaximumNumberOfLines(long lines) {
    maximumNumberOfLines_ = lines < 0 ? 0 : lines;
    setNeedsDisplay(true);
}

void NSTextField::setUsesSingleLineMode(bool on) {
    singleLine_ = on;
    setNeedsDisplay(true);
}

void NSTextField::setStringValue(std::string value) {
    NSControl::setStringValue(std::move(value));
    // Equal text returns early, so a delegate that writes back the same string leaves the caret,
    // selection and undo history alone.
    if (!editor_ || editor_->string() == stringValue()) return;
    // A delegate that rewrites the user's change as it hears of it (a
    // filter) makes that change read differently; it takes no history.
    if (reportingChange_)
        editor_->amendLastChange(stringValue());
    else
        editor_->setString(stringValue());
    scrollCaretVisible();
    setNeedsDisplay(true);
}

CTTextStyle NSTextField::textStyle(bool placeholder) const {
    NSStringAttributes a;
    a.font = font();
    a.foregroundColor = placeholder ? NSColor::placeholderTextColor() : textColor_;
    CTTextStyle style = NSTextStyleForAttributes(a);
    style.alignment = alignment();
    bool oneLine = singleLine_ || !cell()->wraps();
    // A single line cannot wrap, so the two wrapping modes become clipping; the truncating modes
    // are kept.
    style.lineBreakMode = oneLine && (lineBreakMode_ == NSLineBreakMode::byWordWrapping ||
                                      lineBreakMode_ == NSLineBreakMode::byCharWrapping)
                              ? NSLineBreakMode::byClipping
                              : lineBreakMode_;
    if (oneLine) {
        style.maximumNumberOfLines = 1;
    } else {
        // Lines never exceed what an int counts.
        style.maximumNumberOfLines = maximumNumberOfLines_ > 100000 ? 100000 : static_cast<int>(maximumNumberOfLines_);
        style.truncatesLastVisibleLine = cell()->truncatesLastVisibleLine();
    }
    return style;
}

// A layout width of 0 means no limit. Empty text is measured as one space to get a line's height,
// and its width is then reported as 0.
CGSize NSTextField::textSizeForWidth(CGFloat width) const {
    std::string shown = displayedString();
    bool placeholder = shown.empty();
    const std::string& text = placeholder ? placeholder_ : shown;
    bool oneLine = singleLine_ || !cell()->wraps();
    CTTextLayout layout(text.empty() ? std::string(" ") : text, textStyle(placeholder), oneLine ? 0 : width);
    CGSize s = layout.size();
    return {text.empty() ? 0 : s.width, s.height};
}

// An offered width of 0 or less falls back to the preferred one, and an infinite width becomes 0,
// no limit. Rounding up keeps a fraction from cutting the text: 40.2 becomes 41.
CGSize NSTextField::sizeThatFits(CGSize size) const {
    CGFloat limit = size.width > 0 ? size.width : preferredMaxLayoutWidth_;
    CGSize s = cell()->cellSizeForBounds({{0, 0}, {std::isfinite(limit) ? limit : 0, 0}});
    return {std::ceil(s.width), std::ceil(s.height)};
}

// Background, bezel and text are painted in that order, each over the one before. Without a
// current graphics context nothing is drawn.
void NSTextField::drawRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    CGContext& cg = *ctx->CGContext();
    if (drawsBackground_ && backgroundColor_) {
        cg.setFillColor(backgroundColor_->CGColor());
        cg.fill(bounds());
    }
    if (bezeled_) {
        cg.setLineWidth(1);
        cg.setStrokeColor(NSColor::separatorColor()->CGColor());
        // A stroke of width 1 is centred on its path, so the inset of 0.5 makes it cover exactly
        // the outermost unit inside the bounds.
        cg.stroke(CGRectInset(bounds(), 0.5, 0.5));
    }
    // A wrapping field keeps its lines while it has the editor; the caret
    // and selection are drawn for one-line fields.
    bool oneLine = singleLine_ || !cell()->wraps();
    if (editor_ && oneLine) {
        drawEditing(cg);
        return;
    }
    std::string shown = displayedString();
    bool placeholder = shown.empty();
    const std::string& text = placeholder ? placeholder_ : shown;
    if (text.empty()) return;
    CGRect box = CGRectInset(cell()->drawingRectForBounds(bounds()), kHorizontalPadding, 0);
    if (box.size.width <= 0) return;
    // Clipped text is laid out at its full length and cut by the clip below; other modes need the
    // box's width to wrap or truncate.
    CTTextLayout layout(text, textStyle(placeholder),
                        oneLine && lineBreakMode_ == NSLineBreakMode::byClipping ? 0 : box.size.width);
    cg.saveGState();
    cg.clip(bounds());
    layout.draw(cg, box);
    cg.restoreGState();
}

// --- editing

namespace {

// One line, unlimited, from the left: the field places it itself.
CTTextStyle editingStyle(CTTextStyle style) {
    // editingTextOrigin adds the shift for centred and right-aligned text, so the layout must not
    // apply it a second time.
    style.alignment = NSTextAlignment::left;
    style.lineBreakMode = NSLineBreakMode::byClipping;
    style.maximumNumberOfLines = 1;
    style.truncatesLastVisibleLine = false;
    return style;
}

}  // namespace

bool NSTextField::becomeFirstResponder() {
    if (!isSelectable()) return false;
    // beginEditing clamps the length, so this selects the whole text.
    beginEditing(0, LONG_MAX);
    return true;
}

bool NSTextField::resignFirstResponder() {
    endEditing();
    return true;
}

void NSTextField::viewWillMoveToWindow(const std::shared_ptr<NSWindow>& newWindow) {
    auto w = window();
    // The field is still in its old window here. Giving up first responder now ends the editing
    // and keeps that window from sending keys to a view that has left it.
    if (w && w != newWindow && w->firstResponder().get() == this) w->makeFirstResponder(nullptr);
}

// Does nothing when an editor exists, so its selection and undo history survive a second call.
void NSTextField::beginEditing(long selStart, long selLength) {
    if (editor_) return;
    editor_ = std::make_shared<NSText>();
    editor_->setString(stringValue());
    editor_->setEditable(editable_);
    // The editor keeps valid text only.
    if (editor_->string() != stringValue()) NSControl::setStringValue(editor_->string());
    long length = static_cast<long>(std::min<std::size_t>(NSText::utf16Length(editor_->string()), LONG_MAX));
    // The start is clamped first so that length - selStart cannot be negative. With 5 units, (0,
    // LONG_MAX) becomes (0, 5) and (7, 3) becomes (5, 0).
    selStart = std::clamp(selStart, 0L, length);
    selLength = std::clamp(selLength, 0L, length - selStart);
    // The cell comes before the scrolling, which reads the frame the cell gives the editor.
    cell()->selectWithFrame(bounds(), *this, *editor_, selStart, selLength);
    scrollCaretVisible();
    setNeedsDisplay(true);
}

// No text is written back, as textChanged has already copied each edit into the control's value.
// The undo history goes with the editor.
void NSTextField::endEditing() {
    if (!editor_) return;
    // Keeps the field alive while the delegate runs, and is the object the notification carries.
    auto self = this->self<NSTextField>();
    // Dropped before the delegate hears of it, so a value the delegate sets goes to the control
    // alone and a nested call returns at once.
    editor_.reset();
    selectingWithMouse_ = false;
    setNeedsDisplay(true);
    if (auto d = delegate_.lock())
        d->controlTextDidEndEditing(NSNotification::create(NSControlTextDidEndEditingNotification, Any(self)));
}

// The delegate may end the editing from inside this call, so callers must not use editor_ after
// it; each of them here returns without doing so.
void NSTextField::textChanged() {
    auto self = this->self<NSTextField>();
    NSControl::setStringValue(editor_->string());
    scrollCaretVisible();
    setNeedsDisplay(true);
    if (auto d = delegate_.lock()) {
        // The old value is put back rather than false, because a change made from inside the
        // delegate call nests another textChanged.
        bool outer = reportingChange_;
        reportingChange_ = true;
        d->controlTextDidChange(NSNotification::create(NSControlTextDidChangeNotification, Any(self)));
        reportingChange_ = outer;
    }
}

void NSTextField::copyToPasteboard() {
    // With nothing selected the pasteboard keeps its contents.
    if (!allowsCopyingText() || editor_->selectionStart() == editor_->selectionEnd()) return;
    auto board = NSPasteboard::generalPasteboard();
    board->clearContents();
    board->setString(editor_->selectedText(), NSPasteboardTypeString);
}

void NSTextField::paste() {
    auto text = NSPasteboard::generalPasteboard()->stringForType(NSPasteboardTypeString);
    if (!text) return;
    // A paste is undone on its own, not with the typing around it.
    editor_->breakUndoCoalescing();
    bool changed = editor_->insertText(*text);
    // Before textChanged, so that a delegate's rewrite through amendLastChange carries the broken
    // run on and later typing starts a new step.
    editor_->breakUndoCoalescing();
    if (changed) textChanged();
}

// Answers whether the key was taken as text; on false keyDown passes the event on to NSControl.
// The editor must exist.
bool NSTextField::insertTyped(const std::string& characters) {
    // Control characters and the function keys' private-use characters are
    // commands, not text.
    std::string text;
    const char* end = characters.data() + characters.size();
    if (!g_utf8_validate(characters.data(), static_cast<gssize>(characters.size()), nullptr)) return false;
    for (const char* p = characters.data(); p < end; p = g_utf8_next_char(p)) {
        gunichar c = g_utf8_get_char(p);
        // One event can carry several characters, so unwanted ones are skipped one by one and the
        // rest are still inserted.
        if (c < 0x20 || c == 0x7F || (c >= 0xF700 && c <= 0xF8FF)) continue;
        text.append(p, static_cast<std::size_t>(g_utf8_next_char(p) - p));
    }
    // Nothing left must stop here: inserting an empty string would delete the selection, so a bare
    // function key would erase text.
    if (text.empty() || !editable_) return false;
    if (editor_->insertText(text)) textChanged();
    return true;
}

namespace {

enum class EditingKey { none, deleteBackward, deleteForward, left, right, beginning, end, newline };

// What a key asks of the field editor: by its character, as the platform's
// key bindings go, else by its key code.
EditingKey editingKeyFor(const NSEvent& e) {
    const std::string& c = e.charactersIgnoringModifiers();
    // Only the first character counts. Empty or invalid text gives 0, which matches no case and
    // leaves the decision to the key code.
    gunichar ch = c.empty() || !g_utf8_validate(c.data(), static_cast<gssize>(c.size()), nullptr)
                      ? 0
                      : g_utf8_get_char(c.data());
    switch (ch) {
        case '\r':
        case '\n':
        case 0x03: return EditingKey::newline;
        case 0x7F:
        case '\b': return EditingKey::deleteBackward;
        case 0xF728: return EditingKey::deleteForward;
        case 0xF702: return EditingKey::left;
        case 0xF703: return EditingKey::right;
        case 0xF700:
        case 0xF729: return EditingKey::beginning;
        case 0xF701:
        case 0xF72B: return EditingKey::end;
        default: break;
    }
    switch (e.keyCode()) {
        case NSTextField::kKeyReturn:
        case NSTextField::kKeyEnter: return EditingKey::newline;
        case NSTextField::kKeyDelete: return EditingKey::deleteBackward;
        case NSTextField::kKeyForwardDelete: return EditingKey::deleteForward;
        case NSTextField::kKeyLeft: return EditingKey::left;
        case NSTextField::kKeyRight: return EditingKey::right;
        // With one line there is none above or below, so Up acts like Home and Down like End.
        case NSTextField::kKeyUp:
        case NSTextField::kKeyHome: return EditingKey::beginning;
        case NSTextField::kKeyDown:
        case NSTextField::kKeyEnd: return EditingKey::end;
        default: return EditingKey::none;
    }
}

// The editing command (select all, copy, cut, paste, undo; redo with Shift)
// that a key asks for with Command held or, as on this desktop, Control: by
// the letter it types, or by where the key sits for layouts without Latin
// letters.
char editingCommandFor(const NSEvent& e) {
    NSEventModifierFlags flags = e.modifierFlags();
    // Option held down rules out a command even together with Command or Control.
    if (!(flags & (NSEventModifierFlagCommand | NSEventModifierFlagControl)) || (flags & NSEventModifierFlagOption))
        return 0;
    const std::string& key = e.charactersIgnoringModifiers();
    char letter = 0;
    if (key.size() == 1 && g_ascii_isalpha(key[0])) {
        // Lower case, so that Shift does not hide the letter; keyDown reads Shift itself to tell
        // redo from undo.
        letter = g_ascii_tolower(key[0]);
    } else if (key.empty() || static_cast<unsigned char>(key[0]) >= 0x80) {
        // Reached for an empty or non-ASCII character only: a key that types a Cyrillic letter at
        // code 8 still copies, while a digit gives no command.
        switch (e.keyCode()) {
            case 0: letter = 'a'; break;
            case 6: letter = 'z'; break;
            case 7: letter = 'x'; break;
            case 8: letter = 'c'; break;
            case 9: letter = 'v'; break;
            default: break;
        }
    }
    return letter && std::string_view("acxvz").find(letter) != std::string_view::npos ? letter : 0;
}

}  // namespace

// Editing keys are tried first, then the command letters, then plain text; what none of them takes
// goes to NSControl. Without an editor it gets every key.
void NSTextField::keyDown(const std::shared_ptr<NSEvent>& e) {
    if (!editor_) {
        NSControl::keyDown(e);
        return;
    }
    // Holds the field through the delegate calls and the action, which may release it elsewhere.
    auto self = this->self<NSTextField>();
    NSEventModifierFlags flags = e->modifierFlags();
    bool extend = flags & NSEventModifierFlagShift;
    bool command = flags & NSEventModifierFlagCommand;
    // For moves and selections, where the text stays the same: it scrolls and redraws but does not
    // report a change to the delegate.
    auto moved = [this] {
        scrollCaretVisible();
        setNeedsDisplay(true);
    };
    switch (editingKeyFor(*e)) {
        case EditingKey::deleteBackward:
            if (editor_->deleteBackward()) textChanged();
            return;
        case EditingKey::deleteForward:
            if (editor_->deleteForward()) textChanged();
            return;
        case EditingKey::left:
            command ? editor_->moveToBeginning(extend) : editor_->moveLeft(extend);
            return moved();
        case EditingKey::right:
            command ? editor_->moveToEnd(extend) : editor_->moveRight(extend);
            return moved();
        case EditingKey::beginning: editor_->moveToBeginning(extend); return moved();
        case EditingKey::end: editor_->moveToEnd(extend); return moved();
        case EditingKey::newline: {
            // Ending first means the delegate hears that editing ended before the action is sent.
            endEditing();
            sendActionTo(action(), target());
            // The field stays first responder and edits on, all selected.
            auto w = window();
            // Asked again after the action, which may have moved the focus or taken the field out
            // of its window. The new editor starts with an empty undo history.
            if (w && w->firstResponder().get() == this) beginEditing(0, LONG_MAX);
            return;
        }
        case EditingKey::none: break;
    }
    // While the field edits, these keys edit with Control as with
    // Command; other Control keys stay the program's.
    switch (editingCommandFor(*e)) {
        case 'a': editor_->selectAll(); return moved();
        case 'c': return copyToPasteboard();
        case 'x':
            // Nothing selected, nothing cut: the text and the pasteboard
            // stay as they are.
            if (!allowsCopyingText() || !editable_ || editor_->selectionStart() == editor_->selectionEnd()) return;
            // Copied before deleting, since the deletion removes the selection being copied.
            copyToPasteboard();
            if (editor_->deleteBackward()) textChanged();
            return;
        case 'v': return paste();
        case 'z':
            // Both answer false when there is no step or the field is read-only, and then the
            // delegate is told nothing.
            if (extend ? editor_->redo() : editor_->undo()) textChanged();
            return;
        default: break;
    }
    // A Command key with no meaning here is never inserted as text.
    if (command) {
        NSControl::keyDown(e);
        return;
    }
    // The test for Control comes first, so such a key skips insertTyped and cannot type its
    // letter.
    if ((flags & NSEventModifierFlagControl) || !insertTyped(e->characters())) NSControl::keyDown(e);
}

// True for a plain label with no action. Press, drag and release all ask this, so they take the
// same path.
bool NSTextField::passesPressesOn() const { return !isSelectable() && !action(); }

bool NSTextField::mouseDownCanMoveWindow() const {
    // A label that leaves presses to the view under it leaves it the
    // window's drags too: a title on a backdrop drags like the backdrop.
    if (!passesPressesOn()) return false;
    auto under = superview();
    // A label without a superview has nothing beneath it to object, so it answers true.
    return !under || under->mouseDownCanMoveWindow();
}

void NSTextField::mouseDown(const std::shared_ptr<NSEvent>& e) {
    if (passesPressesOn()) {
        // Calls NSResponder directly, passing over NSControl's own handling, so the press travels
        // up the responder chain.
        NSResponder::mouseDown(e);
        return;
    }
    if (!isSelectable()) {
        NSControl::mouseDown(e);
        return;
    }
    auto hit = static_cast<unsigned long>(cell()->hitTestForEvent(e, bounds(), *this));
    if (!(hit & static_cast<unsigned long>(NSCellHitResult::editableTextArea))) return;
    auto w = window();
    // Becoming first responder creates the editor through becomeFirstResponder. The check after it
    // covers a field with no window or a refused change.
    if (!editor_ && w && w->firstResponder().get() != this) w->makeFirstResponder(self<NSTextField>());
    if (!editor_) return;
    cell()->editWithFrame(bounds(), *this, *editor_, e);
    // Set only when a press reached the editor, so a drag that began elsewhere does not change the
    // selection.
    selectingWithMouse_ = true;
    scrollCaretVisible();
    setNeedsDisplay(true);
}

void NSTextField::mouseDragged(const std::shared_ptr<NSEvent>& e) {
    if (passesPressesOn()) {
        NSResponder::mouseDragged(e);
        return;
    }
    if (!isSelectable()) {
        NSControl::mouseDragged(e);
        return;
    }
    if (!selectingWithMouse_ || !editor_) return;
    // After a double click the selection grows word by word.
    CGPoint p = convertPointFromView(e->locationInWindow(), nullptr);
    // A caret goes to the nearest stop, but larger units need the character under the pointer. On
    // the right half of a word's last letter the nearest stop is the word's end, and the unit
    // there would be the space after it.
    editor_->extendSelectionTo(editor_->selectionGranularity() == NSSelectionGranularity::selectByCharacter
                                   ? characterIndexForPoint(p)
                                   : characterIndexUnderPoint(p));
    scrollCaretVisible();
    setNeedsDisplay(true);
}

void NSTextField::mouseUp(const std::shared_ptr<NSEvent>& e) {
    if (passesPressesOn()) {
        NSResponder::mouseUp(e);
        return;
    }
    if (!isSelectable()) {
        NSControl::mouseUp(e);
        return;
    }
    selectingWithMouse_ = false;
}

// Needs a running editor. The padding matches drawRect's, so that both ways of drawing inset the
// text equally.
CGRect NSTextField::editingTextBox() const { return CGRectInset(editor_->frame(), kHorizontalPadding, 0); }

// With a box at x 4 and 100 wide, centred text of width 60 starts at 24. Text of width 150 ignores
// the alignment and starts at 4 minus the scroll offset, so at -46 when scrolled by 50.
CGFloat NSTextField::editingTextOrigin(const CTTextLayout& layout) const {
    CGRect box = editingTextBox();
    CGFloat width = layout.size().width;
    if (width > box.size.width) return box.origin.x - editor_->scrollOffset();
    switch (alignment()) {
        case NSTextAlignment::center: return box.origin.x + (box.size.width - width) / 2;
        case NSTextAlignment::right: return box.origin.x + box.size.width - width;
        default: return box.origin.x;
    }
}

// Moves the offset only as far as needed. With 100 visible of 150, a caret at 130 scrolls from 0
// to 30, and a caret at 10 then scrolls back to 10.
void NSTextField::scrollCaretVisible() {
    if (!editor_) return;
    if (!cell()->isScrollable()) {
        editor_->setScrollOffset(0);
        return;
    }
    CTTextLayout layout(displayedString(), editingStyle(textStyle(false)), 0);
    CGFloat visible = editingTextBox().size.width;
    CGFloat width = layout.size().width;
    if (width <= visible || visible <= 0) {
        editor_->setScrollOffset(0);
        return;
    }
    CGFloat caret = layout.offsetOfIndex(displayedOffset(editor_->caret()));
    CGFloat offset = editor_->scrollOffset();
    if (caret - offset > visible) offset = caret - visible;
    if (caret < offset) offset = caret;
    // Limits the offset after text was deleted: when 150 shrinks to 120 with 100 visible, an
    // offset of 50 drops to 20 and no gap opens on the right.
    editor_->setScrollOffset(std::clamp(offset, CGFloat(0), width - visible));
}

// The layout answers in offsets of the displayed string, so each caret stop is mapped there and
// compared. On a tie the earlier stop wins, because only a smaller distance replaces the best.
std::size_t NSTextField::characterIndexForPoint(CGPoint point) const {
    if (!editor_) return 0;
    CTTextLayout layout(displayedString(), editingStyle(textStyle(false)), 0);
    std::size_t shown = layout.indexNearestOffset(point.x - editingTextOrigin(layout));
    // The caret stop whose displayed position lies nearest.
    std::size_t best = 0, bestDistance = SIZE_MAX;
    for (std::size_t stop : NSText::cursorStops(editor_->string())) {
        std::size_t at = displayedOffset(stop);
        std::size_t distance = at > shown ? at - shown : shown - at;
        if (distance < bestDistance) {
            best = stop;
            bestDistance = distance;
        }
    }
    return best;
}

std::size_t NSTextField::characterIndexUnderPoint(CGPoint point) const {
    if (!editor_) return 0;
    std::size_t nearest = characterIndexForPoint(point);
    CTTextLayout layout(displayedString(), editingStyle(textStyle(false)), 0);
    // Right of its nearest stop, the point lies on the character that
    // starts there; left of it, on the one before.
    if (nearest == 0 || editingTextOrigin(layout) + layout.offsetOfIndex(displayedOffset(nearest)) <= point.x)
        return nearest;
    // The character before is the previous stop, not the previous byte: with stops 0, 1 and 4, a
    // point just left of 4 gives 1.
    auto stops = NSText::cursorStops(editor_->string());
    auto it = std::lower_bound(stops.begin(), stops.end(), nearest);
    return it == stops.begin() ? 0 : *(it - 1);
}

// The selection is filled first, the text drawn over it and the caret last. All three start from
// the same origin, so they scroll and align together.
void NSTextField::drawEditing(CGContext& cg) {
    CGRect box = editingTextBox();
    if (box.size.width <= 0) return;
    std::string shown = displayedString();
    CTTextStyle style = editingStyle(textStyle(false));
    CTTextLayout layout(shown, style, 0);
    // Measured from a space, so that an empty field still has a caret of full height.
    CGFloat lineHeight = CTTextLayout(" ", style, 0).size().height;
    CGFloat origin = editingTextOrigin(layout);
    cg.saveGState();
    // A caret at the right edge stays visible.
    cg.clip(CGRectIntersection(bounds(), {{box.origin.x, bounds().origin.y}, {box.size.width + 1, bounds().size.height}}));
    std::size_t start = editor_->selectionStart(), end = editor_->selectionEnd();
    auto w = window();
    // Outside the key window, or without the focus, the selection takes the muted colour and the
    // caret is not drawn.
    bool active = w && w->isKeyWindow() && w->firstResponder().get() == this;
    if (start != end) {
        CGFloat x0 = origin + layout.offsetOfIndex(displayedOffset(start));
        CGFloat x1 = origin + layout.offsetOfIndex(displayedOffset(end));
        auto color = active ? NSColor::selectedTextBackgroundColor() : NSColor::unemphasizedSelectedTextBackgroundColor();
        cg.setFillColor(color->CGColor());
        cg.fill({{x0, box.origin.y}, {x1 - x0, lineHeight}});
    }
    if (shown.empty() && !placeholder_.empty()) {
        CTTextLayout(placeholder_, editingStyle(textStyle(true)), 0).draw(cg, {{origin, box.origin.y}, box.size});
    } else if (!shown.empty()) {
        layout.draw(cg, {{origin, box.origin.y}, {layout.size().width, lineHeight}});
    }
    // A selectable field that is not editable shows its selection but no caret.
    if (start == end && active && editable_) {
        cg.setFillColor(textColor_->CGColor());
        // Rounded so that the caret, 1 wide, starts on a whole coordinate instead of spreading
        // over two: 23.4 becomes 23.
        cg.fill({{std::round(origin + layout.offsetOfIndex(displayedOffset(start))), box.origin.y}, {1, lineHeight}});
    }
    cg.restoreGState();
}
