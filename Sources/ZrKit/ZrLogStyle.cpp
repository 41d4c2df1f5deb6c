/*
 * Maps a style to the symbol put before a log entry. The default style gives empty text, which
 * ZrLog takes as no prefix and no space.
 */
#include "ZrKit/ZrLogStyle.h"

std::string ZrLogStyle::prefix() const {
    switch (case_) {
        case Case::number:
            // 7 becomes a keycap 7 built from its digit; 11 or -1 falls through to the general
            // number symbol.
            if (number_ >= 0 && number_ <= 9) {
                // The digit, the emoji presentation selector and the combining keycap.
                return std::string(1, static_cast<char>('0' + number_)) + "\xEF\xB8\x8F\xE2\x83\xA3";
            }
            return number_ == 10 ? "🔟" : "🔢";
        case Case::emoji: return emoji_;
        case Case::default_: return "";
        case Case::success: return "✅";
        case Case::failure: return "❌";
        case Case::warning: return "⚠️";
        case Case::flag: return "🚩";
    }
    return "";
}
