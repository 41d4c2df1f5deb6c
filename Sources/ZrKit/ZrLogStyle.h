#pragma once
// The style of a log line: the emoji put in front of it.

#include <cstdint>
#include <string>

class ZrLogStyle {
public:
    enum class Case { number, emoji, default_, success, failure, warning, flag };

    static ZrLogStyle number(std::int64_t n) { return ZrLogStyle(Case::number, n, {}); }
    static ZrLogStyle emoji(std::string text) { return ZrLogStyle(Case::emoji, 0, std::move(text)); }
    static ZrLogStyle default_() { return ZrLogStyle(Case::default_, 0, {}); }
    static ZrLogStyle success() { return ZrLogStyle(Case::success, 0, {}); }
    static ZrLogStyle failure() { return ZrLogStyle(Case::failure, 0, {}); }
    static ZrLogStyle warning() { return ZrLogStyle(Case::warning, 0, {}); }
    static ZrLogStyle flag() { return ZrLogStyle(Case::flag, 0, {}); }

    Case kind() const { return case_; }
    // "0️⃣".."9️⃣", "🔟", "🔢" for other numbers; an emoji style's own text;
    // "✅", "❌", "⚠️", "🚩"; nothing for the default style.
    std::string prefix() const;

private:
    ZrLogStyle(Case c, std::int64_t n, std::string text) : case_(c), number_(n), emoji_(std::move(text)) {}

    Case case_;
    std::int64_t number_;
    std::string emoji_;
};
