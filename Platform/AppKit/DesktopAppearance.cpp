/*
 * Combines the portal's color scheme with the global default into one of two appearances and tells
 * observers when the result flips. create() starts a watch and a first read; both callbacks hold
 * only a weak reference and end in apply(), which stores the scheme and compares the appearance
 * before and after. systemAppearance() derives its result at each call, so a changed global
 * default shows there without a notification.
 */
#include "AppKit/DesktopAppearance.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "AppKit/DesktopSessionBus.h"
#include "AppKit/PortalSettings.h"
#include "Foundation/NSUserDefaults.h"

std::shared_ptr<DesktopAppearance> DesktopAppearance::shared() {
    static const std::shared_ptr<DesktopAppearance> instance = create(DesktopSessionBus());
    return instance;
}

std::shared_ptr<DesktopAppearance> DesktopAppearance::create(std::shared_ptr<DBusConnection> connection) {
    // Two steps, since startReading() calls shared_from_this(), which needs a shared_ptr already
    // owning the object.
    auto appearance = std::make_shared<DesktopAppearance>();
    appearance->connection_ = std::move(connection);
    appearance->startReading();
    return appearance;
}

DesktopAppearance::~DesktopAppearance() {
    if (connection_ && match_ >= 0) connection_->removeMatch(match_);
}

bool DesktopAppearance::globalDefaultIsDark() {
    auto domain = NSUserDefaults::standardUserDefaults()->persistentDomainForName(NSGlobalDomain);
    if (!domain) return false;
    auto found = domain->find("AppleInterfaceStyle");
    if (found == domain->end()) return false;
    const std::string* style = found->second.asString();
    if (!style) return false;
    return icu::UnicodeString::fromUTF8(*style).caseCompare(icu::UnicodeString(u"dark"), U_FOLD_CASE_DEFAULT) == 0;
}

std::shared_ptr<NSAppearance> DesktopAppearance::appearanceForScheme(std::optional<ColorScheme> scheme) {
    // An empty optional equals neither scheme, nor does an undefined value such as 7, so both fall
    // to the global default.
    bool dark = scheme == ColorScheme::dark ? true
                : scheme == ColorScheme::light ? false
                                               : globalDefaultIsDark();
    return NSAppearance::appearanceNamed(dark ? NSAppearanceNameDarkAqua : NSAppearanceNameAqua);
}

std::shared_ptr<NSAppearance> DesktopAppearance::systemAppearance() const { return appearanceForScheme(scheme_); }

int DesktopAppearance::addObserver(Observer observer) {
    int token = nextToken_++;
    observers_.emplace(token, std::move(observer));
    return token;
}

void DesktopAppearance::removeObserver(int token) { observers_.erase(token); }

void DesktopAppearance::startReading() {
    if (!connection_) {
        readFinished_ = true;
        return;
    }
    std::weak_ptr<DesktopAppearance> weak = std::static_pointer_cast<DesktopAppearance>(shared_from_this());
    // Watching starts before reading, so a change made between the two is not missed.
    match_ = PortalSettings::watchColorScheme(connection_, [weak](std::optional<std::uint32_t> value) {
        if (auto self = weak.lock()) self->apply(value ? std::optional(ColorScheme(*value)) : std::nullopt);
    });
    pending_ = PortalSettings::readColorScheme(connection_, [weak](std::optional<std::uint32_t> value) {
        auto self = weak.lock();
        if (!self) return;
        self->pending_.reset();
        // Set before apply(), so observers already see hasReadPortal() as true.
        self->readFinished_ = true;
        self->apply(value ? std::optional(ColorScheme(*value)) : std::nullopt);
    });
    if (!pending_) readFinished_ = true;
}

void DesktopAppearance::apply(std::optional<ColorScheme> scheme) {
    auto before = systemAppearance();
    scheme_ = scheme;
    auto after = systemAppearance();
    // Pointers are compared, not names, so this counts on appearanceNamed() returning one object
    // per name.
    if (before == after) return;
    // A copy: an observer may add or remove observers.
    auto observers = observers_;
    // An observer removed during this round is still called in it; one added waits for the next
    // change.
    for (auto& [token, observer] : observers)
        if (observer) observer(after);
}
