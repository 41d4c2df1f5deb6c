#pragma once
// Shows views' tool tips. When the pointer comes to rest on a view that has
// one (the view under the pointer or its nearest ancestor with a tip), the
// tip appears after a delay in a small window below the pointer; moving off
// the view, a press of any button, a key or the view's window going away
// hides it. After a press or key the tip stays away until the pointer moves
// to another view. One tip shows at a time. Windows report their pointer
// and key events here; the delay runs on the replaceable clock. Main thread
// only.

#include <memory>
#include <string>

#include "CoreGraphics/CGGeometry.h"

class NSEvent;
class NSTimer;
class NSToolTipWindow;
class NSView;
class NSWindow;

class NSToolTipManager {
public:
    static NSToolTipManager& shared();

    // How long the pointer rests on a view before its tip shows.
    static constexpr double kInitialDelay = 1.0;
    // How far below the pointer the tip's top edge sits, clear of the cursor.
    static constexpr CGFloat kPointerClearance = 20;

    // An event that `window` is about to dispatch.
    void windowWillDispatch(NSWindow& window, const NSEvent& event);
    // `window` leaves the screen: a tip of one of its views goes.
    void windowDidOrderOut(const NSWindow& window);
    // `view`'s tip text changed: a shown tip follows it.
    void toolTipDidChange(NSView& view);

    // The window showing the tip; null while none shows.
    std::shared_ptr<NSToolTipWindow> visibleToolTipWindow() const;
    // The view whose tip shows or waits to show.
    std::shared_ptr<NSView> toolTipView() const { return view_.lock(); }

    // Hides the tip and forgets the view (as moving away does).
    void reset();

private:
    NSToolTipManager() = default;
    void pointerAt(NSWindow& window, CGPoint locationInWindow);
    void dismiss();
    void hide();
    void startTimer();
    void show();

    std::weak_ptr<NSView> view_;
    std::weak_ptr<NSWindow> window_;
    CGPoint screenPoint_{};
    // A press or key sent the tip away until the pointer leaves the view.
    bool dismissed_ = false;
    std::shared_ptr<NSTimer> timer_;
    std::shared_ptr<NSToolTipWindow> tip_;
};
