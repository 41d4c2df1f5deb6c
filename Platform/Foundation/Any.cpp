/*
 * Reads numbers out of a dynamic value and compares two such values. Equality sends two numbers,
 * whatever their kinds, to numbersEqual; other pairs must share a kind and then compare through
 * the variant, or through NSObjectsEqual for objects. A lookup that finds nothing returns one
 * shared null value.
 */
#include "Foundation/Any.h"

bool Any::isNumber() const {
    auto k = kind();
    return k == Kind::integer || k == Kind::unsignedInteger || k == Kind::real;
}

std::shared_ptr<NSObject> Any::asObject() const {
    auto* p = std::get_if<std::shared_ptr<NSObject>>(&value_);
    return p ? *p : nullptr;
}

std::optional<double> Any::numberAsDouble() const {
    if (auto* i = asInteger()) return static_cast<double>(*i);
    if (auto* u = asUnsigned()) return static_cast<double>(*u);
    if (auto* d = asReal()) return *d;
    return std::nullopt;
}

const Any& Any::null() {
    static const Any value;
    return value;
}

const Any& Any::operator[](const std::string& key) const {
    if (auto* dict = asDictionary()) {
        auto it = dict->find(key);
        if (it != dict->end()) return it->second;
    }
    return null();
}

namespace {
bool numbersEqual(const Any& a, const Any& b) {
    // Compare integers exactly where both are integral, so that large 64-bit
    // values do not collapse through double.
    auto ai = a.asInteger(), bi = b.asInteger();
    auto au = a.asUnsigned(), bu = b.asUnsigned();
    if (ai && bi) return *ai == *bi;
    if (au && bu) return *au == *bu;
    // A negative signed value equals no unsigned one. Without the sign test, -1 would convert to
    // 18446744073709551615 and match it.
    if (ai && bu) return *ai >= 0 && static_cast<std::uint64_t>(*ai) == *bu;
    if (au && bi) return *bi >= 0 && static_cast<std::uint64_t>(*bi) == *au;
    // At least one side is a real here. Both optionals are set, because operator== checked
    // isNumber on both sides.
    return *a.numberAsDouble() == *b.numberAsDouble();
}
}  // namespace

bool Any::operator==(const Any& other) const {
    if (isNumber() && other.isNumber()) return numbersEqual(*this, other);
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::object: {
            auto a = asObject(), b = other.asObject();
            return NSObjectsEqual(a.get(), b.get());
        }
        default:
            return value_ == other.value_;
    }
}
