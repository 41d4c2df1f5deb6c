#pragma once
// A window's view side: the content view, the first responder, event
// dispatch into the view tree (mouse to the view hit, drags and releases to
// the view that took the press, keys to the first responder, pointer
// movement to the tracking areas) and the one layout-and-display pass per
// run-loop turn into the window's backing bitmap. It runs without a window
// system: tests and the window-system layer hand it events in window
// coordinates (points, origin bottom-left). Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSModalResponse.h"
#include "AppKit/NSResponder.h"
#include "Foundation/NSNotification.h"
#include "AppKit/NSView.h"
#include "AppKit/NSWindowPeer.h"
#include "CoreGraphics/CGContext.h"

using NSWindowStyleMask = unsigned long;
inline constexpr NSWindowStyleMask NSWindowStyleMaskBorderless = 0;
inline constexpr NSWindowStyleMask NSWindowStyleMaskTitled = 1 << 0;
inline constexpr NSWindowStyleMask NSWindowStyleMaskClosable = 1 << 1;
inline constexpr NSWindowStyleMask NSWindowStyleMaskMiniaturizable = 1 << 2;
inline constexpr NSWindowStyleMask NSWindowStyleMaskResizable = 1 << 3;
inline constexpr NSWindowStyleMask NSWindowStyleMaskFullScreen = 1 << 14;
inline constexpr NSWindowStyleMask NSWindowStyleMaskFullSizeContentView = 1 << 15;
inline constexpr NSWindowStyleMask NSWindowStyleMaskNonactivatingPanel = 1 << 7;

// Windows stack by level first, then by the order they were brought front.
using NSWindowLevel = long;
inline constexpr NSWindowLevel NSNormalWindowLevel = 0;
inline constexpr NSWindowLevel NSFloatingWindowLevel = 3;
inline constexpr NSWindowLevel NSModalPanelWindowLevel = 8;
inline constexpr NSWindowLevel NSMainMenuWindowLevel = 24;
inline constexpr NSWindowLevel NSStatusWindowLevel = 25;
inline constexpr NSWindowLevel NSPopUpMenuWindowLevel = 101;
inline constexpr NSWindowLevel NSScreenSaverWindowLevel = 1000;

inline constexpr NSWindowOrderingMode NSWindowBelow = NSWindowOrderingMode::below;
inline constexpr NSWindowOrderingMode NSWindowAbove = NSWindowOrderingMode::above;

enum class NSWindowButton : unsigned long { closeButton = 0, miniaturizeButton = 1, zoomButton = 2 };
enum class NSWindowTitleVisibility : long { visible = 0, hidden = 1 };
enum class NSTitlebarSeparatorStyle : long { automatic = 0, none = 1, line = 2, shadow = 3 };

using NSWindowCollectionBehavior = unsigned long;
inline constexpr NSWindowCollectionBehavior NSWindowCollectionBehaviorDefault = 0;
inline constexpr NSWindowCollectionBehavior NSWindowCollectionBehaviorCanJoinAllSpaces = 1 << 0;
inline constexpr NSWindowCollectionBehavior NSWindowCollectionBehaviorMoveToActiveSpace = 1 << 1;
inline constexpr NSWindowCollectionBehavior NSWindowCollectionBehaviorTransient = 1 << 3;


class NSColor;
class NSButton;
class NSScreen;

enum class NSBackingStoreType : unsigned long { retained = 0, nonretained = 1, buffered = 2 };

class NSViewController;
class NSWindowController;

inline const NSNotificationName NSWindowWillCloseNotification = "NSWindowWillCloseNotification";
inline const NSNotificationName NSWindowDidResizeNotification = "NSWindowDidResizeNotification";
inline const NSNotificationName NSWindowDidMoveNotification = "NSWindowDidMoveNotification";
inline const NSNotificationName NSWindowDidBecomeKeyNotification = "NSWindowDidBecomeKeyNotification";
inline const NSNotificationName NSWindowDidResignKeyNotification = "NSWindowDidResignKeyNotification";
inline const NSNotificationName NSWindowWillEnterFullScreenNotification = "NSWindowWillEnterFullScreenNotification";
inline const NSNotificationName NSWindowDidEnterFullScreenNotification = "NSWindowDidEnterFullScreenNotification";
inline const NSNotificationName NSWindowWillExitFullScreenNotification = "NSWindowWillExitFullScreenNotification";
inline const NSNotificationName NSWindowDidExitFullScreenNotification = "NSWindowDidExitFullScreenNotification";
inline const NSNotificationName NSWindowDidMiniaturizeNotification = "NSWindowDidMiniaturizeNotification";
inline const NSNotificationName NSWindowDidDeminiaturizeNotification = "NSWindowDidDeminiaturizeNotification";

