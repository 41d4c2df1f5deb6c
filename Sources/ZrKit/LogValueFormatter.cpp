/*
 * Renders a tree of log nodes by mutual recursion. format settles the depth limit, optionals and
 * leaf values, then hands what is left to formatUnguarded, which lays out containers and objects
 * and calls format again for each child. Children come back as finished text that block joins, so
 * the depth passed down must be the absolute one for the indentation to line up. activeObjects_
 * holds the identities of the class nodes between the root and the current node.
 */
#include "ZrKit/LogValueFormatter.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using DisplayKind = ZrLogNode::DisplayKind;

// Two spaces per level, so depth 3 gives six. The depth must not be negative, as the cast would
// turn it into a huge length.
std::string indentFor(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

// "{" or "[", the lines each on its own line one level deeper, then the
// closing bracket at the value's own level.
std::string block(const char* open, const char* close, const std::vector<std::string>& lines, int depth) {
    const std::string childIndent = indentFor(depth + 1);
    std::string text = open;
    text += "\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += ",\n";
        // Only the first line of an entry is indented here; the later lines of a nested block
        // already carry the indent of their own depth.
        text += childIndent + lines[i];
    }
    text += "\n" + indentFor(depth) + close;
    return text;
}

// A number as the JSON writer writes it; none for what JSON cannot hold.
std::optional<std::string> jsonNumber(const ZrLogNumber& number) {
    nlohmann::json json = std::visit([](auto v) { return nlohmann::json(v); }, number);
    // JSON has no NaN or infinity; with no result, format goes on to its later branches.
    if (json.is_number_float() && !std::isfinite(json.get<double>())) return std::nullopt;
    // The number is written inside a one-element array and the brackets are cut off: 1.5 becomes
    // "[1.5]", then "1.5".
    std::string text = nlohmann::json::array({json}).dump();
    return text.substr(1, text.size() - 2);
}

Any anyFromJson(const nlohmann::json& json) {
    switch (json.type()) {
        case nlohmann::json::value_t::boolean: return Any(json.get<bool>());
        case nlohmann::json::value_t::number_integer: return Any(json.get<std::int64_t>());
        // The parser stores non-negative integers as unsigned, so values above the signed 64-bit
        // maximum keep their digits.
        case nlohmann::json::value_t::number_unsigned: return Any(json.get<std::uint64_t>());
        case nlohmann::json::value_t::number_float: return Any(json.get<double>());
        case nlohmann::json::value_t::string: return Any(json.get<std::string>());
        case nlohmann::json::value_t::array: {
            AnyArray array;
            for (const auto& element : json) array.push_back(anyFromJson(element));
            return Any(std::move(array));
        }
        case nlohmann::json::value_t::object: {
            AnyDictionary dict;
            for (const auto& [key, value] : json.items()) dict[key] = anyFromJson(value);
            return Any(std::move(dict));
        }
        // A JSON null ends up here and becomes an empty Any.
        default: return Any();
    }
}

}  // namespace

std::string ZrLogFormatter::format(const ZrLogValue& value, int depth, bool quoted) {
    // Tested before the node is looked at, so levels 0 to 11 are rendered and even a plain number
    // at depth 12 becomes the marker.
    if (depth >= kMaxDepth) return "<最大展开深度>";
    const ZrLogNode& node = value.node();

    // Unwrapping keeps depth and quoting, so an optional leaves no trace in the output unless it
    // is empty.
    if (node.displayKind() == DisplayKind::optional) {
        auto wrapped = node.wrapped();
        return wrapped ? format(*wrapped, depth, quoted) : "nil";
    }
    if (node.isNull()) return "null";
    if (auto text = node.text()) return quoted ? "\"" + *text + "\"" : *text;
    if (auto number = node.number()) {
        if (auto json = jsonNumber(*number)) return *json;
    }
    if (auto date = node.date()) return zr::detail::dateDescription(*date);
    if (auto url = node.url()) return quoted ? "\"" + *url + "\"" : *url;
    if (auto data = node.data()) {
        std::string text;
        const auto* begin = reinterpret_cast<const char*>(data->bytes());
        // With exceptions turned off, bytes that are not JSON give a discarded value instead of a
        // throw. Any complete JSON text counts, so the bytes "42" show as the number 42.
        auto json = nlohmann::json::parse(begin, begin + data->length(), nullptr, false);
        if (!json.is_discarded()) {
            // The decoded JSON sits one level deeper, so its nesting counts towards the same depth
            // limit.
            text = format(ZrLogValue(anyFromJson(json)), depth + 1, true);
        } else if (auto utf8 = zr::detail::utf8Text(*data)) {
            text = *utf8;
        } else {
            text = zr::detail::dataDescription(*data);
        }
        return "DATA:【 " + text + " 】";
    }

    if (node.displayKind() == DisplayKind::class_) {
        const void* identity = node.identity();
        if (activeObjects_.count(identity)) return "<循环引用: " + node.typeName() + ">";
        // Entered before the children are rendered and removed afterwards, so only an object
        // inside itself gives the marker; one that appears twice side by side is written out both
        // times.
        activeObjects_.insert(identity);
        std::string text = formatUnguarded(node, depth, quoted);
        activeObjects_.erase(identity);
        return text;
    }
    return formatUnguarded(node, depth, quoted);
}

std::string ZrLogFormatter::formatUnguarded(const ZrLogNode& node, int depth, bool quoted) {
    // Comes before the other layouts, so a custom log value replaces the node's entries, elements
    // and fields. The extra level lets the depth limit end a chain of such values.
    if (auto custom = node.logValue()) return format(*custom, depth + 1, quoted);

    if (auto entries = node.entries()) {
        if (entries->empty()) return "{}";
        // A stable sort keeps entries with equal keys in the order the node gave them.
        std::stable_sort(entries->begin(), entries->end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::vector<std::string> lines;
        for (const auto& [key, value] : *entries) lines.push_back("\"" + key + "\": " + format(value, depth + 1, true));
        return block("{", "}", lines, depth);
    }
    if (auto elements = node.elements()) {
        if (elements->empty()) return "[]";
        std::vector<std::string> lines;
        for (const auto& element : *elements) lines.push_back(format(element, depth + 1, true));
        return block("[", "]", lines, depth);
    }

    const DisplayKind kind = node.displayKind();
    if (kind == DisplayKind::set) {
        std::vector<std::string> lines;
        for (const auto& member : node.members()) lines.push_back(format(member, depth + 1, true));
        if (lines.empty()) return "[]";
        // Members are sorted by their rendered text, which makes the output independent of the
        // set's own order; as text, 10 comes before 9.
        std::sort(lines.begin(), lines.end());
        return block("[", "]", lines, depth);
    }
    if (kind == DisplayKind::structure || kind == DisplayKind::class_) {
        std::vector<std::string> lines;
        for (const auto& field : node.fields()) {
            lines.push_back("\"" + field.label.value_or("?") + "\": " + format(field.value, depth + 1, true));
        }
        // A structure or object without fields gets no empty braces but falls through to its
        // description.
        if (!lines.empty()) return node.typeName() + " " + block("{", "}", lines, depth);
    }
    return node.description();
}
