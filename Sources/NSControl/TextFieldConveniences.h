#pragma once
// Text fields fitted to their text, set up for several truncated lines, and
// made as labels or input fields. Main thread only.
//
//   auto title = zr::makeTextField("Memory", false, MediumFont(12), nullptr, NSTextAlignment::left,
//                                  NSLineBreakMode::byTruncatingTail);
//   zr::sizeToFit(*title, 120, 40);

#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "AppKit/NSTextField.h"

namespace zr {

// Fits the frame to the text within `maxWidth` (no height limit): the
// fitting size rounded up to whole points, each side no larger than its
// maximum, written even when unchanged. Answers the frame size as read
// back.
CGSize sizeWith(NSTextField& field, CGFloat maxWidth);
NSTextField& sizeToFit(NSTextField& field, CGFloat maxWidth, CGFloat maxHeight);
// Wraps by words over at most `maxNumberOfLines` lines, the last one
// truncated.
NSTextField& enableMultilineTruncation(NSTextField& field, long maxNumberOfLines);

// A label (wrapping when `wrapper` is set) with the colour and font when
// given, the alignment and line break mode, and selectability only when
// given (else the label's own default).
std::shared_ptr<NSTextField> makeTextField(std::string title, bool wrapper, std::shared_ptr<NSFont> font,
                                           std::shared_ptr<NSColor> textColor, NSTextAlignment alignment,
                                           NSLineBreakMode lineBreakMode, std::optional<bool> isSelectable = std::nullopt);
// An input field of class T showing the placeholder while empty, telling
// `delegate` (held weakly, optional) of its editing.
template <class T = NSTextField>
std::shared_ptr<T> makeTextField(std::string placeholder, std::weak_ptr<NSTextFieldDelegate> delegate = {}) {
    auto field = std::make_shared<T>();
    field->setPlaceholderString(std::move(placeholder));
    field->setDelegate(std::move(delegate));
    return field;
}

}  // namespace zr
