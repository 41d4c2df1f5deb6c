/*
 * Provides the shared system status bar, which makes and removes status items, and a set of
 * replaceable hooks for thickness, screen geometry and point conversion. The hooks belong to the
 * process, not to one bar: install() stores them and current() fetches them under a single mutex.
 * Each query also has an answer when its hook is absent.
 */
#include "AppKit/NSStatusBar.h"

#include <cmath>
#include <mutex>

#include "AppKit/DesktopAppearance.h"
#include "AppKit/DesktopSessionBus.h"
#include "AppKit/NSStatusItem.h"

namespace {

constexpr CGFloat kDefaultThickness = 24;
constexpr CGFloat kLargestThickness = 512;

struct Seams {
    std::mutex mutex;
    std::function<CGFloat()> thickness;
    std::function<std::optional<CGRect>()> screenFrame;
    std::function<std::optional<CGRect>()> workArea;
    std::function<CGPoint(CGPoint)> converter;
};

Seams& seams() {
    static Seams instance;
    return instance;
}

// Seams are copied under the lock and run without it.
template <class Function>
Function current(Function Seams::*seam) {
    // Returning a copy lets a hook call back into this class without deadlocking on the mutex, and
    // keeps it alive if another thread replaces it during the call.
    std::lock_guard lock(seams().mutex);
    return seams().*seam;
}

template <class Function>
void install(Function Seams::*seam, Function function) {
    std::lock_guard lock(seams().mutex);
    seams().*seam = std::move(function);
}

}  // namespace

std::shared_ptr<NSStatusBar> NSStatusBar::systemStatusBar() {
    // Built on the first call, so the connection and appearance obtained then serve this bar from
    // then on.
    static const std::shared_ptr<NSStatusBar> bar = create(DesktopSessionBus(), DesktopAppearance::shared());
    return bar;
}

std::shared_ptr<NSStatusBar> NSStatusBar::create(std::shared_ptr<DBusConnection> connection,
                                                 std::shared_ptr<DesktopAppearance> appearance) {
    auto bar = std::make_shared<NSStatusBar>();
    bar->connection_ = std::move(connection);
    bar->appearance_ = std::move(appearance);
    return bar;
}

std::shared_ptr<NSStatusItem> NSStatusBar::statusItemWithLength(CGFloat length) {
    // Needs a bar owned by a shared_ptr, as create() makes it.
    auto self = std::static_pointer_cast<NSStatusBar>(shared_from_this());
    return NSStatusItem::create(self, length, ++itemsMade_, connection_, appearance_);
}

void NSStatusBar::removeStatusItem(const std::shared_ptr<NSStatusItem>& item) {
    // Null and items of another bar are ignored.
    if (item && item->statusBar().get() == this) item->remove();
}

CGFloat NSStatusBar::thickness() const {
    auto provider = current(&Seams::thickness);
    // An answer of 30 is used as it is and 512 is still accepted; zero, negative, larger or
    // non-finite values give 24.
    CGFloat value = provider ? provider() : kDefaultThickness;
    // A bar is a few dozen points high; anything else is a broken answer.
    return std::isfinite(value) && value > 0 && value <= kLargestThickness ? value : kDefaultThickness;
}

void NSStatusBar::setThicknessProvider(std::function<CGFloat()> provider) {
    install(&Seams::thickness, std::move(provider));
}

void NSStatusBar::setMainScreenFrameProvider(std::function<std::optional<CGRect>()> provider) {
    install(&Seams::screenFrame, std::move(provider));
}

void NSStatusBar::setMainWorkAreaProvider(std::function<std::optional<CGRect>()> provider) {
    install(&Seams::workArea, std::move(provider));
}

std::optional<CGRect> NSStatusBar::mainWorkArea() {
    auto provider = current(&Seams::workArea);
    return provider ? provider() : std::nullopt;
}

void NSStatusBar::setDesktopPointConverter(std::function<CGPoint(CGPoint)> converter) {
    install(&Seams::converter, std::move(converter));
}

std::optional<CGRect> NSStatusBar::mainScreenFrame() {
    auto provider = current(&Seams::screenFrame);
    return provider ? provider() : std::nullopt;
}

CGPoint NSStatusBar::screenPointFromDesktopPoint(CGPoint desktopPoint) {
    auto converter = current(&Seams::converter);
    if (converter) return converter(desktopPoint);
    // Without a converter the y axis is flipped at the main screen's top: with that at 1080, a
    // desktop y of 30 becomes 1050. If the frame is unknown too, the point comes back unchanged.
    if (auto screen = mainScreenFrame()) return {desktopPoint.x, CGRectGetMaxY(*screen) - desktopPoint.y};
    return desktopPoint;
}
