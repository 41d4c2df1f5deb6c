/*
 * Calls closures when the system theme, the application's appearance or a view's own appearance
 * changes. For responders, the closure and a ZrThemeObserver are both attachments of the
 * responder; the observer refers back weakly and looks the closure up at each event. System events
 * come from the distributed centre, application events through one process-wide relay and a list
 * of observers, and view events through a hook on NSView that needs no observer object.
 */
#include "NSResponder/ThemeObservation.h"

#include <algorithm>
#include <vector>

#include "AppKit/NSAppearance.h"
#include "AppKit/NSApplication.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "NSView/ViewHosting.h"
#include "ZrKit/AppInfo.h"

namespace zr {
namespace {

// Only the addresses of these constants matter. Each responder handler has a second key for its
// observer, so the closure can be replaced without registering again.
const char kSystemHandlerKey = 0;
const char kSystemObserverKey = 0;
const char kAppHandlerKey = 0;
const char kAppObserverKey = 0;
const char kViewHandlerKey = 0;

const NSNotificationName kThemeChangedNotification = "AppleInterfaceThemeChangedNotification";
const std::string kEffectiveAppearance = "effectiveAppearance";

class ZrThemeObserver;

// The application object tells the default centre when its effective
// appearance changes; one observer for the process passes that on to the
// application observers.
void relayApplicationAppearanceChanges() {
    // The static's initialiser runs once, on the first call, so however many responders ask, there
    // is one relay.
    static const bool relaying = [] {
        // Never destroyed: the relay lasts as long as the process.
        static auto* relay = new std::shared_ptr<NSObject>(std::make_shared<NSObject>());
        NSNotificationCenter::defaultCenter()->addObserver(
            *relay,
            [](const std::shared_ptr<NSObject>&, const NSNotificationPtr&) {
                detail::applicationDidChangeValueForKey(kEffectiveAppearance);
            },
            NSApplicationDidChangeEffectiveAppearanceNotification, {});
        return true;
    }();
    (void)relaying;
}

// The application observers, in place of the application object's own
// observer list.
std::vector<ZrThemeObserver*>& applicationObservers() {
    // Holds plain pointers that keep nothing alive; each observer erases itself in its destructor.
    // The list is never destroyed, so an observer that goes late in process exit can still do
    // that.
    static auto* list = new std::vector<ZrThemeObserver*>();
    return *list;
}

// Serves one of a responder's two handlers: the system's notification or
// the application's appearance.
class ZrThemeObserver : public NSObject {
public:
    static std::shared_ptr<ZrThemeObserver> observeSystem(NSResponder& owner) {
        // The constructor is private, out of make_shared's reach, hence the explicit new.
        auto observer = std::shared_ptr<ZrThemeObserver>(new ZrThemeObserver(owner, true, false));
        NSDistributedNotificationCenter::defaultCenter()->addObserver(
            observer,
            [](const std::shared_ptr<NSObject>& self, const NSNotificationPtr&) {
                static_cast<ZrThemeObserver&>(*self).systemNotification();
            },
            kThemeChangedNotification, {});
        return observer;
    }

    static std::shared_ptr<ZrThemeObserver> observeApp(NSResponder& owner) {
        relayApplicationAppearanceChanges();
        auto observer = std::shared_ptr<ZrThemeObserver>(new ZrThemeObserver(owner, false, true));
        applicationObservers().push_back(observer.get());
        return observer;
    }

    // Dropping the responder's attachment is what ends observation: the flags tell which
    // registration this observer made and has to undo.
    ~ZrThemeObserver() override {
        if (observeSystem_) NSDistributedNotificationCenter::defaultCenter()->removeObserver(this);
        if (observeApp_) std::erase(applicationObservers(), this);
    }
    std::string className() const override { return "ZrThemeObserver"; }

    void systemNotification() {
        if (!observeSystem_) return;
        // The locked pointer keeps the responder alive until its handler returns; if the responder
        // has gone, the event is ignored.
        auto owner = owner_.lock();
        if (!owner) return;
        // Looked up afresh and copied at each event, so the latest closure is called, and it may
        // replace or clear itself while it runs.
        auto handler = owner->attachmentAs<ResponderThemeHandler>(&kSystemHandlerKey);
        if (!handler || !*handler) return;
        (*handler)(*owner, SystemIsDarkTheme());
    }