// What a window tells the object that looks after it.
class NSWindowDelegate {
public:
    virtual ~NSWindowDelegate() = default;
    // Asked before a close the user asked for (the close button, the window
    // manager); false keeps the window open.
    virtual bool windowShouldClose(const std::shared_ptr<NSWindow>&) { return true; }
    virtual void windowWillClose(const std::shared_ptr<NSNotification>&) {}
    virtual void windowDidResize(const std::shared_ptr<NSNotification>&) {}
    virtual void windowDidMove(const std::shared_ptr<NSNotification>&) {}
    virtual void windowDidBecomeKey(const std::shared_ptr<NSNotification>&) {}
    virtual void windowDidResignKey(const std::shared_ptr<NSNotification>&) {}
};

class NSWindow : public NSResponder {
public:
    // A window whose content area is `contentRect` in screen coordinates.
    static std::shared_ptr<NSWindow> create(CGRect contentRect, NSWindowStyleMask style = NSWindowStyleMaskBorderless,
                                            NSBackingStoreType backing = NSBackingStoreType::buffered,
                                            bool defer = true);
    NSWindow(CGRect contentRect, NSWindowStyleMask style);
    ~NSWindow() override;
    std::string className() const override { return "NSWindow"; }

    CGRect frame() const { return frame_; }
    // Moves and sizes the window; the content view follows the size.
    virtual void setFrame(CGRect frame, bool display);
    void setFrameOrigin(CGPoint origin);
    void setContentSize(CGSize size);
    // What the window system reports after the user or the window manager
    // moved or sized the window: taken without telling the peer again.
    void setFrameFromWindowSystem(CGRect frame);
    NSWindowStyleMask styleMask() const { return style_; }
    void setStyleMask(NSWindowStyleMask style);

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    NSWindowLevel level() const { return level_; }
    void setLevel(NSWindowLevel level);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    // What shows where the content view draws nothing; the standard window
    // background unless set.
    std::shared_ptr<NSColor> backgroundColor() const;
    void setBackgroundColor(std::shared_ptr<NSColor> color);
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool on);
    bool isMovable() const { return movable_; }
    void setMovable(bool on) { movable_ = on; }
    // A press on the background (a view that lets presses move the window)
    // drags the window.
    bool isMovableByWindowBackground() const { return movableByWindowBackground_; }
    void setMovableByWindowBackground(bool on) { movableByWindowBackground_ = on; }
    // The smallest size the user can make the window.
    CGSize minSize() const { return minSize_; }
    void setMinSize(CGSize size);
    NSWindowCollectionBehavior collectionBehavior() const { return collectionBehavior_; }
    void setCollectionBehavior(NSWindowCollectionBehavior behavior) { collectionBehavior_ = behavior; }
    bool titlebarAppearsTransparent() const { return titlebarTransparent_; }
    void setTitlebarAppearsTransparent(bool on);
    NSWindowTitleVisibility titleVisibility() const { return titleVisibility_; }
    void setTitleVisibility(NSWindowTitleVisibility visibility);
    NSTitlebarSeparatorStyle titlebarSeparatorStyle() const { return separatorStyle_; }
    void setTitlebarSeparatorStyle(NSTitlebarSeparatorStyle style) { separatorStyle_ = style; }
    // A titled window whose content fills the whole frame draws its own
    // title area (the top `kTitlebarHeight` points) with the close,
    // miniaturize and zoom buttons; other windows have none (null), their
    // title bar being the window manager's.
    static constexpr CGFloat kTitlebarHeight = 28;
    std::shared_ptr<NSButton> standardWindowButton(NSWindowButton button) const;
    // The own title area in window coordinates; null when there is none.
    CGRect titlebarRect() const;
    // The view under a point of the window (title area first); null on
    // nothing.
    std::shared_ptr<NSView> hitTest(CGPoint pointInWindow) const;

    // --- miniaturizing and full screen, done by the window system. A
    // window without one stays as it is when asked to miniaturize; full
    // screen then fills the screen itself.
    void performMiniaturize();
    void miniaturize();
    bool isMiniaturized() const { return miniaturized_; }
    // What the window system reports: iconified or shown again.
    void setMiniaturizedFromWindowSystem(bool on);
    // Enters or leaves full screen (the style's full-screen bit), with the
    // will/did notices.
    void toggleFullScreen();
    // The screen that holds most of the window; null off every screen.
    std::shared_ptr<NSScreen> screen() const;
    // Horizontally centred on its screen (else the main screen) and a little
    // above the middle: a third of the free height above, two thirds below.
    void center();
    // The window system's number for the window; 0 while it has none.
    long windowNumber() const;

    // --- child windows: they move with the parent and order in and out
    // with it, kept just above or below it. The parent holds its children.
    void addChildWindow(const std::shared_ptr<NSWindow>& child, NSWindowOrderingMode place);
    void removeChildWindow(const std::shared_ptr<NSWindow>& child);
    std::vector<std::shared_ptr<NSWindow>> childWindows() const { return children_; }
    std::shared_ptr<NSWindow> parentWindow() const { return parent_.lock(); }
    // Above (+1) or below (-1) the parent.
    NSWindowOrderingMode childPlacement() const { return placement_; }

    // --- sheets: a sheet sits on its window (a child above it, centred at
    // its top edge) and keeps input from the window until it ends; the
    // completion gets the code endSheet was given.
    void beginSheet(const std::shared_ptr<NSWindow>& sheet, std::function<void(NSModalResponse)> completion);
    void endSheet(const std::shared_ptr<NSWindow>& sheet, NSModalResponse code = NSModalResponseStop);
    std::shared_ptr<NSWindow> attachedSheet() const { return sheet_; }

    // Every visible window from the back to the front as the window system
    // stacks them: by level, then by when each was brought front, children
    // next to their parents.
    static std::vector<std::shared_ptr<NSWindow>> windowStack();
    // Every window that exists, oldest first.
    static std::vector<std::shared_ptr<NSWindow>> allWindows();
    CGFloat backingScaleFactor() const { return scale_; }
    void setBackingScaleFactor(CGFloat scale);
    CGPoint convertPointToScreen(CGPoint p) const { return {p.x + frame_.origin.x, p.y + frame_.origin.y}; }
    CGPoint convertPointFromScreen(CGPoint p) const { return {p.x - frame_.origin.x, p.y - frame_.origin.y}; }
    CGRect convertRectToScreen(CGRect r) const { return {convertPointToScreen(r.origin), r.size}; }
    CGRect convertRectFromScreen(CGRect r) const { return {convertPointFromScreen(r.origin), r.size}; }
    // The pointer in this window's coordinates.
    CGPoint mouseLocationOutsideOfEventStream() const { return convertPointFromScreen(NSEvent::mouseLocation()); }

    // --- ordering. Headless, a visible window is one ordered in; the window
    // system shows it.
    bool isVisible() const { return visible_; }
    // The content controller's view appears (viewWillAppear, viewDidAppear).
    void orderFront();
    void orderFrontRegardless() { orderFront(); }
    void makeKeyAndOrderFront();
    void orderOut();
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    // The close the user asks for: the delegate may refuse, then close().
    void performClose();
    // Tells the delegate and the default centre that the window will close,
    // then orders it out. Ownership is the owners' business: a window held
    // by its controller lives as long as the controller.
    void close();
    bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
    void setReleasedWhenClosed(bool on) { releasedWhenClosed_ = on; }
    std::weak_ptr<NSWindowDelegate> delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<NSWindowDelegate> delegate) { delegate_ = std::move(delegate); }
    std::shared_ptr<NSWindowController> windowController() const { return windowController_.lock(); }
    void setWindowController(const std::shared_ptr<NSWindowController>& c) { windowController_ = c; }

    // The window owns its content controller and shows its view, sized to
    // the controller's preferred size (else the view's).
    const std::shared_ptr<NSViewController>& contentViewController() const { return contentViewController_; }
    void setContentViewController(std::shared_ptr<NSViewController> controller);

    const std::shared_ptr<NSView>& contentView() const { return contentView_; }
    // The view fills the content area and answers to the window.
    void setContentView(std::shared_ptr<NSView> view);

    std::shared_ptr<NSResponder> firstResponder() const;
    // Asks the current first responder to resign and `responder` to accept
    // (null makes the window itself first responder); false when either
    // refuses.
    bool makeFirstResponder(const std::shared_ptr<NSResponder>& responder);
    bool isKeyWindow() const { return key_; }
    // Key state as the window system reports it; tells the delegate.
    void setKeyWindow(bool key);
    bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
    void setIgnoresMouseEvents(bool on) { ignoresMouseEvents_ = on; }

    const std::shared_ptr<NSAppearance>& appearance() const { return appearance_; }
    void setAppearance(std::shared_ptr<NSAppearance> appearance);
    std::shared_ptr<NSAppearance> effectiveAppearance() const;

    // Offers `event` to a running tracking loop (an open menu), else runs
    // the local monitors on it and dispatches what they leave.
    void deliverEvent(std::shared_ptr<NSEvent> event);
    // Dispatches `event` into the view tree (no monitors).
    virtual void sendEvent(const std::shared_ptr<NSEvent>& event);

    // --- display
    // Marks a rectangle of window coordinates dirty and asks for a pass.
    void invalidateRect(CGRect rect);
    // Called by views that need layout.
    void scheduleUpdate();
    bool hasPendingUpdate() const { return scheduled_; }
    // Lays out what is marked and redraws what is dirty, now.
    void displayIfNeeded();
    // Redraws everything now.
    void display();
    // Passes run so far (what a test counts to see coalescing).
    std::size_t displayCount() const { return displayCount_; }
    // The window's backing bitmap as last drawn.
    CGImageRef snapshot() const;
    // The bitmap itself (null before the first pass), for the peer to show.
    const std::shared_ptr<CGContext>& backingContext() const { return backing_; }
    // The window system's side; null while headless.
    NSWindowPeer* peer() const { return peer_.get(); }
    // Drops the window system's side (the display is going away); the
    // window carries on headless.
    void detachPeer() { peer_.reset(); }
    // Recomputes which tracking areas hold the pointer after the tree or
    // its geometry changed, as the next movement would.
    void updateTrackingAreasForPointer();

