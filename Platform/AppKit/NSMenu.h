#pragma once
// Menus as a model: ordered items with titles, key equivalents and their
// modifier masks, tags, states, separators, submenus and actions. Showing a
// menu on screen belongs to the window system, which installs the pop-up
// handler; headless, tests install one that chooses an item.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSEvent.h"
#include "CoreGraphics/CGGeometry.h"
#include "Foundation/NSObject.h"

class NSMenu;
class NSMenuItem;
class NSView;

// A request to show a menu at a point of a view, the positioning item (if
// any) under the point.
struct NSMenuPopUpRequest {
    std::shared_ptr<NSMenu> menu;
    std::shared_ptr<NSMenuItem> positioningItem;
    CGPoint location{};
    std::shared_ptr<NSView> view;
    // `location` in screen coordinates, when the view is in a window.
    std::optional<CGPoint> screenLocation;
};
// Shows the menu until the user chooses or dismisses, runs the chosen
// item's action, and answers whether an item was chosen.
using NSMenuPopUpHandler = std::function<bool(const NSMenuPopUpRequest&)>;

// What an item calls on its target, with itself as sender.
using NSMenuItemAction = std::function<void(NSObject& target, const std::shared_ptr<NSMenuItem>& sender)>;

class NSMenuItem : public NSObject {
public:
    static std::shared_ptr<NSMenuItem> create(std::string title, NSMenuItemAction action, std::string keyEquivalent);
    static std::shared_ptr<NSMenuItem> separatorItem();
    std::string className() const override { return "NSMenuItem"; }

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    bool isSeparatorItem() const { return separator_; }
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string k) { keyEquivalent_ = std::move(k); }
    // Command by default, as on the platform.
    NSEventModifierFlags keyEquivalentModifierMask() const { return modifierMask_; }
    void setKeyEquivalentModifierMask(NSEventModifierFlags m) { modifierMask_ = m; }
    long tag() const { return tag_; }
    void setTag(long t) { tag_ = t; }
    long state() const { return state_; }
    void setState(long s) { state_ = s; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    bool isHidden() const { return hidden_; }
    void setHidden(bool on) { hidden_ = on; }
    std::shared_ptr<NSObject> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<NSObject>& t) { target_ = t; }
    const NSMenuItemAction& action() const { return action_; }
    void setAction(NSMenuItemAction a) { action_ = std::move(a); }
    const std::shared_ptr<NSObject>& representedObject() const { return represented_; }
    void setRepresentedObject(std::shared_ptr<NSObject> o) { represented_ = std::move(o); }
    const std::shared_ptr<NSMenu>& submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<NSMenu> menu);
    bool hasSubmenu() const { return static_cast<bool>(submenu_); }
    std::shared_ptr<NSMenu> menu() const { return menu_.lock(); }

private:
    friend class NSMenu;
    std::string title_;
    bool separator_ = false;
    std::string keyEquivalent_;
    NSEventModifierFlags modifierMask_ = NSEventModifierFlagCommand;
    long tag_ = 0;
    long state_ = 0;
    bool enabled_ = true;
    bool hidden_ = false;
    std::weak_ptr<NSObject> target_;
    NSMenuItemAction action_;
    std::shared_ptr<NSObject> represented_;
    std::shared_ptr<NSMenu> submenu_;
    std::weak_ptr<NSMenu> menu_;
};

class NSMenu : public NSObject {
public:
    static std::shared_ptr<NSMenu> create(std::string title = "");
    std::string className() const override { return "NSMenu"; }

    const std::string& title() const { return title_; }
    void setTitle(std::string t) { title_ = std::move(t); }
    const std::vector<std::shared_ptr<NSMenuItem>>& itemArray() const { return items_; }
    long numberOfItems() const { return static_cast<long>(items_.size()); }
    // An item already in a menu is not added a second time (false).
    bool addItem(const std::shared_ptr<NSMenuItem>& item);
    bool insertItem(const std::shared_ptr<NSMenuItem>& item, long index);
    std::shared_ptr<NSMenuItem> addItemWithTitle(std::string title, NSMenuItemAction action, std::string key);
    void removeItem(const std::shared_ptr<NSMenuItem>& item);
    void removeAllItems();
    std::shared_ptr<NSMenuItem> itemAtIndex(long index) const;
    std::shared_ptr<NSMenuItem> itemWithTag(long tag) const;
    std::shared_ptr<NSMenuItem> itemWithTitle(const std::string& title) const;
    long indexOfItem(const std::shared_ptr<NSMenuItem>& item) const;
    // Calls the item's action on its target as a click would; false for a
    // disabled, separator or unknown item, or one without action or target.
    bool performActionForItemAtIndex(long index);

    // Shows the menu as a pop-up with its top-left corner (or the top-left
    // corner of `item` when given) at `location` in `view` (in screen
    // coordinates without a view), tracks it until the user chooses or
    // dismisses it, then performs the chosen item's action. An installed
    // pop-up handler takes the place of the on-screen menu. True when an
    // item was chosen; false at once without a window system.
    bool popUpMenuPositioningItem(const std::shared_ptr<NSMenuItem>& item, CGPoint location,
                                  const std::shared_ptr<NSView>& view);
    // Installs the handler (null removes it) and returns the previous one.
    static NSMenuPopUpHandler setPopUpHandler(NSMenuPopUpHandler handler);
    // A handler that chooses the item at `index` at once, as a user would.
    static NSMenuPopUpHandler choosingItemAtIndex(long index);

    // The height of the menu bar that shows this menu: the desktop's top
    // bar for the application's main menu, 0 for any other menu.
    CGFloat menuBarHeight() const;
    // Set by the application when the menu becomes or stops being its main
    // menu.
    void setIsMainMenu(bool on) { isMainMenu_ = on; }

private:
    std::string title_;
    std::vector<std::shared_ptr<NSMenuItem>> items_;
    bool isMainMenu_ = false;
};
