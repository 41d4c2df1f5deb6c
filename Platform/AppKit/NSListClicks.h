#pragma once
// Which views inside a table row or a collection item keep a click for
// themselves: controls that act on it (buttons, editable text fields).
// Labels, images and plain views leave it to the list, which selects.

#include <memory>

#include "AppKit/NSImageView.h"
#include "AppKit/NSTextField.h"

inline bool NSListSubviewTakesClick(const std::shared_ptr<NSResponder>& responder) {
    if (auto field = std::dynamic_pointer_cast<NSTextField>(responder)) return field->isEditable();
    if (std::dynamic_pointer_cast<NSImageView>(responder)) return false;
    return std::dynamic_pointer_cast<NSControl>(responder) != nullptr;
}
