/*
 * Fills "%@" and numbered "%1$@" placeholders from a list in one pass. Plain ones advance a
 * counter that numbered ones leave alone, and a missing argument gives empty text.
 */
#include "NSString/TextFormat.h"

namespace zr {

std::string formatText(const std::string& format, const std::vector<std::string>& arguments) {
    std::string out;
    std::size_t next = 0;
    auto argument = [&](std::size_t index) { return index < arguments.size() ? arguments[index] : std::string(); };
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 >= format.size()) {
            out += format[i];
            continue;
        }
        if (format[i + 1] == '%') {
            out += '%';
            ++i;
        } else if (format[i + 1] == '@') {
            out += argument(next++);
            ++i;
        } else {
            std::size_t j = i + 1, number = 0;
            // The bound on number stops a long run of digits from overflowing it.
            while (j < format.size() && format[j] >= '0' && format[j] <= '9' && number < 1000)
                number = number * 10 + static_cast<std::size_t>(format[j++] - '0');
            if (j > i + 1 && j + 1 < format.size() && format[j] == '$' && format[j + 1] == '@' && number > 0) {
                out += argument(number - 1);
                // For "%2$@" this is the "@", which the loop then steps past; the argument was
                // index 1.
                i = j + 1;
            } else {
                // Only the "%" is copied; the loop copies the rest, so "%d" comes out unchanged.
                out += '%';
            }
        }
    }
    return out;
}

}  // namespace zr
