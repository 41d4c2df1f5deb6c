/*
 * Makes colours in two forms, fixed sRGB components or a provider called with an appearance, and
 * turns either into components for drawing. The RGB factories all end in the same fixed form.
 * Reading goes through CGColor(), which returns stored components directly or has resolvedColor()
 * run the provider for the current drawing appearance; the fill and stroke setters take their
 * value from it. A dynamic colour keeps nothing useful in components_, so methods test provider_
 * before reading them.
 */
#include "AppKit/NSColor.h"

#include <cstdio>
#include <functional>

#include "AppKit/NSGraphicsContext.h"

// The function-local static is built on the first call and shared by later ones, so repeated calls
// return the same object. The three spaces differ only in their name.
std::shared_ptr<NSColorSpace> NSColorSpace::sRGBColorSpace() {
    static auto s = std::make_shared<NSColorSpace>("sRGB IEC61966-2.1");
    return s;
}
std::shared_ptr<NSColorSpace> NSColorSpace::deviceRGBColorSpace() {
    static auto s = std::make_shared<NSColorSpace>("Device RGB");
    return s;
}
std::shared_ptr<NSColorSpace> NSColorSpace::genericRGBColorSpace() {
    static auto s = std::make_shared<NSColorSpace>("Generic RGB");
    return s;
}

NSColor::NSColor(::CGColor components, std::optional<std::string> name)
    : components_(components), name_(std::move(name)) {}
// components_ is left at its default here. With an empty provider the object would count as a
// fixed colour with those defaults, which is why colorWithName() turns such a provider away.
NSColor::NSColor(std::optional<std::string> name, Provider provider)
    : name_(std::move(name)), provider_(std::move(provider)) {}

std::shared_ptr<NSColor> NSColor::colorWithSRGBRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return std::make_shared<NSColor>(::CGColor{r, g, b, a});
}
std::shared_ptr<NSColor> NSColor::colorWithRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return colorWithSRGBRed(r, g, b, a);
}
std::shared_ptr<NSColor> NSColor::colorWithCalibratedRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return colorWithSRGBRed(r, g, b, a);
}
std::shared_ptr<NSColor> NSColor::colorWithDeviceRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return colorWithSRGBRed(r, g, b, a);
}
// Grey is equal red, green and blue: white 0.25 with alpha 1 becomes (0.25, 0.25, 0.25, 1).
std::shared_ptr<NSColor> NSColor::colorWithWhite(CGFloat w, CGFloat a) { return colorWithSRGBRed(w, w, w, a); }
std::shared_ptr<NSColor> NSColor::colorWithCGColor(const ::CGColor& c) { return std::make_shared<NSColor>(c); }
std::shared_ptr<NSColor> NSColor::colorWithName(std::optional<std::string> name, Provider provider) {
    if (!provider) return nullptr;
    return std::make_shared<NSColor>(std::move(name), std::move(provider));
}

namespace {

// Alpha defaults to opaque, so of the constants below only clearColor() passes it.
std::shared_ptr<NSColor> fixed(CGFloat r, CGFloat g, CGFloat b, CGFloat a = 1) {
    return std::make_shared<NSColor>(CGColor{r, g, b, a});
}

}  // namespace

// Each constant is one shared object for the whole process. This one also stands in when a
// provider returns no colour.
std::shared_ptr<NSColor> NSColor::clearColor() { static auto c = fixed(0, 0, 0, 0); return c; }
std::shared_ptr<NSColor> NSColor::whiteColor() { static auto c = fixed(1, 1, 1); return c; }
std::shared_ptr<NSColor> NSColor::blackColor() { static auto c = fixed(0, 0, 0); return c; }
std::shared_ptr<NSColor> NSColor::grayColor() { static auto c = fixed(0.5, 0.5, 0.5); return c; }
std::shared_ptr<NSColor> NSColor::darkGrayColor() { static auto c = fixed(1.0 / 3, 1.0 / 3, 1.0 / 3); return c; }
std::shared_ptr<NSColor> NSColor::lightGrayColor() { static auto c = fixed(2.0 / 3, 2.0 / 3, 2.0 / 3); return c; }
std::shared_ptr<NSColor> NSColor::redColor() { static auto c = fixed(1, 0, 0); return c; }
std::shared_ptr<NSColor> NSColor::greenColor() { static auto c = fixed(0, 1, 0); return c; }
std::shared_ptr<NSColor> NSColor::blueColor() { static auto c = fixed(0, 0, 1); return c; }
std::shared_ptr<NSColor> NSColor::orangeColor() { static auto c = fixed(1, 0.5, 0); return c; }
std::shared_ptr<NSColor> NSColor::yellowColor() { static auto c = fixed(1, 1, 0); return c; }
// The named system colours are looked up on every call and nothing is cached here; the string is
// the lookup key, so it must match the name NSSystemColor() expects.
std::shared_ptr<NSColor> NSColor::labelColor() { return NSSystemColor("labelColor"); }
std::shared_ptr<NSColor> NSColor::secondaryLabelColor() { return NSSystemColor("secondaryLabelColor"); }
std::shared_ptr<NSColor> NSColor::tertiaryLabelColor() { return NSSystemColor("tertiaryLabelColor"); }
std::shared_ptr<NSColor> NSColor::textColor() { return NSSystemColor("textColor"); }
std::shared_ptr<NSColor> NSColor::controlAccentColor() { return NSSystemColor("controlAccentColor"); }
std::shared_ptr<NSColor> NSColor::placeholderTextColor() { return NSSystemColor("placeholderTextColor"); }
std::shared_ptr<NSColor> NSColor::selectedTextBackgroundColor() { return NSSystemColor("selectedTextBackgroundColor"); }
std::shared_ptr<NSColor> NSColor::unemphasizedSelectedTextBackgroundColor() {
    return NSSystemColor("unemphasizedSelectedTextBackgroundColor");
}
std::shared_ptr<NSColor> NSColor::windowBackgroundColor() { return NSSystemColor("windowBackgroundColor"); }
std::shared_ptr<NSColor> NSColor::separatorColor() { return NSSystemColor("separatorColor"); }
std::shared_ptr<NSColor> NSColor::gridColor() { return NSSystemColor("gridColor"); }
std::shared_ptr<NSColor> NSColor::systemBlueColor() { return NSSystemColor("systemBlueColor"); }
std::shared_ptr<NSColor> NSColor::systemGreenColor() { return NSSystemColor("systemGreenColor"); }
std::shared_ptr<NSColor> NSColor::systemOrangeColor() { return NSSystemColor("systemOrangeColor"); }
std::shared_ptr<NSColor> NSColor::systemRedColor() { return NSSystemColor("systemRedColor"); }
std::shared_ptr<NSColor> NSColor::systemYellowColor() { return NSSystemColor("systemYellowColor"); }
std::shared_ptr<NSColor> NSColor::systemGrayColor() { return NSSystemColor("systemGrayColor"); }

