#pragma once
// The package's editable text fields: editing events as closures, an
// optional per-character filter (`matchesRegexString`), `lineFeed` to turn
// the cell's scrolling off, and text centred vertically in a taller field.
// ZrSecureTextField is the same for secrets. Main thread only.

#include "AppKit/NSSecureTextField.h"
#include "ZrTextField/TextFieldEditing.h"
#include "ZrTextField/ZrTextFieldCell.h"

class ZrTextField : public zr::textfield::EditingField<NSTextField, ZrTextFieldCell> {
public:
    using EditingField::EditingField;
    static std::shared_ptr<ZrTextField> create(CGRect frame = CGRectZero);
    std::string className() const override { return "ZrTextField"; }
};

class ZrSecureTextField : public zr::textfield::EditingField<NSSecureTextField, ZrSecureTextFieldCell> {
public:
    using EditingField::EditingField;
    static std::shared_ptr<ZrSecureTextField> create(CGRect frame = CGRectZero);
    std::string className() const override { return "ZrSecureTextField"; }
};
