/*
 * Runs the application object: its display connection, launch, event loop, activation, appearance
 * and modal sessions. Connecting installs hooks that let windows, screens, events, the pasteboard
 * and the status bar reach the X11 display, and disconnecting takes them out again before the
 * connection is destroyed. NSApplicationMain first offers its URLs to URL forwarding, then run
 * launches and loops until stop. Appearance changes from the program or the desktop meet in one
 * comparison that redraws windows and posts a notification. Modal sessions form a stack whose top
 * decides which windows accept input.
 */
#include "AppKit/NSApplication.h"

#include <cstdlib>

#include "AppKit/ApplicationIdentifier.h"
#include "AppKit/DesktopAppearance.h"
#include "AppKit/DesktopSessionBus.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSPasteboard.h"
#include "AppKit/NSScreen.h"
#include "AppKit/NSStatusBar.h"
#include "AppKit/X11/X11Clipboard.h"
#include "AppKit/X11/X11Display.h"
#include "AppKit/X11/X11WindowPeer.h"
#include "Foundation/NSDistributedNotificationCenter.h"
#include "Foundation/NSRunLoop.h"

namespace {

// Owns the process's display connection. A null pointer here is what being disconnected means to
// the methods below.
std::unique_ptr<X11Display>& connection() {
    static std::unique_ptr<X11Display> c;
    return c;
}

// Follows the screens for the images drawn by hand (lockFocus), which take
// the main screen's backing scale.
std::shared_ptr<NSObject>& screenScaleObserver() {
    static std::shared_ptr<NSObject> token;
    return token;
}

void takeMainScreenScaleForImages() {
    auto main = NSScreen::mainScreen();
    // Falls back to a scale of 1 when there is no main screen.
    NSImage::setFocusScale(main ? main->backingScaleFactor() : 1);
}

// The last step of terminate. Until it is replaced, it exits the process with status 0.
std::function<void()>& terminationHandler() {
    static std::function<void()> handler = [] { std::exit(0); };
    return handler;
}

}  // namespace

std::shared_ptr<NSApplication> NSApplication::shared() {
    static std::shared_ptr<NSApplication> app = [] {
        auto a = std::make_shared<NSApplication>();
        // The provider sits in process-wide storage, so it holds the application weakly and
        // answers null once it is gone, which NSAppearance turns into Aqua. It is installed here
        // and not in the constructor because a weak pointer needs an existing shared owner.
        std::weak_ptr<NSApplication> weak = a;
        NSAppearance::setApplicationAppearanceProvider([weak]() -> std::shared_ptr<NSAppearance> {
            auto strong = weak.lock();
            return strong ? strong->effectiveAppearance() : nullptr;
        });
        return a;
    }();
    return app;
}

std::shared_ptr<NSApplication> NSApp() { return NSApplication::shared(); }

NSApplication::NSApplication() = default;

NSApplication::~NSApplication() {
    // A token of 0 means no observer is registered.
    if (desktop_ && desktopToken_) desktop_->removeObserver(desktopToken_);
}

// --- display

