/*
 * Turns the descriptions from one installed provider into screen objects. Every query asks the
 * provider again and builds new objects, so two calls return different pointers for the same
 * display; compare screens with isEqual(). With no provider installed the queries fall back to an
 * empty list, null, zero or the default thickness.
 */
#include "AppKit/NSScreen.h"

#include "AppKit/NSWindow.h"

namespace {

NSScreen::Provider& provider() {
    static NSScreen::Provider p;
    return p;
}

}  // namespace

void NSScreen::setProvider(Provider p) { provider() = std::move(p); }

std::vector<std::shared_ptr<NSScreen>> NSScreen::screens() {
    std::vector<std::shared_ptr<NSScreen>> out;
    if (!provider()) return out;
    for (auto& d : provider()()) out.push_back(std::make_shared<NSScreen>(std::move(d)));
    return out;
}

std::shared_ptr<NSScreen> NSScreen::mainScreen() {
    for (auto& window : NSWindow::allWindows())
        if (window->isKeyWindow() && window->isVisible())
            if (auto screen = window->screen()) return screen;
    auto all = screens();
    return all.empty() ? nullptr : all.front();
}

CGFloat NSScreen::menuBarThickness() {
    constexpr CGFloat kDefaultThickness = 24;
    auto all = screens();
    if (all.empty()) return kDefaultThickness;
    CGRect f = all.front()->frame(), v = all.front()->visibleFrame();
    // The y axis points up: a frame ending at 1080 with a visible top at 1053 gives 27.
    CGFloat top = CGRectGetMaxY(f) - CGRectGetMaxY(v);
    return top > 0 ? top : kDefaultThickness;
}

bool NSScreen::isEqual(const NSObject* other) const {
    auto* o = dynamic_cast<const NSScreen*>(other);
    if (!o) return false;
    // A number on either side decides, so a numbered screen never equals an unnumbered one; frames
    // count only when both lack one.
    if (d_.number || o->d_.number) return d_.number == o->d_.number;
    return CGRectEqualToRect(d_.frame, o->d_.frame);
}

// Unnumbered screens share hash 0, which keeps equal ones hashing alike.
std::size_t NSScreen::hash() const { return d_.number ? *d_.number : 0; }

Any::Dictionary NSScreen::deviceDescription() const {
    Any::Dictionary d;
    if (d_.number) d["NSScreenNumber"] = Any(static_cast<unsigned>(*d_.number));
    d["NSDeviceSize"] = Any(Any::Array{Any(d_.frame.size.width), Any(d_.frame.size.height)});
    double dpi = 72 * d_.backingScaleFactor;
    d["NSDeviceResolution"] = Any(Any::Array{Any(dpi), Any(dpi)});
    return d;
}

std::uint32_t CGDisplayIsBuiltin(CGDirectDisplayID display) {
    if (!provider()) return 0;
    for (auto& d : provider()())
        if (d.number == display) return d.builtin ? 1 : 0;
    return 0;
}
