/*
 * Creates both fields in two steps, because setUp calls shared_from_this and needs the shared
 * owner first.
 */
#include "ZrTextField/ZrTextField.h"

std::shared_ptr<ZrTextField> ZrTextField::create(CGRect frame) {
    auto field = std::make_shared<ZrTextField>(frame);
    field->setUp();
    return field;
}

std::shared_ptr<ZrSecureTextField> ZrSecureTextField::create(CGRect frame) {
    auto field = std::make_shared<ZrSecureTextField>(frame);
    field->setUp();
    return field;
}
