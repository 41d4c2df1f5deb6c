// The status item as start-up sets it up: square, the template image
// "menu_logo" of the program's bundle, and a click that toggles the panel.

#include <gtest/gtest.h>

#include "AppKit/NSImage.h"
#include "Foundation/NSBundle.h"
#include "Sources/ZrKitRunner/RunnerTestSupport.h"
#include "menu/controller/StatusManager.h"

namespace {

class StatusItemSetUp : public ::testing::Test {
protected:
    void SetUp() override { NSBundle::setMainBundlePath(zrtest::binaryDir() + "/bin/Velmora Menu.app"); }
    void TearDown() override { NSBundle::setMainBundlePath(std::nullopt); }
    // No tray to talk to: the item shows through its stand-in.
    zrtest::ScopedEnv bus_{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-test-bus"};
};

class CountingStatusManager final : public StatusManager {
public:
    void showMenuVc(const std::shared_ptr<NSObject>& sender) override {
        senders.push_back(sender);
        StatusManager::showMenuVc(sender);
    }
    std::vector<std::shared_ptr<NSObject>> senders;
};

TEST_F(StatusItemSetUp, ASquareItemWithTheTemplateLogoWhoseClickReachesTheManager) {
    auto manager = std::make_shared<CountingStatusManager>();
    EXPECT_FALSE(manager->statusItem());
    manager->setupStatusItem();
    const auto& item = manager->statusItem();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->length(), NSSquareStatusItemLength);
    EXPECT_TRUE(item->isVisible());
    const auto& button = item->button();
    ASSERT_TRUE(button);
    ASSERT_TRUE(button->image());
    EXPECT_TRUE(button->image()->isTemplate());
    EXPECT_GT(button->image()->size().width, 0);
    EXPECT_EQ(button->image()->size().width, button->image()->size().height);
    EXPECT_EQ(button->imageScaling(), NSImageScaling::proportionallyDown);
    EXPECT_EQ(button->target(), manager);

    // A click opens the panel under the item; a second one closes it.
    item->performClickAtScreenPoint({1000, 790});
    ASSERT_EQ(manager->senders.size(), 1u);
    EXPECT_EQ(manager->senders[0], button);
    ASSERT_TRUE(manager->panel());
    EXPECT_TRUE(manager->panel()->isVisible());
    item->performClickAtScreenPoint({1000, 790});
    EXPECT_EQ(manager->senders.size(), 2u);
    EXPECT_FALSE(manager->panel());
}

TEST_F(StatusItemSetUp, TheLogoIsInTheProgramsBundle) {
    auto image = NSImage::imageNamed("menu_logo");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 18);
}

}  // namespace
