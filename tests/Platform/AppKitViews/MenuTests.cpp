/*
 * Takes one menu through adding, finding, performing and removing items. The shared action writes
 * the item's tag into the target, so the list of tags shows which actions really ran.
 */
#include <gtest/gtest.h>

#include "AppKit/NSMenu.h"

namespace {

struct MenuTarget : NSObject {
    std::vector<long> tags;
};

TEST(NSMenu, ItemsKeepOrderTagsAndSeparatorsAndSendTheirActions) {
    auto menu = NSMenu::create();
    auto target = std::make_shared<MenuTarget>();
    NSMenuItemAction record = [](NSObject& t, const std::shared_ptr<NSMenuItem>& item) {
        // The cast relies on every item with this action having a MenuTarget as its target.
        static_cast<MenuTarget&>(t).tags.push_back(item->tag());
    };
    auto open = menu->addItemWithTitle("Open Main Window", record, "o");
    open->setTag(1);
    open->setTarget(target);
    menu->addItem(NSMenuItem::separatorItem());
    auto quit = menu->addItemWithTitle("Quit", record, "q");
    quit->setTag(2);
    quit->setTarget(target);
    EXPECT_FALSE(menu->addItem(quit)) << "an item lives in one menu";
    EXPECT_EQ(menu->numberOfItems(), 3);
    EXPECT_TRUE(menu->itemAtIndex(1)->isSeparatorItem());
    EXPECT_EQ(menu->itemWithTag(2), quit);
    EXPECT_EQ(menu->itemWithTitle("Open Main Window"), open);
    EXPECT_EQ(quit->keyEquivalentModifierMask(), NSEventModifierFlagCommand);
    EXPECT_EQ(quit->menu(), menu);

    EXPECT_TRUE(menu->performActionForItemAtIndex(2));
    EXPECT_FALSE(menu->performActionForItemAtIndex(1));
    open->setEnabled(false);
    EXPECT_FALSE(menu->performActionForItemAtIndex(0));
    // Only Quit left a tag: the separator and the disabled item were refused without running an
    // action.
    EXPECT_EQ(target->tags, std::vector<long>{2});

    // The action captures nothing, so once the local pointer is reset only the items could still
    // keep the target alive.
    std::weak_ptr<MenuTarget> weak = target;
    target.reset();
    EXPECT_TRUE(weak.expired()) << "items do not keep their target";
    EXPECT_FALSE(menu->performActionForItemAtIndex(2));
    menu->removeItem(quit);
    EXPECT_EQ(quit->menu(), nullptr);
    EXPECT_EQ(menu->indexOfItem(quit), -1);
}

}  // namespace