    void observeValueForKeyPath(const std::optional<std::string>& keyPath) {
        if (!observeApp_) return;
        auto owner = owner_.lock();
        if (!owner) return;
        if (keyPath != kEffectiveAppearance) return;
        auto handler = owner->attachmentAs<ResponderThemeHandler>(&kAppHandlerKey);
        if (!handler || !*handler) return;
        auto appearance = NSAppearance::applicationAppearance();
        // Asks which of the two names the appearance fits better, so variants also resolve to dark
        // or light. No appearance counts as light.
        const bool dark = appearance && appearance->bestMatchFromAppearancesWithNames(
                                            {NSAppearanceNameDarkAqua, NSAppearanceNameAqua}) == NSAppearanceNameDarkAqua;
        (*handler)(*owner, dark);
    }

private:
    // The owner is held weakly because it owns this observer through its attachment; a strong
    // pointer would form a cycle and neither would be freed.
    ZrThemeObserver(NSResponder& owner, bool system, bool app)
        : owner_(owner.self<NSResponder>()), observeSystem_(system), observeApp_(app) {}

    std::weak_ptr<NSResponder> owner_;
    bool observeSystem_;
    bool observeApp_;
};

using ObserverFactory = std::shared_ptr<ZrThemeObserver> (*)(NSResponder&);

// Shared by both responder setters, which differ in their keys and in the factory that makes the
// observer.
void setResponderHandler(NSResponder& responder, ResponderThemeHandler handler, const void* handlerKey,
                         const void* observerKey, ObserverFactory make) {
    if (!handler) {
        responder.setAttachment(handlerKey, {});
        responder.setAttachment(observerKey, {});  // unregisters as it goes
        return;
    }
    // The closure goes in before the observer exists, so an event that follows registration finds
    // it. An observer already attached is kept, since it reads the closure by key.
    responder.setAttachment(handlerKey, std::move(handler));
    if (!responder.hasAttachment(observerKey)) responder.setAttachment(observerKey, make(responder));
}

ResponderThemeHandler responderHandler(const NSResponder& responder, const void* key) {
    return responder.attachmentAs<ResponderThemeHandler>(key).value_or(nullptr);
}

// What the view's own handling of an appearance change does once the
// package is in: the inherited handling (nothing more here), then the
// view's closure.
void themeChangeViewDidChangeEffectiveAppearance(NSView& view) {
    // The hook serves views in general, so a view without a closure falls through here.
    auto handler = view.attachmentAs<ViewThemeHandler>(&kViewHandlerKey);
    if (handler && *handler) (*handler)(view, isDark(view));
}

// Hooks the views' handling of appearance changes, once per process.
void hookViewAppearanceChanges() {
    // Guards the hook so that it is set on the first call and left alone afterwards.
    static bool hooked = false;
    if (hooked) return;
    NSView::setEffectiveAppearanceChangeHook(&themeChangeViewDidChangeEffectiveAppearance);
    hooked = true;
}

}  // namespace

ResponderThemeHandler systemThemeChangedHandler(const NSResponder& responder) {
    return responderHandler(responder, &kSystemHandlerKey);
}

void setSystemThemeChangedHandler(NSResponder& responder, ResponderThemeHandler handler) {
    setResponderHandler(responder, std::move(handler), &kSystemHandlerKey, &kSystemObserverKey,
                        &ZrThemeObserver::observeSystem);
}

ResponderThemeHandler appThemeChangedHandler(const NSResponder& responder) {
    return responderHandler(responder, &kAppHandlerKey);
}

void setAppThemeChangedHandler(NSResponder& responder, ResponderThemeHandler handler) {
    setResponderHandler(responder, std::move(handler), &kAppHandlerKey, &kAppObserverKey,
                        &ZrThemeObserver::observeApp);
}

ViewThemeHandler themeChangedHandler(const NSView& view) {
    return view.attachmentAs<ViewThemeHandler>(&kViewHandlerKey).value_or(nullptr);
}

void setThemeChangedHandler(NSView& view, ViewThemeHandler handler) {
    if (handler) {
        view.setAttachment(&kViewHandlerKey, handler);
        // Runs the new closure at once, so the view takes on the current theme without waiting for
        // a change. The call uses the local copy, which stays valid if the closure resets the
        // attachment.
        handler(view, isDark(view));
    } else {
        view.setAttachment(&kViewHandlerKey, {});
    }
    // Also reached when clearing; the hook then finds no closure and does nothing.
    hookViewAppearanceChanges();
}

void detail::applicationDidChangeValueForKey(const std::string& keyPath) {
    // A copy: a handler may add or drop observers while this runs.
    for (ZrThemeObserver* observer : std::vector(applicationObservers())) {
        // Membership is checked before the pointer is used, as a dropped observer may already be
        // destroyed. If A's handler clears B's, B is still in the copy but no longer in the list,
        // and is skipped. Observers added meanwhile wait for the next change.
        if (std::find(applicationObservers().begin(), applicationObservers().end(), observer) ==
            applicationObservers().end())
            continue;  // dropped by an earlier handler
        observer->observeValueForKeyPath(keyPath);
    }
}

}  // namespace zr