// Follows providers until a fixed colour is reached, so the result is never null and never
// dynamic. A provider must not lead back to its own colour, or the recursion has no end.
std::shared_ptr<NSColor> NSColor::resolvedColor(const std::shared_ptr<NSAppearance>& appearance) const {
    // shared_from_this() needs the colour to be owned by a shared_ptr already, as the factories
    // arrange. It yields a const pointer in this const method, hence the cast.
    if (!provider_) return std::const_pointer_cast<NSColor>(std::static_pointer_cast<const NSColor>(shared_from_this()));
    // Without an appearance the provider gets the one current for drawing at this moment.
    auto chosen = provider_(appearance ? appearance : NSAppearance::currentDrawingAppearance());
    // A provider may hand back another dynamic colour: resolve it as well.
    if (chosen && chosen->provider_) return chosen->resolvedColor(appearance);
    // Falling back to the clear colour lets callers dereference the result without a check.
    return chosen ? chosen : clearColor();
}

CGColor NSColor::CGColor() const {
    if (!provider_) return components_;
    // Reading components_ directly is right here because resolvedColor() returns only fixed
    // colours.
    return resolvedColor(NSAppearance::currentDrawingAppearance())->components_;
}

// The alpha is replaced, not multiplied: a colour with alpha 0.5 asked for 0.25 gets 0.25. The
// name is not carried over.
std::shared_ptr<NSColor> NSColor::colorWithAlphaComponent(CGFloat a) const {
    if (!provider_) return std::make_shared<NSColor>(::CGColor{components_.red, components_.green, components_.blue, a});
    auto base = std::static_pointer_cast<const NSColor>(shared_from_this());
    // The closure holds a strong reference to the base, so the base lives as long as the derived
    // colour, and it is resolved anew at each use. The inner call sees a fixed colour and takes
    // the branch above.
    return colorWithName(std::nullopt, [base, a](const std::shared_ptr<NSAppearance>& appearance) {
        return base->resolvedColor(appearance)->colorWithAlphaComponent(a);
    });
}

std::shared_ptr<NSColor> NSColor::colorUsingColorSpace(const std::shared_ptr<NSColorSpace>& space) const {
    if (!space) return nullptr;
    // Inside the class CGColor() names the method, not the struct, so a dynamic colour is resolved
    // now. The result is a fixed snapshot that no longer follows the appearance.
    return std::make_shared<NSColor>(CGColor());
}

bool NSColor::isEqual(const NSObject* other) const {
    auto* o = dynamic_cast<const NSColor*>(other);
    if (!o) return false;
    // Providers cannot be compared, so a dynamic colour equals only itself. Fixed colours compare
    // by components and ignore the name.
    if (provider_ || o->provider_) return o == this;
    return components_ == o->components_;
}

std::size_t NSColor::hash() const {
    // Must agree with isEqual(): dynamic colours use the base class's hash, fixed ones hash only
    // their components, leaving out the name.
    if (provider_) return NSObject::hash();
    auto h = std::hash<double>{};
    // The shifts make the position of a component count; without them (1, 0, 0) and (0, 1, 0)
    // would hash alike.
    return h(components_.red) ^ (h(components_.green) << 1) ^ (h(components_.blue) << 2) ^ (h(components_.alpha) << 3);
}

std::string NSColor::description() const {
    if (provider_) return "Dynamic NSColor " + name_.value_or("(no name)");
    // Large enough for the longest text: 29 characters of prefix, four numbers of at most 13 in %g
    // form, three spaces and the terminator make 85.
    char buf[96];
    std::snprintf(buf, sizeof buf, "sRGB IEC61966-2.1 colorspace %g %g %g %g", components_.red, components_.green,
                  components_.blue, components_.alpha);
    return buf;
}

void NSColor::set() const {
    setFill();
    setStroke();
}

void NSColor::setFill() const {
    // Without a current context this does nothing. The context receives plain components, resolved
    // at the time of the call.
    if (auto ctx = NSGraphicsContext::currentContext()) ctx->CGContext()->setFillColor(CGColor());
}

void NSColor::setStroke() const {
    if (auto ctx = NSGraphicsContext::currentContext()) ctx->CGContext()->setStrokeColor(CGColor());
}
