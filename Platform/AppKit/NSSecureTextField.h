#pragma once
// A text field for secrets: it draws and measures one bullet per character
// and never its text.

#include "AppKit/NSTextField.h"

class NSSecureTextField : public NSTextField {
public:
    using NSTextField::NSTextField;
    std::string className() const override { return "NSSecureTextField"; }

protected:
    std::string displayedString() const override;
};
