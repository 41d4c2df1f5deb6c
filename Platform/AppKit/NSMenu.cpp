/*
 * Keeps menus as ordered lists of items and runs the action of a chosen one. An item's weak link
 * to its menu has to change together with the menu's list, which the insert and remove functions
 * see to. Popping up goes to an installed handler if there is one; otherwise an NSMenuWindow
 * tracks the choice and the item is performed by index. The handler is a single value shared by
 * all menus.
 */
#include "AppKit/NSMenu.h"

#include "AppKit/NSMenuWindow.h"
#include "AppKit/NSScreen.h"
#include "AppKit/NSView.h"
#include "AppKit/NSWindow.h"

#include <algorithm>

namespace {

NSMenuPopUpHandler& popUpHandler() {
    // Made on first use, so a handler can be installed even while other static objects are still
    // being set up.
    static NSMenuPopUpHandler handler;
    return handler;
}

}  // namespace

std::shared_ptr<NSMenuItem> NSMenuItem::create(std::string title, NSMenuItemAction action, std::string keyEquivalent) {
    auto item = std::make_shared<NSMenuItem>();
    item->title_ = std::move(title);
    item->action_ = std::move(action);
    item->keyEquivalent_ = std::move(keyEquivalent);
    return item;
}

std::shared_ptr<NSMenuItem> NSMenuItem::separatorItem() {
    auto item = std::make_shared<NSMenuItem>();
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

void NSMenuItem::setSubmenu(std::shared_ptr<NSMenu> menu) { submenu_ = std::move(menu); }

std::shared_ptr<NSMenu> NSMenu::create(std::string title) {
    auto menu = std::make_shared<NSMenu>();
    menu->title_ = std::move(title);
    return menu;
}

bool NSMenu::addItem(const std::shared_ptr<NSMenuItem>& item) { return insertItem(item, numberOfItems()); }

bool NSMenu::insertItem(const std::shared_ptr<NSMenuItem>& item, long index) {
    // An index equal to the count appends. An item already in a living menu, this one included, is
    // refused and must be removed first; if its former menu is gone, the weak link is empty and
    // the item may be added.
    if (!item || item->menu_.lock() || index < 0 || index > numberOfItems()) return false;
    items_.insert(items_.begin() + index, item);
    item->menu_ = self<NSMenu>();
    return true;
}

std::shared_ptr<NSMenuItem> NSMenu::addItemWithTitle(std::string title, NSMenuItemAction action, std::string key) {
    auto item = NSMenuItem::create(std::move(title), std::move(action), std::move(key));
    // Cannot be refused: the item is new and belongs to no menu.
    addItem(item);
    return item;
}

void NSMenu::removeItem(const std::shared_ptr<NSMenuItem>& item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    // An item that is not in this menu is left untouched, so its link to another menu survives.
    if (it == items_.end()) return;
    (*it)->menu_.reset();
    items_.erase(it);
}

void NSMenu::removeAllItems() {
    // Items may outlive the list in other hands; with the link cleared they can be added to a menu
    // again.
    for (auto& item : items_) item->menu_.reset();
    items_.clear();
}

std::shared_ptr<NSMenuItem> NSMenu::itemAtIndex(long index) const {
    return index >= 0 && index < numberOfItems() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

std::shared_ptr<NSMenuItem> NSMenu::itemWithTag(long tag) const {
    for (auto& item : items_)
        if (item->tag() == tag) return item;
    return nullptr;
}

std::shared_ptr<NSMenuItem> NSMenu::itemWithTitle(const std::string& title) const {
    for (auto& item : items_)
        if (item->title() == title) return item;
    return nullptr;
}

long NSMenu::indexOfItem(const std::shared_ptr<NSMenuItem>& item) const {
    auto it = std::find(items_.begin(), items_.end(), item);
    return it == items_.end() ? -1 : static_cast<long>(it - items_.begin());
}

// True means an action was called. `item` and `target` are held here while it runs, so the action
// may remove its own item from the menu.
bool NSMenu::performActionForItemAtIndex(long index) {
    auto item = itemAtIndex(index);
    if (!item || item->isSeparatorItem() || !item->isEnabled() || !item->action()) return false;
    auto target = item->target();
    if (!target) return false;
    item->action()(*target, item);
    return true;
}

bool NSMenu::popUpMenuPositioningItem(const std::shared_ptr<NSMenuItem>& item, CGPoint location,
                                      const std::shared_ptr<NSView>& view) {
    // Copied: the handler may replace itself while the menu is up.
    NSMenuPopUpHandler handler = popUpHandler();
    NSMenuPopUpRequest request{self<NSMenu>(), item, location, view, std::nullopt};
    // With a view, `location` is in the view's coordinates and goes through the window's to the
    // screen's; a view without a window ends the call even if a handler is installed. Without a
    // view, `location` is used as a screen point.
    if (view) {
        auto window = view->window();
        if (!window) return false;
        request.screenLocation = window->convertPointToScreen(view->convertPointToView(location, nullptr));
    }
    if (handler) return handler(request);
    auto menuWindow = NSMenuWindow::make(request.menu, item, request.screenLocation.value_or(location));
    auto chosen = menuWindow->track();
    if (!chosen) return false;
    // Returns true once an item was chosen, whether or not it had an action to run; a menu closed
    // without a choice gives false.
    performActionForItemAtIndex(*chosen);
    return true;
}

// The swap leaves the former handler in the parameter, so the caller can put it back later. An
// empty handler brings the menu window back.
NSMenuPopUpHandler NSMenu::setPopUpHandler(NSMenuPopUpHandler handler) {
    std::swap(popUpHandler(), handler);
    return handler;
}

// A handler that shows nothing and chooses at once; its result is false when that item cannot act.
NSMenuPopUpHandler NSMenu::choosingItemAtIndex(long index) {
    return [index](const NSMenuPopUpRequest& request) {
        return request.menu && request.menu->performActionForItemAtIndex(index);
    };
}

CGFloat NSMenu::menuBarHeight() const { return isMainMenu_ ? NSScreen::menuBarThickness() : 0; }