bool NSApplication::connectToDisplay() {
    // A repeated call succeeds without installing the hooks or the observer a second time.
    if (connection()) return true;
    auto display = X11Display::open(nullptr);
    // Fails before any hook is set, so the classes below stay in their state without a display.
    if (!display) return false;
    connection() = std::move(display);
    // Set before the hooks, because most of them look up the current display on each call instead
    // of capturing a pointer. Once it is cleared they give an empty answer.
    X11Display::setCurrent(connection().get());
    NSWindowPeer::setFactory([](NSWindow& window) -> std::unique_ptr<NSWindowPeer> {
        auto* d = X11Display::current();
        if (!d) return nullptr;
        return std::make_unique<X11WindowPeer>(*d, window);
    });
    NSScreen::setProvider([] {
        auto* d = X11Display::current();
        return d ? d->screens() : std::vector<NSScreen::Description>{};
    });
    NSEvent::setGlobalMonitorsChangedHandler([] {
        if (auto* d = X11Display::current()) d->updateGlobalMonitoring();
    });
    NSEvent::setPointerQuery([]() -> std::optional<NSEvent::PointerState> {
        auto* d = X11Display::current();
        return d ? d->queryPointer() : std::nullopt;
    });
    // This is a plain pointer into the connection, so disconnectFromDisplay must clear it before
    // the connection goes.
    NSPasteboard::setClipboard(&connection()->clipboard());
    // The tray reports clicks in root-window pixels; the stand-in for the
    // tray sits under the top panel of the main screen.
    NSStatusBar::setThicknessProvider([] { return NSScreen::menuBarThickness(); });
    NSStatusBar::setMainScreenFrameProvider([]() -> std::optional<CGRect> {
        auto screen = NSScreen::mainScreen();
        return screen ? std::optional(screen->frame()) : std::nullopt;
    });
    NSStatusBar::setMainWorkAreaProvider([]() -> std::optional<CGRect> {
        auto screen = NSScreen::mainScreen();
        return screen ? std::optional(screen->visibleFrame()) : std::nullopt;
    });
    NSStatusBar::setDesktopPointConverter([](CGPoint p) {
        auto* d = X11Display::current();
        // Without a display the point passes through unconverted.
        return d ? d->geometry().pointFromRootPixel(p.x, p.y) : p;
    });
    connection()->updateGlobalMonitoring();
    // Registered before the notification below is posted, so that same post also sets the image
    // scale for the new screens.
    screenScaleObserver() = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSApplicationDidChangeScreenParametersNotification, Any(), nullptr,
        [](const NSNotificationPtr&) { takeMainScreenScaleForImages(); });
    // From no screens to the display's.
    NSNotificationCenter::defaultCenter()->postNotificationName(NSApplicationDidChangeScreenParametersNotification,
                                                                Any());
    return true;
}

// Undoes connectToDisplay in a fixed order: hooks first, then the windows' peers, then the
// connection itself. The peers are built on the display, so destroying the connection earlier
// would leave them referring to a dead object.
void NSApplication::disconnectFromDisplay() {
    if (!connection()) return;
    NSWindowPeer::setFactory(nullptr);
    NSScreen::setProvider(nullptr);
    NSEvent::setGlobalMonitorsChangedHandler(nullptr);
    NSEvent::setPointerQuery(nullptr);
    NSPasteboard::setClipboard(nullptr);
    NSStatusBar::setThicknessProvider(nullptr);
    NSStatusBar::setMainScreenFrameProvider(nullptr);
    NSStatusBar::setMainWorkAreaProvider(nullptr);
    NSStatusBar::setDesktopPointConverter(nullptr);
    NSNotificationCenter::defaultCenter()->removeObserver(screenScaleObserver().get());
    screenScaleObserver().reset();
    // Called directly because the observer that would have done it has just been removed, and
    // after the screen provider was cleared.
    takeMainScreenScaleForImages();
    // Windows drop their X windows while the connection still stands.
    for (auto& window : NSWindow::allWindows()) window->detachPeer();
    // Cleared before the reset so that X11Display::current() does not point to a destroyed
    // display.
    X11Display::setCurrent(nullptr);
    connection().reset();
}

bool NSApplication::isConnectedToDisplay() const { return connection() != nullptr; }

// --- life cycle

void NSApplication::finishLaunching() {
    // The flag is not cleared again, so a second run() after a stop does not repeat the launch.
    if (launching_) return;
    launching_ = true;
    auto self = this->self<NSApplication>();
    // The result is ignored: launching goes on without a display.
    connectToDisplay();
    // Keeps a desktop source that was chosen before launch, and takes the shared one otherwise.
    if (!desktop_) followDesktopAppearance(DesktopAppearance::shared());
    // URLs the application was started with come before the news that
    // launching finished, as on the platform; later ones come after.
    if (!pendingURLs_.empty()) {
        auto urls = std::move(pendingURLs_);
        pendingURLs_.clear();
        if (auto d = delegate()) d->applicationOpenURLs(self, urls);
    }
    // Set before the delegate hears of the launch, so URLs opened from its handler go straight to
    // it instead of into the pending list.
    launched_ = true;
    auto note = NSNotification::create(NSApplicationDidFinishLaunchingNotification, Any(self));
    if (auto d = delegate()) d->applicationDidFinishLaunching(note);
    NSNotificationCenter::defaultCenter()->postNotification(note);
}

