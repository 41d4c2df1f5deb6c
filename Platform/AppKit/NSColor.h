#pragma once
// Colours: fixed sRGB colours and dynamic ones that pick a colour for the
// appearance they are drawn in, every time they are resolved. The system
// colours are dynamic; their light and dark values are in NSSystemColors.cpp.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "AppKit/NSAppearance.h"
#include "CoreGraphics/CGColor.h"
#include "Foundation/NSObject.h"

class NSColorSpace : public NSObject {
public:
    static std::shared_ptr<NSColorSpace> sRGBColorSpace();
    static std::shared_ptr<NSColorSpace> deviceRGBColorSpace();
    static std::shared_ptr<NSColorSpace> genericRGBColorSpace();
    std::string className() const override { return "NSColorSpace"; }
    explicit NSColorSpace(std::string name) : name_(std::move(name)) {}
    const std::string& localizedName() const { return name_; }

private:
    std::string name_;
};

class NSColor : public NSObject {
public:
    using Provider = std::function<std::shared_ptr<NSColor>(const std::shared_ptr<NSAppearance>&)>;

    static std::shared_ptr<NSColor> colorWithSRGBRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    // Components in the sRGB space: this layer draws every RGB colour as sRGB.
    static std::shared_ptr<NSColor> colorWithRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    static std::shared_ptr<NSColor> colorWithCalibratedRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    static std::shared_ptr<NSColor> colorWithDeviceRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
    static std::shared_ptr<NSColor> colorWithWhite(CGFloat white, CGFloat a);
    static std::shared_ptr<NSColor> colorWithCGColor(const CGColor& color);
    // A dynamic colour; `name` is optional, as on the platform.
    static std::shared_ptr<NSColor> colorWithName(std::optional<std::string> name, Provider provider);

    static std::shared_ptr<NSColor> clearColor();
    static std::shared_ptr<NSColor> whiteColor();
    static std::shared_ptr<NSColor> blackColor();
    static std::shared_ptr<NSColor> grayColor();
    static std::shared_ptr<NSColor> darkGrayColor();
    static std::shared_ptr<NSColor> lightGrayColor();
    static std::shared_ptr<NSColor> redColor();
    static std::shared_ptr<NSColor> greenColor();
    static std::shared_ptr<NSColor> blueColor();
    static std::shared_ptr<NSColor> orangeColor();
    static std::shared_ptr<NSColor> yellowColor();
    static std::shared_ptr<NSColor> labelColor();
    static std::shared_ptr<NSColor> secondaryLabelColor();
    static std::shared_ptr<NSColor> tertiaryLabelColor();
    static std::shared_ptr<NSColor> textColor();
    static std::shared_ptr<NSColor> controlAccentColor();
    static std::shared_ptr<NSColor> placeholderTextColor();
    // Behind selected text in the key window, and elsewhere.
    static std::shared_ptr<NSColor> selectedTextBackgroundColor();
    static std::shared_ptr<NSColor> unemphasizedSelectedTextBackgroundColor();
    static std::shared_ptr<NSColor> windowBackgroundColor();
    static std::shared_ptr<NSColor> separatorColor();
    static std::shared_ptr<NSColor> gridColor();
    static std::shared_ptr<NSColor> systemBlueColor();
    static std::shared_ptr<NSColor> systemGreenColor();
    static std::shared_ptr<NSColor> systemOrangeColor();
    static std::shared_ptr<NSColor> systemRedColor();
    static std::shared_ptr<NSColor> systemYellowColor();
    static std::shared_ptr<NSColor> systemGrayColor();

    std::string className() const override { return "NSColor"; }
    bool isEqual(const NSObject* other) const override;
    std::size_t hash() const override;
    std::string description() const override;

    bool isDynamic() const { return static_cast<bool>(provider_); }
    const std::optional<std::string>& colorName() const { return name_; }
    // The fixed colour for `appearance` (this colour when it is fixed).
    std::shared_ptr<NSColor> resolvedColor(const std::shared_ptr<NSAppearance>& appearance) const;
    // The sRGB components under the current drawing appearance.
    ::CGColor CGColor() const;
    // A copy with alpha `a`; a dynamic colour stays dynamic.
    std::shared_ptr<NSColor> colorWithAlphaComponent(CGFloat a) const;
    CGFloat alphaComponent() const { return CGColor().alpha; }
    CGFloat redComponent() const { return CGColor().red; }
    CGFloat greenComponent() const { return CGColor().green; }
    CGFloat blueComponent() const { return CGColor().blue; }
    // The colour resolved and expressed in `space` (every RGB space here is
    // sRGB); none for a space without RGB components.
    std::shared_ptr<NSColor> colorUsingColorSpace(const std::shared_ptr<NSColorSpace>& space) const;

    // Make this the fill and stroke (or one of them) of the current
    // graphics context.
    void set() const;
    void setFill() const;
    void setStroke() const;

    NSColor(::CGColor components, std::optional<std::string> name = std::nullopt);
    NSColor(std::optional<std::string> name, Provider provider);

private:
    ::CGColor components_;
    std::optional<std::string> name_;
    Provider provider_;
};

// One system colour's two looks.
std::shared_ptr<NSColor> NSSystemColor(const std::string& name);
