/*
 * Packs text bytes into a 32-bit number and unpacks such a number into text.
 */
#include "ZrKit/FourCharCode.h"

namespace zr {

std::uint32_t fourCharCode(std::string_view text) {
    std::uint32_t code = 0;
    // Older bytes move up and out: "abcde" ends as the code of "bcde".
    for (unsigned char byte : text) code = code << 8 | byte;
    return code;
}

std::string fourCharText(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const unsigned char byte = static_cast<unsigned char>(code >> shift);
        if (byte < 0x80) {
            text += static_cast<char>(byte);
        } else {
            // Byte 0xA9 becomes C2 A9.
            text += static_cast<char>(0xC0 | byte >> 6);
            text += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return text;
}

}  // namespace zr
