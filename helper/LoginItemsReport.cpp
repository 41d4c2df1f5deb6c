/*
 * Cuts a text report into blocks, fills one record per block and judges whether a record counts.
 * Each block is taken line by line; a known key sets its field, a repeated key overwrites it, and
 * a key that does not appear leaves the default, which the final test then refuses.
 */
#include "helper/LoginItemsReport.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "Foundation/NSString.h"
#include "ZrKit/KitText.h"

namespace {

using zr::detail::trimmingWhitespaceAndNewlines;

// The pieces are views into `text` and must not outlive it. Empty pieces are kept: "a,,b" gives
// "a", "" and "b", and an empty text gives one empty piece.
std::vector<std::string_view> split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string_view::npos; start = at + separator.size())
        pieces.push_back(text.substr(start, at - start));
    pieces.push_back(text.substr(start));
    return pieces;
}

// An optional sign and decimal digits only, within the 64-bit range.
bool isInteger(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    if (text[0] == '+') text.remove_prefix(1);  // from_chars takes "-" but not "+"
    std::int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The digits are checked already, so what fails here is the range: 9223372036854775808 is one
    // too many for 64 bits.
    return error == std::errc() && end == text.data() + text.size();
}

// Cuts at the first dot when a number stands before it: "2.com.example.app" gives
// "com.example.app", while "com.example.app" stays whole because "com" is no number.
std::string parentIdentifier(const std::string& value) {
    auto dot = value.find('.');
    if (dot == std::string::npos || dot == 0 || !isInteger(std::string_view(value).substr(0, dot))) return value;
    return value.substr(dot + 1);
}

// The disposition's bracketed list; none when it has no brackets.
std::optional<bool> enabledAndAllowed(const std::string& value) {
    auto open = value.find('[');
    if (open == std::string::npos) return std::nullopt;
    auto close = value.find(']', open + 1);
    if (close == std::string::npos) return std::nullopt;
    bool enabled = false, allowed = false;
    for (std::string_view piece : split(std::string_view(value).substr(open + 1, close - open - 1), ",")) {
        if (piece.empty()) continue;
        std::string word = trimmingWhitespaceAndNewlines(piece);
        // Whole words are compared, so "[enabled, disallowed]" does not count as allowed.
        enabled = enabled || word == "enabled";
        allowed = allowed || word == "allowed";
    }
    return enabled && allowed;
}

void readLine(std::string_view rawLine, LoginItemBlock& block) {
    std::string line = trimmingWhitespaceAndNewlines(rawLine);
    auto colon = line.find(':');
    if (colon == std::string::npos) return;
    const std::string key = line.substr(0, colon);
    const std::string value = trimmingWhitespaceAndNewlines(std::string_view(line).substr(colon + 1));
    if (key == "Name") block.name = value;
    else if (key == "Bundle Identifier") block.bundleIdentifier = value;
    else if (key == "URL") block.url = NSString::stringByRemovingPercentEncoding(value).value_or(value);
    else if (key == "Type") block.type = value;
    else if (key == "Parent Identifier") block.parentIdentifier = parentIdentifier(value);
    else if (key == "Disposition") {
        // A disposition without brackets leaves the flag as it was.
        if (auto flag = enabledAndAllowed(value)) block.enabled = *flag;
    }
}

bool startsWith(const std::string& text, std::string_view prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

// The caller's lookup comes last, so it runs only for a block that passed every text test. The dot
// ending the prefix matters: "com.applesauce.x" is not taken for a system item.
bool LoginItemBlock::qualifies(const std::function<bool(const std::string& bundleId)>& isInstalled) const {
    return type.find("login item") != std::string::npos && url.find("Contents/Library/LoginItems/") != std::string::npos &&
           enabled && !name.empty() && !bundleIdentifier.empty() && !parentIdentifier.empty() &&
           !startsWith(bundleIdentifier, "com.apple.") && !startsWith(parentIdentifier, "com.apple.") &&
           isInstalled(parentIdentifier);
}

std::vector<LoginItemBlock> parseLoginItemReport(std::string_view report) {
    std::vector<LoginItemBlock> blocks;
    for (std::string_view piece : split(report, "\n\n")) {
        std::string text = trimmingWhitespaceAndNewlines(piece);
        // Longer runs of empty lines leave blank pieces, which would otherwise become records with
        // no fields.
        if (text.empty()) continue;
        LoginItemBlock block;
        std::size_t start = 0;
        // Runs one step past the last character so that a final line without a line break is read
        // too. "\r\n" gives an extra empty line, which readLine ignores for want of a colon.
        for (std::size_t i = 0; i <= text.size(); ++i) {
            if (i < text.size() && text[i] != '\n' && text[i] != '\r') continue;
            readLine(std::string_view(text).substr(start, i - start), block);
            start = i + 1;
        }
        blocks.push_back(std::move(block));
    }
    return blocks;
}
