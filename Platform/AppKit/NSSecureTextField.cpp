/*
 * Shows a row of bullets for the text and maps text offsets into that row, both by
 * NSText::cursorStops() so that they agree.
 */
#include "AppKit/NSSecureTextField.h"

#include <algorithm>

namespace {

constexpr char kBullet[] = "\xE2\x80\xA2";
constexpr std::size_t kBulletBytes = sizeof(kBullet) - 1;

}  // namespace

std::shared_ptr<NSTextFieldCell> NSSecureTextField::makeDefaultCell() const {
    return std::make_shared<NSSecureTextFieldCell>();
}

std::string NSSecureTextField::displayedString() const {
    // One bullet per user-perceived character.
    std::string bullets;
    std::size_t characters = NSText::cursorStops(stringValue()).size() - 1;
    for (std::size_t i = 0; i < characters; ++i) bullets += kBullet;
    return bullets;
}

std::size_t NSSecureTextField::displayedOffset(std::size_t offset) const {
    auto stops = NSText::cursorStops(stringValue());
    // Finds the last stop at or before the offset: with stops 0, 1 and 3, offset 2 maps behind one
    // bullet, byte 3.
    auto before = std::upper_bound(stops.begin(), stops.end(), offset) - stops.begin() - 1;
    return static_cast<std::size_t>(before) * kBulletBytes;
}
