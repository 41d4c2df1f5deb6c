#pragma once
// The desktop's light or dark preference, as the process's system
// appearance (Aqua or DarkAqua). It follows the portal setting
// org.freedesktop.appearance color-scheme (1 dark, 2 light); without a
// portal, or with no preference (0), the global default
// "AppleInterfaceStyle" decides, read at every ask.
//
// The application object observes this: it makes systemAppearance() its
// own appearance (NSAppearance::setApplicationAppearanceProvider) and
// forwards changes to its windows. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "AppKit/NSAppearance.h"
#include "AppKit/PortalSettings.h"

class DesktopAppearance : public NSObject {
public:
    enum class ColorScheme : std::uint32_t { noPreference = 0, dark = 1, light = 2 };

    // Follows the portal on the process's session bus (made on first use).
    static std::shared_ptr<DesktopAppearance> shared();
    // Follows the portal on `connection`; null `connection`: the global
    // default alone.
    static std::shared_ptr<DesktopAppearance> create(std::shared_ptr<DBusConnection> connection);
    ~DesktopAppearance() override;
    std::string className() const override { return "DesktopAppearance"; }

    // The portal's answer so far; none before it came or without a portal.
    std::optional<ColorScheme> colorScheme() const { return scheme_; }
    // True once the first reading finished (answered or failed).
    bool hasReadPortal() const { return readFinished_; }
    std::shared_ptr<NSAppearance> systemAppearance() const;
    bool isDark() const { return systemAppearance()->isDark(); }

    // `observer` runs with the new appearance whenever it changes; returns a
    // token for removeObserver().
    using Observer = std::function<void(const std::shared_ptr<NSAppearance>&)>;
    int addObserver(Observer observer);
    void removeObserver(int token);

    // The appearance a portal value stands for (the global default for no
    // preference and for values the portal does not define).
    static std::shared_ptr<NSAppearance> appearanceForScheme(std::optional<ColorScheme> scheme);
    // The global default's verdict: "AppleInterfaceStyle" is "dark",
    // letter case ignored.
    static bool globalDefaultIsDark();

    DesktopAppearance() = default;

private:
    void startReading();
    void apply(std::optional<ColorScheme> scheme);

    std::shared_ptr<DBusConnection> connection_;
    std::shared_ptr<PortalSettings::SchemeReading> pending_;
    int match_ = -1;
    std::optional<ColorScheme> scheme_;
    bool readFinished_ = false;
    std::map<int, Observer> observers_;
    int nextToken_ = 1;
};
