#pragma once
// A window's view side: the content view, the first responder, event
// dispatch into the view tree (mouse to the view hit, drags and releases to
// the view that took the press, keys to the first responder, pointer
// movement to the tracking areas) and the one layout-and-display pass per
// run-loop turn into the window's backing bitmap. It runs without a window
// system: tests and the window-system layer hand it events in window
// coordinates (points, origin bottom-left). Main thread only.

#include <memory>
#include <vector>

#include "AppKit/NSResponder.h"
#include "Foundation/NSNotification.h"
#include "AppKit/NSView.h"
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

enum class NSBackingStoreType : unsigned long { retained = 0, nonretained = 1, buffered = 2 };

class NSViewController;
class NSWindowController;

inline const NSNotificationName NSWindowWillCloseNotification = "NSWindowWillCloseNotification";

// What a window tells the object that looks after it.
class NSWindowDelegate {
public:
    virtual ~NSWindowDelegate() = default;
    virtual void windowWillClose(const std::shared_ptr<NSNotification>&) {}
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
    NSWindowStyleMask styleMask() const { return style_; }
    void setStyleMask(NSWindowStyleMask style) { style_ = style; }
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
    void makeKeyAndOrderFront();
    void orderOut();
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
    void setKeyWindow(bool key) { key_ = key; }
    bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
    void setIgnoresMouseEvents(bool on) { ignoresMouseEvents_ = on; }

    const std::shared_ptr<NSAppearance>& appearance() const { return appearance_; }
    void setAppearance(std::shared_ptr<NSAppearance> appearance);
    std::shared_ptr<NSAppearance> effectiveAppearance() const;

    // Runs the local monitors on `event`, then dispatches what they leave.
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
    // Recomputes which tracking areas hold the pointer after the tree or
    // its geometry changed, as the next movement would.
    void updateTrackingAreasForPointer();

private:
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
    bool inLayout_ = false;
    std::size_t displayCount_ = 0;
    CGPoint lastPointer_{};
    bool pointerKnown_ = false;
};
