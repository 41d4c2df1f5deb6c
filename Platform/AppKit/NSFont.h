#pragma once
// Fonts by the platform's factories: the system font by size and weight,
// with monospaced digits, and faces by PostScript name when installed.

#include <memory>
#include <optional>
#include <string>

#include "CoreText/CTFont.h"
#include "Foundation/NSObject.h"

using NSFontWeight = CGFloat;

class NSFont : public NSObject {
public:
    static std::shared_ptr<NSFont> systemFontOfSize(CGFloat size);
    static std::shared_ptr<NSFont> systemFontOfSize(CGFloat size, NSFontWeight weight);
    static std::shared_ptr<NSFont> boldSystemFontOfSize(CGFloat size);
    static std::shared_ptr<NSFont> monospacedDigitSystemFontOfSize(CGFloat size, NSFontWeight weight);
    // Null when no installed face has that name.
    static std::shared_ptr<NSFont> fontWithName(const std::string& name, CGFloat size);
    static CGFloat systemFontSize() { return 13; }

    std::string className() const override { return "NSFont"; }
    bool isEqual(const NSObject* other) const override;
    const CTFontSpec& spec() const { return spec_; }
    CGFloat pointSize() const { return spec_.size; }
    const std::string& familyName() const { return spec_.family; }
    NSFontWeight weight() const { return spec_.weight; }
    CGFloat ascender() const;
    CGFloat descender() const;
    CGFloat leading() const;

    explicit NSFont(CTFontSpec font) : spec_(std::move(font)) {}

private:
    CTFontSpec spec_;
};
