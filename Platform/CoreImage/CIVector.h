#pragma once
// A short vector of numbers, as filters take their colour and position
// parameters.

#include <memory>
#include <string>
#include <vector>

#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class CIVector : public NSObject {
public:
    static std::shared_ptr<CIVector> vectorWithXYZW(CGFloat x, CGFloat y, CGFloat z, CGFloat w) {
        return std::make_shared<CIVector>(std::vector<CGFloat>{x, y, z, w});
    }
    explicit CIVector(std::vector<CGFloat> values) : values_(std::move(values)) {}
    std::string className() const override { return "CIVector"; }

    std::size_t count() const { return values_.size(); }
    // The value at `index`, 0 past the end, as the platform answers.
    CGFloat valueAtIndex(std::size_t index) const { return index < values_.size() ? values_[index] : 0; }
    CGFloat X() const { return valueAtIndex(0); }
    CGFloat Y() const { return valueAtIndex(1); }
    CGFloat Z() const { return valueAtIndex(2); }
    CGFloat W() const { return valueAtIndex(3); }

private:
    std::vector<CGFloat> values_;
};