void NSApplication::run() {
    // A stop from the delegate's launch handler ends this run.
    stopRequested_ = false;
    finishLaunching();
    running_ = true;
    auto loop = NSRunLoop::mainRunLoop();
    while (!stopRequested_) loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture());
    running_ = false;
}

void NSApplication::stop() {
    // The flag ends the loop in run; stopping the run loop lets a pass that is waiting without a
    // time limit return so that the flag is tested. A modal session watches its own flag instead.
    stopRequested_ = true;
    NSRunLoop::mainRunLoop()->stop();
}

// The delegate hears first, then the observers, and the handler comes last because by default it
// does not return. With a handler that returns, so does this call.
void NSApplication::terminate() {
    auto self = this->self<NSApplication>();
    auto note = NSNotification::create(NSApplicationWillTerminateNotification, Any(self));
    if (auto d = delegate()) d->applicationWillTerminate(note);
    NSNotificationCenter::defaultCenter()->postNotification(note);
    terminationHandler()();
}

void NSApplication::setTerminationHandler(std::function<void()> handler) {
    // An empty handler restores the plain exit.
    terminationHandler() = handler ? std::move(handler) : [] { std::exit(0); };
}

void NSApplication::openURLs(const std::vector<NSURLPtr>& urls) {
    if (urls.empty()) return;
    if (!launched_) {
        // Before launch, URLs pile up in order of arrival, and finishLaunching hands them to the
        // delegate as one batch.
        pendingURLs_.insert(pendingURLs_.end(), urls.begin(), urls.end());
        return;
    }
    if (auto d = delegate()) d->applicationOpenURLs(self<NSApplication>(), urls);
}

URLForwarding::Outcome NSApplication::startURLForwarding(std::shared_ptr<DBusConnection> connection,
                                                         const std::string& bundleIdentifier,
                                                         std::vector<NSURLPtr> launchURLs, bool newInstance) {
    urlForwarding_.reset();  // gives up the name before asking for it again
    // The application owns the forwarding object, so callbacks holding it strongly would form a
    // cycle that keeps both alive.
    std::weak_ptr<NSApplication> weak = self<NSApplication>();
    urlForwarding_ = URLForwarding::start(
        std::move(connection), bundleIdentifier, std::move(launchURLs),
        [weak](const std::vector<NSURLPtr>& urls) {
            if (auto app = weak.lock()) app->openURLs(urls);
        },
        [weak] {
            if (auto app = weak.lock()) app->reopen();
        },
        newInstance);
    return urlForwarding_->outcome();
}

void NSApplication::reopen() {
    activateIgnoringOtherApps(true);
    bool visible = false;
    // Read after the activation above, so the delegate is told the state as it stands then.
    for (auto& window : NSWindow::allWindows()) visible = visible || window->isVisible();
    if (auto d = delegate()) d->applicationShouldHandleReopen(self<NSApplication>(), visible);
}

// --- activation and windows

bool NSApplication::setActivationPolicy(NSApplicationActivationPolicy policy) {
    policy_ = policy;
    // The policy affects how windows are presented, so windows that already have a peer are told;
    // the others have nothing to update.
    for (auto& window : NSWindow::allWindows())
        if (auto* peer = window->peer()) peer->attributesChanged();
    return true;
}