private:
    // The window's shared owner (null while it is being made or
    // destroyed). The first call that finds one attaches the views that
    // were set while there was none: a subclass that sets its content view
    // in its constructor gets a content view in its window like any other.
    std::shared_ptr<NSWindow> owner();
    void attributesChanged();
    void updateTitlebar();
    void moveChildren(CGPoint delta);
    void noteFront();
    void postWindowNotice(const NSNotificationName& name);
    void dispatchMouse(const std::shared_ptr<NSEvent>& e);
    void trackPointer(const std::shared_ptr<NSEvent>& e, bool dragging);
    void ensureBacking();
    friend class NSView;

    CGRect frame_;
    NSWindowStyleMask style_;
    CGFloat scale_ = 1;
    std::shared_ptr<NSView> contentView_;
    std::shared_ptr<NSViewController> contentViewController_;
    std::weak_ptr<NSWindowController> windowController_;
    std::weak_ptr<NSWindowDelegate> delegate_;
    bool visible_ = false;
    bool releasedWhenClosed_ = true;
    std::weak_ptr<NSResponder> firstResponder_;
    std::weak_ptr<NSView> mouseDownView_;
    // The recognisers of the pressed view and its ancestors, for this press.
    std::vector<std::weak_ptr<NSGestureRecognizer>> pressRecognizers_;
    bool key_ = true;
    bool ignoresMouseEvents_ = false;
    std::shared_ptr<NSAppearance> appearance_;
    std::shared_ptr<CGContext> backing_;
    CGRect dirty_ = CGRectNull;
    bool scheduled_ = false;
    // Views set before the window had an owner, to attach once it has one.
    bool viewsAwaitOwner_ = false;
    bool inLayout_ = false;
    std::size_t displayCount_ = 0;
    CGPoint lastPointer_{};
    bool pointerKnown_ = false;

    std::string title_;
    NSWindowLevel level_ = NSNormalWindowLevel;
    bool opaque_ = true;
    std::shared_ptr<NSColor> backgroundColor_;
    bool hasShadow_ = true;
    bool movable_ = true;
    bool movableByWindowBackground_ = false;
    CGSize minSize_{};
    NSWindowCollectionBehavior collectionBehavior_ = NSWindowCollectionBehaviorDefault;
    bool titlebarTransparent_ = false;
    NSWindowTitleVisibility titleVisibility_ = NSWindowTitleVisibility::visible;
    NSTitlebarSeparatorStyle separatorStyle_ = NSTitlebarSeparatorStyle::automatic;
    std::vector<std::shared_ptr<NSWindow>> children_;
    std::weak_ptr<NSWindow> parent_;
    NSWindowOrderingMode placement_ = NSWindowOrderingMode::above;
    // When the window was last brought front (larger is nearer the front).
    unsigned long frontStamp_ = 0;
    std::unique_ptr<NSWindowPeer> peer_;
    std::shared_ptr<NSWindow> sheet_;
    // The own title area and its buttons (close, miniaturize, zoom).
    std::shared_ptr<NSView> titlebarView_;
    std::shared_ptr<NSButton> titleButtons_[3];
    bool miniaturized_ = false;
    CGRect frameBeforeFullScreen_{};
    std::function<void(NSModalResponse)> sheetCompletion_;
};
