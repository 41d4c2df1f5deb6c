#pragma once
// A text field for secrets: it edits like any field but draws and measures
// one bullet per character, never its text, and lets nothing of it leave
// by copy or cut.

#include "AppKit/NSTextField.h"

class NSSecureTextField : public NSTextField {
public:
    using NSTextField::NSTextField;
    std::string className() const override { return "NSSecureTextField"; }
protected:
    std::shared_ptr<NSTextFieldCell> makeDefaultCell() const override;
    std::string displayedString() const override;
    std::size_t displayedOffset(std::size_t offset) const override;
    bool allowsCopyingText() const override { return false; }
};