// The argument is ignored. Without a key window, the stack is searched from its end, the front,
// for one that can take the keyboard.
void NSApplication::activateIgnoringOtherApps(bool) {
    auto key = keyWindow();
    if (!key) {
        auto stack = NSWindow::windowStack();
        for (auto it = stack.rbegin(); it != stack.rend(); ++it)
            if ((*it)->canBecomeKeyWindow()) {
                key = *it;
                break;
            }
    }
    if (key && key->isVisible()) {
        if (auto* peer = key->peer()) peer->makeKey();
    }
    // Marks the application active now, without waiting for the window system to report it. A
    // later report of the same state then changes nothing.
    setActiveFromWindowSystem(true);
}

void NSApplication::setActiveFromWindowSystem(bool active) {
    // Repeated reports stop here, so observers get one notification per actual change.
    if (active == active_) return;
    active_ = active;
    NSNotificationCenter::defaultCenter()->postNotificationName(
        active ? NSApplicationDidBecomeActiveNotification : NSApplicationDidResignActiveNotification,
        Any(self<NSApplication>()));
}

void NSApplication::sendEvent(const std::shared_ptr<NSEvent>& event) {
    if (!event) return;
    // An event without a window is dropped.
    if (auto window = event->window()) window->sendEvent(event);
}

std::shared_ptr<NSWindow> NSApplication::keyWindow() const {
    for (auto& window : NSWindow::allWindows())
        if (window->isVisible() && window->isKeyWindow() && window->canBecomeKeyWindow()) return window;
    return nullptr;
}

std::shared_ptr<NSWindow> NSApplication::mainWindow() const {
    auto key = keyWindow();
    // A key window that can also be main answers for both; otherwise the search below runs.
    if (key && key->canBecomeMainWindow()) return key;
    // A panel holding the keyboard leaves the main window where it was:
    // the frontmost window that can be main.
    auto stack = NSWindow::windowStack();
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if ((*it)->canBecomeMainWindow()) return *it;
    return nullptr;
}

// --- appearance

std::shared_ptr<NSAppearance> NSApplication::effectiveAppearance() const {
    // The program's own choice wins over the desktop's, and Aqua is used when neither is set.
    if (appearance_) return appearance_;
    if (systemAppearance_) return systemAppearance_;
    return NSAppearance::appearanceNamed(NSAppearanceNameAqua);
}

void NSApplication::setAppearance(std::shared_ptr<NSAppearance> appearance) {
    // Must be read before the assignment, since the comparison needs the old result. If the
    // program has fixed Aqua and the desktop turns dark, the effective appearance is the same
    // before and after, and nothing is redrawn or posted.
    auto before = effectiveAppearance();
    appearance_ = std::move(appearance);
    appearanceMayHaveChanged(before);
}

void NSApplication::setSystemAppearance(std::shared_ptr<NSAppearance> appearance) {
    auto before = effectiveAppearance();
    systemAppearance_ = std::move(appearance);
    appearanceMayHaveChanged(before);
}

void NSApplication::followDesktopAppearance(std::shared_ptr<DesktopAppearance> desktop) {
    // The old source is told to forget the observer while its pointer is still held; after the
    // move below it could no longer be reached.
    if (desktop_ && desktopToken_) desktop_->removeObserver(desktopToken_);
    desktopToken_ = 0;
    desktop_ = std::move(desktop);
    if (!desktop_) {
        setSystemAppearance(nullptr);
        return;
    }
    std::weak_ptr<NSApplication> weak = self<NSApplication>();
    desktopToken_ = desktop_->addObserver([weak](const std::shared_ptr<NSAppearance>& appearance) {
        auto app = weak.lock();
        if (!app) return;
        app->setSystemAppearance(appearance);
        // Other programs learn of the switch from the desktop themselves, so
        // the notice stays in this process.
        NSDistributedNotificationCenter::defaultCenter()->postNotificationNameInProcess(
            AppleInterfaceThemeChangedNotification);
    });
    // Takes the desktop's present value at once; the observer above handles later changes.
    setSystemAppearance(desktop_->systemAppearance());
}

