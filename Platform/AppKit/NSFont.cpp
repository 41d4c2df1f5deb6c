/*
 * Builds fonts by wrapping a Core Text spec: the system factories make one from size and weight,
 * fontWithName looks one up, and the metrics are computed from the stored spec on each call.
 */
#include "AppKit/NSFont.h"

std::shared_ptr<NSFont> NSFont::systemFontOfSize(CGFloat size) { return systemFontOfSize(size, NSFontWeightRegular); }

std::shared_ptr<NSFont> NSFont::systemFontOfSize(CGFloat size, NSFontWeight weight) {
    // A size of 0 or less means the standard size, as on the platform.
    return std::make_shared<NSFont>(CTSystemFontSpec(size > 0 ? size : systemFontSize(), weight));
}

std::shared_ptr<NSFont> NSFont::boldSystemFontOfSize(CGFloat size) { return systemFontOfSize(size, NSFontWeightBold); }

std::shared_ptr<NSFont> NSFont::monospacedDigitSystemFontOfSize(CGFloat size, NSFontWeight weight) {
    auto font = CTSystemFontSpec(size > 0 ? size : systemFontSize(), weight);
    // Set before wrapping, because a finished font exposes its spec only as const.
    font.monospacedDigits = true;
    return std::make_shared<NSFont>(font);
}

std::shared_ptr<NSFont> NSFont::fontWithName(const std::string& name, CGFloat size) {
    // A size of 0 or less becomes 12 here, not the system font's 13.
    auto spec = CTFontSpecForName(name, size > 0 ? size : 12);
    if (!spec) return nullptr;
    return std::make_shared<NSFont>(*spec);
}

bool NSFont::isEqual(const NSObject* other) const {
    // A null or non-font object fails the cast and compares unequal.
    auto* o = dynamic_cast<const NSFont*>(other);
    return o && o->spec_ == spec_;
}

CGFloat NSFont::ascender() const { return CTFontGetMetrics(spec_).ascender; }
CGFloat NSFont::descender() const { return CTFontGetMetrics(spec_).descender; }
CGFloat NSFont::leading() const { return CTFontGetMetrics(spec_).leading; }
