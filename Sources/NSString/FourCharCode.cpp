/*
 * Folds up to four bytes into a number; the unsigned cast prevents sign extension.
 */
#include "NSString/FourCharCode.h"

namespace zr {

std::uint32_t fourCharCode(std::string_view text) {
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < text.size() && i < 4; ++i)
        code = (code << 8) | static_cast<std::uint8_t>(text[i]);
    return code;
}

}  // namespace zr