void NSApplication::appearanceMayHaveChanged(const std::shared_ptr<NSAppearance>& before) {
    // Compares pointers, which works because appearanceNamed returns one shared object per name. A
    // separately built appearance of the same name counts as a change.
    if (effectiveAppearance() == before) return;
    for (auto& window : NSWindow::allWindows()) {
        if (window->appearance()) continue;  // its own appearance holds
        if (auto& content = window->contentView()) content->effectiveAppearanceMayHaveChanged(before);
        window->invalidateRect({{0, 0}, window->frame().size});
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(NSApplicationDidChangeEffectiveAppearanceNotification,
                                                                Any(self<NSApplication>()));
}

// --- modal sessions

NSModalResponse NSApplication::runModalForWindow(const std::shared_ptr<NSWindow>& window) {
    // A null window answers abort at once instead of entering a loop that has nothing to show.
    if (!window) return NSModalResponseAbort;
    auto session = std::make_shared<ModalSession>();
    session->window = window;
    // Pushed before the window is shown, so by then the window already counts as the modal one for
    // acceptsInputForWindow.
    modal_.push_back(session);
    window->makeKeyAndOrderFront();
    auto loop = NSRunLoop::mainRunLoop();
    while (!session->stopped) loop->runModeBeforeDate(NSModalPanelRunLoopMode, NSDate::distantFuture());
    // Removes this session by identity. The local pointer keeps it alive, so its response can
    // still be read below.
    std::erase(modal_, session);
    return session->response;
}

void NSApplication::stopModalWithCode(NSModalResponse code) {
    if (modal_.empty()) return;
    // Stops the innermost session. The first code wins: 1000 followed by 1001 before the loop
    // returns yields 1000, and the second call does not fall through to an outer session.
    auto& session = modal_.back();
    if (session->stopped) return;
    session->stopped = true;
    session->response = code;
    // The session's loop waits with no time limit, so it has to be woken to see the flag.
    NSRunLoop::mainRunLoop()->wakeUp();
}

std::shared_ptr<NSWindow> NSApplication::modalWindow() const {
    return modal_.empty() ? nullptr : modal_.back()->window.lock();
}

bool NSApplication::acceptsInputForWindow(const NSWindow* window) const {
    // A window with a sheet on it waits for the sheet.
    if (window && window->attachedSheet() && window->attachedSheet()->isVisible()) return false;
    if (modal_.empty()) return true;
    auto modal = modalWindow();
    auto* mutableWindow = const_cast<NSWindow*>(window);
    // Climbs from the window through its parents, so a child window of the modal window takes
    // input as well. The cast is needed just to obtain a shared pointer for the comparison. A null
    // window is refused while a session runs.
    for (auto w = mutableWindow ? mutableWindow->self<NSWindow>() : nullptr; w; w = w->parentWindow())
        if (w == modal) return true;
    return false;
}

// --- entry

int NSApplicationMain(int argc, char** argv) {
    auto app = NSApplication::shared();
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    // Only this start is a new instance: programs it starts are not.
    const char* marker = std::getenv(kNewInstanceEnvironmentVariable);
    const bool newInstance = marker && std::string(marker) == "1";
    ::unsetenv(kNewInstanceEnvironmentVariable);
    // Done before run, so a process that hands its URLs over exits below without launching or
    // connecting to the display. Otherwise, URLs that arrive before launch wait in the pending
    // list.
    auto outcome = app->startURLForwarding(DesktopSessionBus(), currentApplicationIdentifier(),
                                           URLForwarding::URLArguments(arguments), newInstance);
    if (outcome == URLForwarding::Outcome::forwarded) std::exit(EXIT_SUCCESS);
    app->run();
    return 0;
}

void NSApplication::setMainMenu(std::shared_ptr<NSMenu> menu) {
    // The old menu is unmarked before the new one is marked. Setting the same menu again therefore
    // leaves it marked, which the reverse order would not.
    if (mainMenu_) mainMenu_->setIsMainMenu(false);
    mainMenu_ = std::move(menu);
    if (mainMenu_) mainMenu_->setIsMainMenu(true);
}
