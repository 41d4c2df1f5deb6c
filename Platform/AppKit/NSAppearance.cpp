/*
 * Supplies the four named appearances and works out which one drawing uses. A lookup tries the
 * thread's own drawing appearance, then the provider the application installed, then Aqua. The
 * drawing appearance is thread-local and needs no lock, while the provider is shared by all
 * threads and is guarded by a mutex.
 */
#include "AppKit/NSAppearance.h"

#include <algorithm>
#include <mutex>

const NSAppearanceName NSAppearanceNameAqua = "NSAppearanceNameAqua";
const NSAppearanceName NSAppearanceNameDarkAqua = "NSAppearanceNameDarkAqua";
const NSAppearanceName NSAppearanceNameVibrantLight = "NSAppearanceNameVibrantLight";
const NSAppearanceName NSAppearanceNameVibrantDark = "NSAppearanceNameVibrantDark";

namespace {

thread_local std::shared_ptr<NSAppearance> drawingAppearance;
std::mutex providerMutex;
std::function<std::shared_ptr<NSAppearance>()> applicationProvider;

}  // namespace

// The statics give one object per name, so appearances obtained here can be compared by pointer,
// as NSApplication does to detect a change.
std::shared_ptr<NSAppearance> NSAppearance::appearanceNamed(const NSAppearanceName& name) {
    static const auto aqua = std::make_shared<NSAppearance>(NSAppearanceNameAqua);
    static const auto darkAqua = std::make_shared<NSAppearance>(NSAppearanceNameDarkAqua);
    static const auto vibrantLight = std::make_shared<NSAppearance>(NSAppearanceNameVibrantLight);
    static const auto vibrantDark = std::make_shared<NSAppearance>(NSAppearanceNameVibrantDark);
    if (name == NSAppearanceNameAqua) return aqua;
    if (name == NSAppearanceNameDarkAqua) return darkAqua;
    if (name == NSAppearanceNameVibrantLight) return vibrantLight;
    if (name == NSAppearanceNameVibrantDark) return vibrantDark;
    return nullptr;
}

bool NSAppearance::isDark() const { return name_ == NSAppearanceNameDarkAqua || name_ == NSAppearanceNameVibrantDark; }

std::optional<NSAppearanceName> NSAppearance::bestMatchFromAppearancesWithNames(
    const std::vector<NSAppearanceName>& names) const {
    auto has = [&](const NSAppearanceName& n) { return std::find(names.begin(), names.end(), n) != names.end(); };
    if (has(name_)) return name_;
    // DarkAqua asked about {Aqua, VibrantDark} picks VibrantDark; asked about {Aqua} alone it gets
    // nothing, since light and dark do not stand in for each other.
    const NSAppearanceName& sibling = name_ == NSAppearanceNameAqua         ? NSAppearanceNameVibrantLight
                                      : name_ == NSAppearanceNameVibrantLight ? NSAppearanceNameAqua
                                      : name_ == NSAppearanceNameDarkAqua     ? NSAppearanceNameVibrantDark
                                                                              : NSAppearanceNameDarkAqua;
    if (has(sibling)) return sibling;
    return std::nullopt;
}

std::shared_ptr<NSAppearance> NSAppearance::currentDrawingAppearance() {
    if (drawingAppearance) return drawingAppearance;
    return applicationAppearance();
}

std::shared_ptr<NSAppearance> NSAppearance::applicationAppearance() {
    std::function<std::shared_ptr<NSAppearance>()> provider;
    {
        // The provider is copied under the lock and called after its release, so it may take its
        // time or install another provider without deadlocking.
        std::lock_guard lock(providerMutex);
        provider = applicationProvider;
    }
    // A provider that answers null is treated like no provider: Aqua applies.
    if (provider)
        if (auto a = provider()) return a;
    return appearanceNamed(NSAppearanceNameAqua);
}

void NSAppearance::performAsCurrentDrawingAppearance(const std::function<void()>& block) {
    auto previous = drawingAppearance;
    // shared_from_this requires that this appearance is already owned by a shared_ptr.
    drawingAppearance = std::static_pointer_cast<NSAppearance>(shared_from_this());
    // Restore even when the block leaves early through an exception of its own.
    struct Restore {
        std::shared_ptr<NSAppearance> previous;
        // Puts back the appearance found on entry, not null, so nested calls unwind one level at a
        // time.
        ~Restore() { drawingAppearance = previous; }
    } restore{previous};
    if (block) block();
}

void NSAppearance::setApplicationAppearanceProvider(std::function<std::shared_ptr<NSAppearance>()> provider) {
    std::lock_guard lock(providerMutex);
    applicationProvider = std::move(provider);
}
