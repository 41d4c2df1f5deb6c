#pragma once
// Named appearances (light and dark, plain and vibrant) and the appearance
// that drawing resolves dynamic colours against. The current drawing
// appearance is per thread; without one set, the application's appearance
// (from the hook the application installs) applies, else Aqua.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

using NSAppearanceName = std::string;
extern const NSAppearanceName NSAppearanceNameAqua;          // "NSAppearanceNameAqua"
extern const NSAppearanceName NSAppearanceNameDarkAqua;      // "NSAppearanceNameDarkAqua"
extern const NSAppearanceName NSAppearanceNameVibrantLight;  // "NSAppearanceNameVibrantLight"
extern const NSAppearanceName NSAppearanceNameVibrantDark;   // "NSAppearanceNameVibrantDark"

class NSAppearance : public NSObject {
public:
    // One shared object per known name; null for other names.
    static std::shared_ptr<NSAppearance> appearanceNamed(const NSAppearanceName& name);
    std::string className() const override { return "NSAppearance"; }

    const NSAppearanceName& name() const { return name_; }
    bool isDark() const;
    // The name in `names` that suits this appearance best: its own name,
    // else the other name of its family (Aqua with VibrantLight, DarkAqua
    // with VibrantDark); none when neither is listed.
    std::optional<NSAppearanceName> bestMatchFromAppearancesWithNames(const std::vector<NSAppearanceName>& names) const;

    // This thread's drawing appearance (see above).
    static std::shared_ptr<NSAppearance> currentDrawingAppearance();
    // Runs `block` with this appearance as the thread's drawing appearance.
    void performAsCurrentDrawingAppearance(const std::function<void()>& block);
    // The application's appearance, asked when no drawing appearance is set.
    static void setApplicationAppearanceProvider(std::function<std::shared_ptr<NSAppearance>()> provider);
    // What the provider answers, Aqua without one.
    static std::shared_ptr<NSAppearance> applicationAppearance();

    explicit NSAppearance(NSAppearanceName name) : name_(std::move(name)) {}

private:
    NSAppearanceName name_;
};
