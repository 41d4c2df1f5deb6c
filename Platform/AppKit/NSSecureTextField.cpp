#include "AppKit/NSSecureTextField.h"

std::string NSSecureTextField::displayedString() const {
    // One bullet (U+2022) per character: count the bytes that start a UTF-8
    // sequence.
    std::string bullets;
    for (unsigned char c : stringValue())
        if ((c & 0xC0) != 0x80) bullets += "\xE2\x80\xA2";
    return bullets;
}
