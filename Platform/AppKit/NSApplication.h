#pragma once
// The application: its delegate's life cycle, the run loop it runs, the
// connection to the display (when there is one), activation, key and main
// windows, the application's appearance and modal sessions. Without a
// display (no DISPLAY, or the server refuses) the application still runs
// its run loop, and windows stay headless. Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSAppearance.h"
#include "AppKit/NSEvent.h"
#include "AppKit/NSMenu.h"
#include "AppKit/NSWindow.h"
#include "AppKit/URLForwarding.h"
#include "Foundation/NSNotification.h"
#include "Foundation/NSURL.h"

class DBusConnection;
class DesktopAppearance;
class NSApplication;

enum class NSApplicationActivationPolicy : long { regular = 0, accessory = 1, prohibited = 2 };


inline const NSNotificationName NSApplicationDidFinishLaunchingNotification = "NSApplicationDidFinishLaunchingNotification";
inline const NSNotificationName NSApplicationWillTerminateNotification = "NSApplicationWillTerminateNotification";
inline const NSNotificationName NSApplicationDidBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";
inline const NSNotificationName NSApplicationDidResignActiveNotification = "NSApplicationDidResignActiveNotification";
// Posted (object: the application) when the effective appearance changed;
// what key-value observers of the application's effectiveAppearance follow.
inline const NSNotificationName NSApplicationDidChangeEffectiveAppearanceNotification =
    "NSApplicationDidChangeEffectiveAppearanceNotification";
// Posted in the distributed centre, to this process only, when the desktop
// switched between light and dark.
inline const NSNotificationName AppleInterfaceThemeChangedNotification = "AppleInterfaceThemeChangedNotification";

class NSApplicationDelegate {
public:
    virtual ~NSApplicationDelegate() = default;
    virtual void applicationDidFinishLaunching(const std::shared_ptr<NSNotification>&) {}
    virtual void applicationOpenURLs(const std::shared_ptr<NSApplication>&, const std::vector<NSURLPtr>&) {}
    virtual void applicationWillTerminate(const std::shared_ptr<NSNotification>&) {}
    virtual bool applicationSupportsSecureRestorableState(const std::shared_ptr<NSApplication>&) { return false; }
    // The application was started again while it runs; it has already come
    // forward. Whether the application should do its usual work for it.
    virtual bool applicationShouldHandleReopen(const std::shared_ptr<NSApplication>&, bool /*hasVisibleWindows*/) {
        return true;
    }
};

class NSApplication : public NSResponder {
public:
    static std::shared_ptr<NSApplication> shared();
    std::string className() const override { return "NSApplication"; }

