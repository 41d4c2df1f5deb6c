#include "AppKit/NSText.h"

#include <glib.h>
#include <pango/pango.h>

#include <algorithm>
#include <memory>

namespace {

std::string validUTF8(std::string text) {
    if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return text;
    std::unique_ptr<gchar, decltype(&g_free)> valid(g_utf8_make_valid(text.data(), static_cast<gssize>(text.size())),
                                                    g_free);
    return valid.get();
}

}  // namespace

std::vector<std::size_t> NSText::cursorStops(const std::string& text) {
    std::vector<std::size_t> stops{0};
    if (text.empty()) return stops;
    glong chars = g_utf8_strlen(text.data(), static_cast<gssize>(text.size()));
    std::vector<PangoLogAttr> attrs(static_cast<std::size_t>(chars) + 1);
    pango_get_log_attrs(text.data(), static_cast<int>(text.size()), -1, pango_language_get_default(), attrs.data(),
                        static_cast<int>(attrs.size()));
    const char* p = text.data();
    for (glong i = 1; i <= chars; ++i) {
        p = g_utf8_next_char(p);
        if (attrs[static_cast<std::size_t>(i)].is_cursor_position || i == chars)
            stops.push_back(static_cast<std::size_t>(p - text.data()));
    }
    return stops;
}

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
}

std::size_t NSText::snap(std::size_t byteOffset) const {
    // The boundary at or before the offset.
    auto it = std::upper_bound(stops_.begin(), stops_.end(), byteOffset);
    return *(it - 1);
}

std::size_t NSText::stopBefore(std::size_t byteOffset) const {
    auto it = std::lower_bound(stops_.begin(), stops_.end(), byteOffset);
    return it == stops_.begin() ? 0 : *(it - 1);
}

std::size_t NSText::stopAfter(std::size_t byteOffset) const {
    auto it = std::upper_bound(stops_.begin(), stops_.end(), byteOffset);
    return it == stops_.end() ? text_.size() : *it;
}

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
    std::size_t length = std::min(range.length, total - location);
    anchor_ = snap(byteOffsetOfUTF16(location, false));
    if (length == 0) {
        caret_ = anchor_;
        return;
    }
    std::size_t end = byteOffsetOfUTF16(location + length, true);
    // A range ending inside a character takes the whole character.
    caret_ = snap(end) == end ? end : stopAfter(end);
}

void NSText::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
}

std::string NSText::selectedText() const {
    return text_.substr(selectionStart(), selectionEnd() - selectionStart());
}

void NSText::setCaret(std::size_t byteOffset, bool extend) {
    caret_ = snap(std::min(byteOffset, text_.size()));
    if (!extend) anchor_ = caret_;
}

bool NSText::replaceSelection(const std::string& text) {
    std::size_t start = selectionStart();
    std::size_t end = selectionEnd();
    if (start == end && text.empty()) return false;
    text_.replace(start, end - start, text);
    stops_ = cursorStops(text_);
    // Inserted text may join the character before it (a combining mark).
    caret_ = anchor_ = snap(start + text.size());
    return true;
}

bool NSText::insertText(const std::string& text) {
    if (!editable_) return false;
    return replaceSelection(validUTF8(text));
}

bool NSText::deleteBackward() {
    if (!editable_) return false;
    if (caret_ == anchor_) anchor_ = stopBefore(caret_);
    return replaceSelection("");
}

bool NSText::deleteForward() {
    if (!editable_) return false;
    if (caret_ == anchor_) anchor_ = stopAfter(caret_);
    return replaceSelection("");
}

void NSText::moveLeft(bool extend) {
    if (!extend && caret_ != anchor_) {
        caret_ = anchor_ = selectionStart();
        return;
    }
    setCaret(stopBefore(caret_), extend);
}

void NSText::moveRight(bool extend) {
    if (!extend && caret_ != anchor_) {
        caret_ = anchor_ = selectionEnd();
        return;
    }
    setCaret(stopAfter(caret_), extend);
}

void NSText::moveToBeginning(bool extend) { setCaret(0, extend); }

void NSText::moveToEnd(bool extend) { setCaret(text_.size(), extend); }
