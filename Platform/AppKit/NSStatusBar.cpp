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

}  // namespace

std::shared_ptr<NSStatusBar> NSStatusBar::systemStatusBar() {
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
    auto self = std::static_pointer_cast<NSStatusBar>(shared_from_this());
    return NSStatusItem::create(self, length, ++itemsMade_, connection_, appearance_);
}

void NSStatusBar::removeStatusItem(const std::shared_ptr<NSStatusItem>& item) {
    if (item && item->statusBar().get() == this) item->remove();
}

CGFloat NSStatusBar::thickness() const {
    std::function<CGFloat()> provider;
    {
        std::lock_guard lock(seams().mutex);
        provider = seams().thickness;
    }
    CGFloat value = provider ? provider() : kDefaultThickness;
    // A bar is a few dozen points high; anything else is a broken answer.
    return std::isfinite(value) && value > 0 && value <= kLargestThickness ? value : kDefaultThickness;
}

void NSStatusBar::setThicknessProvider(std::function<CGFloat()> provider) {
    std::lock_guard lock(seams().mutex);
    seams().thickness = std::move(provider);
}

void NSStatusBar::setMainScreenFrameProvider(std::function<std::optional<CGRect>()> provider) {
    std::lock_guard lock(seams().mutex);
    seams().screenFrame = std::move(provider);
}

void NSStatusBar::setMainWorkAreaProvider(std::function<std::optional<CGRect>()> provider) {
    std::lock_guard lock(seams().mutex);
    seams().workArea = std::move(provider);
}

std::optional<CGRect> NSStatusBar::mainWorkArea() {
    std::function<std::optional<CGRect>()> provider;
    {
        std::lock_guard lock(seams().mutex);
        provider = seams().workArea;
    }
    return provider ? provider() : std::nullopt;
}

void NSStatusBar::setDesktopPointConverter(std::function<CGPoint(CGPoint)> converter) {
    std::lock_guard lock(seams().mutex);
    seams().converter = std::move(converter);
}

std::optional<CGRect> NSStatusBar::mainScreenFrame() {
    std::function<std::optional<CGRect>()> provider;
    {
        std::lock_guard lock(seams().mutex);
        provider = seams().screenFrame;
    }
    return provider ? provider() : std::nullopt;
}

CGPoint NSStatusBar::screenPointFromDesktopPoint(CGPoint desktopPoint) {
    std::function<CGPoint(CGPoint)> converter;
    {
        std::lock_guard lock(seams().mutex);
        converter = seams().converter;
    }
    if (converter) return converter(desktopPoint);
    if (auto screen = mainScreenFrame()) return {desktopPoint.x, CGRectGetMaxY(*screen) - desktopPoint.y};
    return desktopPoint;
}