    std::shared_ptr<NSApplicationDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<NSApplicationDelegate> delegate) { delegate_ = std::move(delegate); }

    // Connects to the display named by DISPLAY; true when connected (also
    // when already). Windows ordered in afterwards get real windows; the
    // status bar takes its thickness, the main screen and tray click points
    // from the display, and observers of screen changes hear of the screens.
    bool connectToDisplay();
    // Closes the connection; windows fall back to headless.
    void disconnectFromDisplay();
    bool isConnectedToDisplay() const;

    // Connects, follows the desktop's appearance (unless already told whom
    // to follow), delivers the URLs handed in so far and then tells the
    // delegate that launching finished. Runs once; run() calls it.
    void finishLaunching();
    bool isRunning() const { return running_; }
    // Runs the main run loop until stop() or terminate().
    void run();
    // Ends run() after the current event.
    void stop();
    // Tells the delegate and the default centre that the application will
    // terminate, then ends the process through the termination handler
    // (std::exit(0) unless replaced).
    void terminate();
    static void setTerminationHandler(std::function<void()> handler);

    // URLs the desktop asks the application to open. Before launching has
    // finished they wait and the delegate gets them in one call just before
    // it hears that launching finished; afterwards at once.
    void openURLs(const std::vector<NSURLPtr>& urls);
    // Becomes the instance that receives the URLs for `bundleIdentifier` on
    // `connection` (null: none but `launchURLs`), or hands `launchURLs` to the
    // instance already running, which comes forward as on a reopen when
    // there are none: then the outcome is `forwarded` and this one should
    // end. A `newInstance` runs beside it and receives once it has gone.
    // URLs received reach openURLs once each, from the main queue; later
    // starts without URLs reach reopen(). A second call replaces the first.
    URLForwarding::Outcome startURLForwarding(std::shared_ptr<DBusConnection> connection,
                                              const std::string& bundleIdentifier, std::vector<NSURLPtr> launchURLs,
                                              bool newInstance = false);
    // The application was started again: it comes forward and asks its
    // delegate (applicationShouldHandleReopen).
    void reopen();

    NSApplicationActivationPolicy activationPolicy() const { return policy_; }
    bool setActivationPolicy(NSApplicationActivationPolicy policy);
    bool isActive() const { return active_; }
    // Brings the application forward: its key window (else its front
    // window that can take the keyboard) gets the keyboard.
    void activateIgnoringOtherApps(bool flag);
    // The window system reports whether one of our windows holds the focus.
    void setActiveFromWindowSystem(bool active);

    // Hands an event to its window (events without a window are dropped).
    void sendEvent(const std::shared_ptr<NSEvent>& event);
    std::shared_ptr<NSWindow> keyWindow() const;
    std::shared_ptr<NSWindow> mainWindow() const;
    std::vector<std::shared_ptr<NSWindow>> windows() const { return NSWindow::allWindows(); }
    // The menu of the menu bar; none until a program sets one.
    const std::shared_ptr<NSMenu>& mainMenu() const { return mainMenu_; }
    void setMainMenu(std::shared_ptr<NSMenu> menu);

    // The appearance windows without their own resolve against: the
    // desktop's, as the desktop integration reports it (Aqua until then).
    std::shared_ptr<NSAppearance> effectiveAppearance() const;
    std::shared_ptr<NSAppearance> appearance() const { return appearance_; }
    // An appearance the application forces; null follows the desktop.
    void setAppearance(std::shared_ptr<NSAppearance> appearance);
    // The desktop's appearance changed (called by the desktop integration).
    void setSystemAppearance(std::shared_ptr<NSAppearance> appearance);
    // Takes `desktop`'s appearance as the system appearance and follows its
    // changes: windows' views and effective-appearance observers hear of
    // them, and AppleInterfaceThemeChangedNotification goes to this
    // process's distributed observers, as after a theme switch. Null stops
    // following.
    void followDesktopAppearance(std::shared_ptr<DesktopAppearance> desktop);
    // The desktop integration followed; null before finishLaunching and
    // when following stopped.
    const std::shared_ptr<DesktopAppearance>& desktopAppearance() const { return desktop_; }

    // --- modal sessions: the window runs in the modal panel mode, other
    // windows get no input until stopModal/abortModal.
    NSModalResponse runModalForWindow(const std::shared_ptr<NSWindow>& window);
    void stopModal() { stopModalWithCode(NSModalResponseStop); }
    void stopModalWithCode(NSModalResponse code);
    void abortModal() { stopModalWithCode(NSModalResponseAbort); }
    std::shared_ptr<NSWindow> modalWindow() const;
    // Whether input for `window` may be dispatched now (a modal session
    // lets through only its window and that window's children).
    bool acceptsInputForWindow(const NSWindow* window) const;

    NSApplication();
    ~NSApplication() override;

private:
    void appearanceMayHaveChanged(const std::shared_ptr<NSAppearance>& before);

    std::weak_ptr<NSApplicationDelegate> delegate_;
    bool launching_ = false;  // finishLaunching has begun
    bool launched_ = false;   // URLs go to the delegate at once
    bool running_ = false;
    bool stopRequested_ = false;
    std::vector<NSURLPtr> pendingURLs_;
    NSApplicationActivationPolicy policy_ = NSApplicationActivationPolicy::regular;
    bool active_ = false;
    std::shared_ptr<NSMenu> mainMenu_;
    std::shared_ptr<NSAppearance> appearance_;
    std::shared_ptr<NSAppearance> systemAppearance_;
    std::shared_ptr<DesktopAppearance> desktop_;
    int desktopToken_ = 0;
    std::unique_ptr<URLForwarding> urlForwarding_;
    struct ModalSession {
        std::weak_ptr<NSWindow> window;
        bool stopped = false;
        NSModalResponse response = NSModalResponseContinue;
    };
    std::vector<std::shared_ptr<ModalSession>> modal_;
};

// The application object (NSApplication::shared()).
std::shared_ptr<NSApplication> NSApp();

// Makes the shared application and takes the URLs on the command line
// (arguments with a scheme): when another instance of this program (same
// bundle identifier) runs on the session bus they go to it, or, without
// URLs, it is brought forward, and the process ends with status 0 (unless
// launched as a new instance: kNewInstanceEnvironmentVariable). Otherwise this instance receives URLs from later
// starts, connects to the display, hands the URLs to the delegate after
// launch and runs until terminated. The delegate is set on the shared
// application beforehand.
int NSApplicationMain(int argc, char** argv);
