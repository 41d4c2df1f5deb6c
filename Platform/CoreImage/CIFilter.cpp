/*
 * Makes colour-clamp filters and applies them to single colours. filterWithName fills the input
 * map through setDefaults, setValue swaps a bound, and filteredColor reads both bounds back for
 * each component.
 */
#include "CoreImage/CIFilter.h"

#include <algorithm>
#include <cmath>

namespace {

const char* const kColorClamp = "CIColorClamp";
const char* const kMinComponents = "inputMinComponents";
const char* const kMaxComponents = "inputMaxComponents";

}  // namespace

std::shared_ptr<CIFilter> CIFilter::filterWithName(const std::string& name) {
    if (name != kColorClamp) return nullptr;
    auto filter = std::make_shared<CIFilter>(name);
    filter->setDefaults();
    return filter;
}

void CIFilter::setDefaults() {
    if (name_ != kColorClamp) return;
    inputs_[kMinComponents] = CIVector::vectorWithXYZW(0, 0, 0, 0);
    inputs_[kMaxComponents] = CIVector::vectorWithXYZW(1, 1, 1, 1);
}

bool CIFilter::setValue(std::shared_ptr<CIVector> value, const std::string& key) {
    auto it = inputs_.find(key);
    // Only keys that setDefaults stored are accepted, and null is refused, so a stored bound can
    // be dereferenced without a check.
    if (it == inputs_.end() || !value) return false;
    it->second = std::move(value);
    return true;
}

std::shared_ptr<CIVector> CIFilter::valueForKey(const std::string& key) const {
    auto it = inputs_.find(key);
    return it == inputs_.end() ? nullptr : it->second;
}

CGColor CIFilter::filteredColor(CGColor c) const {
    if (name_ != kColorClamp) return c;
    // at() throws on a missing key, so a clamp filter built with the constructor alone needs
    // setDefaults first.
    const CIVector& lo = *inputs_.at(kMinComponents);
    const CIVector& hi = *inputs_.at(kMaxComponents);
    auto clamp = [](CGFloat v, CGFloat a, CGFloat b) {
        // A bound that is not a number leaves that side open; a minimum above
        // the maximum gives the maximum.
        if (!std::isnan(a)) v = std::max(v, a);
        // The maximum comes last and so wins: 0.5 with bounds 0.8 and 0.3 becomes 0.8, then 0.3.
        if (!std::isnan(b)) v = std::min(v, b);
        return v;
    };
    return {clamp(c.red, lo.X(), hi.X()), clamp(c.green, lo.Y(), hi.Y()), clamp(c.blue, lo.Z(), hi.Z()),
            clamp(c.alpha, lo.W(), hi.W())};
}
