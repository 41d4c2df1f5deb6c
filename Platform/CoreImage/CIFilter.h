#pragma once
// Image filters by name with their input parameters. Only the colour
// filters that views use as content filters exist here; a colour filter
// maps each pixel's colour on its own (straight, not premultiplied, RGBA in
// 0...1), which is how the view layer applies it to what a view drew. An
// unknown name gives no filter. Main thread only.

#include <map>
#include <memory>
#include <string>

#include "CoreGraphics/CGColor.h"
#include "CoreImage/CIVector.h"
#include "Foundation/NSObject.h"

class CIFilter : public NSObject {
public:
    // "CIColorClamp": keeps each component within inputMinComponents and
    // inputMaxComponents (defaults 0,0,0,0 and 1,1,1,1).
    static std::shared_ptr<CIFilter> filterWithName(const std::string& name);
    explicit CIFilter(std::string name) : name_(std::move(name)) {}
    std::string className() const override { return "CIFilter"; }

    const std::string& name() const { return name_; }
    // Puts every input back to its default.
    void setDefaults();
    // False (and nothing changes) for a key the filter does not have.
    bool setValue(std::shared_ptr<CIVector> value, const std::string& key);
    std::shared_ptr<CIVector> valueForKey(const std::string& key) const;

    // The filter applied to one colour.
    CGColor filteredColor(CGColor color) const;

private:
    std::string name_;
    std::map<std::string, std::shared_ptr<CIVector>> inputs_;
};
