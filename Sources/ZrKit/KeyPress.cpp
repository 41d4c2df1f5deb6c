/*
 * Posts the down and up halves of a key press, in that order and with the same flags.
 */
#include "ZrKit/KeyPress.h"

namespace zr::detail {

CGEventFlags keyPressFlags(std::uint16_t key, std::optional<CGEventFlags> flags) {
    // Codes 123 to 126 are the arrows, so 124 without flags still gets the numeric-pad flag.
    const bool arrow = key >= 123 && key <= 126;
    const CGEventFlags given = flags.value_or(0);
    return arrow ? (given | kCGEventFlagMaskNumericPad) : given;
}

}  // namespace zr::detail

void Press(std::uint16_t key, std::optional<CGEventFlags> flags) {
    const CGEventFlags carried = zr::detail::keyPressFlags(key, flags);
    for (bool down : {true, false}) {
        // A half that cannot be made is skipped on its own.
        auto event = CGEventCreateKeyboardEvent(nullptr, key, down);
        if (!event) continue;
        CGEventSetFlags(event, carried);
        CGEventPost(kCGSessionEventTap, event);
    }
}
