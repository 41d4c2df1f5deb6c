#pragma once
// Renders a value of any kind as indented, human-readable text for the log:
// sorted dictionary keys, quoted nested texts, a depth limit and a guard
// against objects that contain themselves.

#include <memory>
#include <set>
#include <string>
#include <unordered_set>

#include "ZrKit/LogValue.h"

class ZrLogFormatter {
public:
    static constexpr int kMaxDepth = 12;

    // One formatter renders one top-level value; children share it so that
    // the cycle guard spans the whole tree.
    std::string format(const ZrLogValue& value, int depth, bool quoted);

private:
    std::string formatUnguarded(const ZrLogNode& node, int depth, bool quoted);

    std::unordered_set<const void*> activeObjects_;
};

// `format` with a fresh formatter at depth 0, unquoted.
template <class T>
std::string ZrPrettyPrinted(const T& value) {
    return ZrLogFormatter().format(ZrLogValue::borrowing(value), 0, false);
}

namespace zr {

// The same rendering for dictionaries, arrays, sets, byte buffers and
// platform objects.
inline std::string prettyPrinted(const AnyDictionary& value) { return ZrPrettyPrinted(value); }
inline std::string prettyPrinted(const AnyArray& value) { return ZrPrettyPrinted(value); }
inline std::string prettyPrinted(const NSData& value) { return ZrPrettyPrinted(value); }
template <class T>
std::string prettyPrinted(const std::set<T>& value) {
    return ZrPrettyPrinted(value);
}
template <class T>
std::string prettyPrinted(const std::unordered_set<T>& value) {
    return ZrPrettyPrinted(value);
}
template <class T>
    requires std::is_base_of_v<NSObject, T>
std::string prettyPrinted(const std::shared_ptr<T>& value) {
    return ZrPrettyPrinted(value);
}

}  // namespace zr
