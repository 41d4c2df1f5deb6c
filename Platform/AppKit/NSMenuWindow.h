#pragma once
// A menu shown on the screen: a pop-up-level panel whose view draws the
// items, follows the pointer and the arrow keys, and ends the menu on a
// choice (a release on an enabled item, Return or Space), on Escape, or on a
// press anywhere outside it (this application's windows through the event
// tracking, other applications' through the global monitors). While it is
// up, the events it handles reach no local monitor. Without a window
// system there is nothing to show, and the menu ends at once. Main thread
// only.

#include <memory>
#include <optional>
#include <vector>

#include "AppKit/NSMenu.h"
#include "AppKit/NSPanel.h"

class NSMenuView;

class NSMenuWindow : public NSPanel {
public:
    // Shows `menu` with its top-left corner (or, when given, the item's
    // top-left corner) at `location`, a screen point, kept on the screen.
    NSMenuWindow(std::shared_ptr<NSMenu> menu, CGRect frame);
    static std::shared_ptr<NSMenuWindow> make(const std::shared_ptr<NSMenu>& menu,
                                              const std::shared_ptr<NSMenuItem>& positioningItem, CGPoint location);
    std::string className() const override { return "NSMenuWindow"; }
    bool canBecomeKeyWindow() const override { return true; }

    // Runs the menu in the event-tracking mode until it ends; the index of
    // the chosen item, none when dismissed.
    std::optional<long> track();
    // Ends tracking (the view calls these).
    void choose(long index);
    void dismiss();

    const std::shared_ptr<NSMenuView>& menuView() const { return view_; }

    // Item geometry, top-down from the window's top edge, in points.
    static constexpr CGFloat kItemHeight = 22;
    static constexpr CGFloat kSeparatorHeight = 11;
    static constexpr CGFloat kVerticalPadding = 5;
    static constexpr CGFloat kMinimumWidth = 120;

private:
    std::shared_ptr<NSMenu> menu_;
    std::shared_ptr<NSMenuView> view_;
    bool done_ = false;
    std::optional<long> chosen_;
};

// The view that draws and tracks the items.
class NSMenuView : public NSView {
public:
    NSMenuView(CGRect frame, std::shared_ptr<NSMenu> menu);
    std::string className() const override { return "NSMenuView"; }
    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() override { return true; }

    // The rectangle of each item (hidden items get none), top-down.
    std::vector<std::optional<CGRect>> itemRects() const;
    std::optional<long> highlightedIndex() const { return highlighted_; }
    void setHighlightedIndex(std::optional<long> index);
    // The width the titles need.
    static CGFloat widthForMenu(const NSMenu& menu);
    static CGFloat heightForMenu(const NSMenu& menu);

    void drawRect(CGRect dirty) override;
    void mouseMoved(const std::shared_ptr<NSEvent>& e) override;
    void mouseDragged(const std::shared_ptr<NSEvent>& e) override { mouseMoved(e); }
    void mouseDown(const std::shared_ptr<NSEvent>& e) override { mouseMoved(e); }
    void mouseUp(const std::shared_ptr<NSEvent>& e) override;
    void mouseExited(const std::shared_ptr<NSEvent>&) override { setHighlightedIndex(std::nullopt); }
    void keyDown(const std::shared_ptr<NSEvent>& e) override;

private:
    bool selectable(long index) const;
    std::optional<long> indexAt(CGPoint pointInSelf) const;
    void step(int direction);

    std::shared_ptr<NSMenu> menu_;
    std::optional<long> highlighted_;
};
