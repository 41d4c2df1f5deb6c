/*
 * Drives a permission guide window directly, without the manager's monitoring timer, and checks
 * its geometry, rows, button actions and drawn pixels. The fixture makes a new controller for each
 * test; tests that need rows pass models through fill() and read the view tree back. Clicks that
 * leave the application end in fake programs that append their arguments to record files, which
 * the tests then wait on. Those files, the home folder, the application's appearance and the
 * shared manager outlive a test, so TearDown restores them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "AppKit/NSApplication.h"
#include "PermissionTestSupport.h"
#include "Support/Drawing/ImageTesting.h"
#include "ZrPermissionManager/ZrPermissionItem.h"
#include "ZrPermissionManager/ZrPermissionViewController.h"

namespace {

using zrtest::permissionSession;
using Type = ZrPermissionAuthType;

class PermissionGuide : public ::testing::Test {
protected:
    void TearDown() override {
        // Tests grant full disk access by writing a probe file below this folder; one left behind
        // would make the next test start with that permission granted.
        std::filesystem::remove_all(permissionSession().home + "/Library");
        // The fake programs append to their records, so old lines would count in the next test's
        // expectations. Removing a record that was never written is no error.
        std::filesystem::remove(permissionSession().settingsRecord);
        std::filesystem::remove(permissionSession().openRecord);
        NSApp()->setAppearance(nullptr);
        controller->window()->close();
        // Also clears the tutorial link, which decides whether a newly made guide shows its
        // tutorial button.
        zrtest::resetPermissionManager();
    }
    // A guide filled as the manager fills it.
    void fill(ZrPermissionModels models) {
        vc->setAuthTypes(std::move(models));
        vc->reloadItems();
        controller->window()->displayIfNeeded();
    }
    // Keeps the panel's subview order, which the tests rely on to match rows with models by index.
    // The list is a snapshot: take it again after a refill, since refilling replaces the rows.
    std::vector<std::shared_ptr<ZrPermissionItem>> rows() const {
        std::vector<std::shared_ptr<ZrPermissionItem>> all;
        for (const auto& v : vc->box()->contentView()->subviews())
            if (auto item = std::dynamic_pointer_cast<ZrPermissionItem>(v)) all.push_back(item);
        return all;
    }
    // A press and release in the middle of `view`, through the window.
    void click(const std::shared_ptr<NSView>& view) {
        CGRect b = view->bounds();
        // A null view converts to window coordinates, which is what a mouse event's location is
        // given in.
        CGPoint p = view->convertPointToView({CGRectGetMidX(b), CGRectGetMidY(b)}, nullptr);
        auto window = controller->window();
        window->sendEvent(NSEvent::mouseEvent(NSEventType::leftMouseDown, p, 0, 0, window));
        window->sendEvent(NSEvent::mouseEvent(NSEventType::leftMouseUp, p, 0, 0, window));
    }

    std::shared_ptr<ZrPermissionWindowController> controller = ZrPermissionWindowController::create();
    // Must stay declared after `controller`, because members are initialised in declaration order
    // and this one reads it. A test that replaces the controller has to replace this too, or
    // fill() would load one guide and display another.
    std::shared_ptr<ZrPermissionViewController> vc = controller->permissionVc();
};

TEST_F(PermissionGuide, AFloatingTitledWindowCentredWithTheGuidesSize) {
    auto window = controller->window();
    EXPECT_EQ(window->styleMask(), 32775u);
    EXPECT_EQ(window->level(), 3);
    EXPECT_FALSE(window->isOpaque());
    EXPECT_TRUE(window->isMovableByWindowBackground());
    EXPECT_TRUE(window->titlebarAppearsTransparent());
    EXPECT_EQ(window->title(), "Perm Tester Permissions");
    EXPECT_EQ(window->contentViewController(), vc);
    EXPECT_EQ(window->delegate().lock(), std::static_pointer_cast<NSWindowDelegate>(controller));
    EXPECT_EQ(window->frame().size, (CGSize{600, 300}));
    EXPECT_TRUE(vc->view()->isFlipped());
    EXPECT_EQ(vc->titleLabel()->stringValue(),
              "Perm Tester needs the following permissions to work properly. Please grant each of them.");
    EXPECT_EQ(vc->openBtn()->toolTip(), "Show in File Manager");
    EXPECT_TRUE(vc->openBtn()->image()->isTemplate());
    EXPECT_EQ(vc->quitBtn()->title(), "Quit");
    EXPECT_EQ(vc->skipBtn()->title(), "Skip");
    EXPECT_EQ(vc->lookBtn()->title(), "Watch the Tutorial");
    // Subviews in their order.
    const auto& subs = vc->view()->subviews();
    // Stops the test here on a wrong count, before the indexing below could run past the end.
    ASSERT_EQ(subs.size(), 7u);
    EXPECT_EQ(subs[0], vc->effectView());
    EXPECT_EQ(subs[3], vc->box());
    EXPECT_EQ(subs[6], vc->skipBtn());
    EXPECT_EQ(vc->effectView()->blendingMode(), NSVisualEffectBlendingMode::behindWindow);
}

// Each row adds 75 to both heights: 50 for the row and 25 for a gap. Three rows give a panel of 25
// + 3 * 75 = 250 and a window of 205 + 3 * 75 = 430, so the window is 180 taller than its panel
// throughout.
TEST_F(PermissionGuide, WindowAndPanelHeightsFollowTheRowCountAtAFixedBottom) {
    struct Case {
        std::size_t rows;
        CGFloat window, box;
    };
    // All cases run on the same window, so it first shrinks from its initial 300 to 205 and then
    // grows; the bottom edge is read again before each refill.
    for (const Case& c : {Case{0, 205, 25}, Case{1, 280, 100}, Case{3, 430, 250}}) {
        const CGFloat bottom = controller->window()->frame().origin.y;
        ZrPermissionModels models;
        for (std::size_t i = 0; i < c.rows; ++i) models.push_back(ZrPermissionModel::create(Type::fullDiskAccess, ""));
        fill(models);
        EXPECT_EQ(controller->window()->frame().size.height, c.window) << c.rows;
        EXPECT_EQ(controller->window()->frame().size.width, 600);
        EXPECT_EQ(controller->window()->frame().origin.y, bottom);
        EXPECT_EQ(vc->box()->frame().size.height, c.box) << c.rows;
        EXPECT_EQ(vc->box()->frame().origin.x, 40);
        EXPECT_EQ(vc->box()->frame().size.width, 520);
        EXPECT_EQ(vc->box()->frame().origin.y, CGRectGetMaxY(vc->titleLabel()->frame()) + 20);
        EXPECT_EQ(rows().size(), c.rows);
    }
}

TEST_F(PermissionGuide, TheFirstModelsRowIsAtTheTop) {
    auto a = ZrPermissionModel::create(Type::accessibility, ""), b = ZrPermissionModel::create(Type::fullDiskAccess, ""),
         c = ZrPermissionModel::create(Type::screenCapture, "");
    fill({a, b, c});
    auto all = rows();
    ASSERT_EQ(all.size(), 3u);
    // Inside the panel y grows upwards, so the first model has the largest value: 25 + 75 * (3 - 1
    // - i) gives 175, 100 and 25.
    const CGFloat ys[] = {175, 100, 25};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(all[i]->model(), (ZrPermissionModels{a, b, c})[i]);
        EXPECT_EQ(all[i]->frame(), (CGRect{{30, ys[i]}, {460, 50}})) << i;
    }
    EXPECT_EQ(all[0]->checkBtn()->title(), "Accessibility");
    EXPECT_EQ(all[1]->checkBtn()->title(), "Full Disk Access");
    EXPECT_EQ(all[2]->checkBtn()->title(), "Screen Recording");
    // The buttons hang 10 below the panel, at its two edges.
    const CGRect panel = vc->box()->frame();
    EXPECT_EQ(vc->lookBtn()->frame().origin, (CGPoint{40, CGRectGetMaxY(panel) + 10}));
    // The right-hand buttons are placed from the panel's right edge, 40 + 520 = 560, leftwards:
    // Skip ends there and Quit ends 5 before Skip begins, so both positions depend on the width of
    // Skip.
    EXPECT_EQ(CGRectGetMaxX(vc->skipBtn()->frame()), CGRectGetMaxX(panel));
    EXPECT_EQ(CGRectGetMaxX(vc->quitBtn()->frame()), vc->skipBtn()->frame().origin.x - 5);
    EXPECT_EQ(vc->quitBtn()->frame().origin.y, CGRectGetMaxY(panel) + 10);
    // 574 + 18 = 592 leaves 8 to the right edge of the 600 wide window, the same as the margin
    // above.
    EXPECT_EQ(vc->openBtn()->frame(), (CGRect{{574, 8}, {18, 18}}));
    EXPECT_EQ(vc->titleLabel()->frame().origin.y, 60);
    // Refilling replaces the rows.
    fill({b});
    ASSERT_EQ(rows().size(), 1u);
    EXPECT_EQ(rows()[0]->model(), b);
}

TEST_F(PermissionGuide, RowLayoutWithAndWithoutANote) {
    fill({ZrPermissionModel::create(Type::fullDiskAccess, ""), ZrPermissionModel::create(Type::accessibility, "Reads keys")});
    auto plain = rows()[0], noted = rows()[1];
    // With a row height of 50 the plain icon is centred at y 15. A note moves the icon to y 0 and
    // starts its own label at y 30, clear of the icon's 20.
    const CGFloat h = 50, w = 460;
    EXPECT_EQ(plain->iconView()->frame(), (CGRect{{0, h / 2 - 10}, {20, 20}}));
    EXPECT_EQ(plain->checkBtn()->frame().origin, (CGPoint{30, h / 2 - 10}));
    EXPECT_EQ(noted->infoLabel()->stringValue(), "*Reads keys");
    EXPECT_EQ(noted->iconView()->frame(), (CGRect{{0, h / 2 - 25}, {20, 20}}));
    // The check box shares the icon's centre line, y 10, so its origin depends on its own height:
    // a height of 18 would give 1.
    EXPECT_EQ(noted->checkBtn()->frame().origin.y, h / 2 - 25 + 10 - noted->checkBtn()->frame().size.height / 2);
    EXPECT_EQ(noted->infoLabel()->frame().origin, (CGPoint{30, h / 2 + 5}));
    for (const auto& row : {plain, noted}) {
        const CGRect button = row->authBtn()->frame();
        EXPECT_EQ(CGRectGetMaxX(button), w);
        EXPECT_EQ(button.origin.y, h / 2 - button.size.height / 2);
        EXPECT_GT(row->checkBtn()->frame().size.width, 20);
        EXPECT_EQ(row->authBtn()->title(), "Authorize");
    }
    EXPECT_EQ(noted->infoLabel()->font()->pointSize(), 10);
}

TEST_F(PermissionGuide, RefreshShowsEachRowsStateAndReportsWhenAllAreGranted) {
    int passed = 0;
    vc->setAllAuthPassedHandler([&] { ++passed; });
    // An empty list counts as all granted. Filling alone does not report it; the handler runs on
    // refresh, hence exactly one call below.
    fill({});
    vc->refresh();
    EXPECT_EQ(passed, 1);

    // The none type needs no grant and counts as granted, while full disk access is still missing,
    // so the handler must not run again.
    fill({ZrPermissionModel::create(Type::none, ""), ZrPermissionModel::create(Type::fullDiskAccess, "")});
    vc->refresh();
    EXPECT_EQ(passed, 1);
    auto all = rows();
    EXPECT_EQ(all[0]->checkBtn()->state(), NSControlStateValueOn);
    EXPECT_TRUE(all[0]->authBtn()->isHidden());
    EXPECT_EQ(all[1]->checkBtn()->state(), NSControlStateValueOff);
    EXPECT_FALSE(all[1]->authBtn()->isHidden());
    // The appearance of this probe file is what grants full disk access here. The next refresh has
    // to look again and update the existing row objects, as `all` was taken before the grant.
    ASSERT_TRUE(zrtest::writeFile(permissionSession().home + "/Library/Safari/CloudTabs.db", "x"));
    vc->refresh();
    EXPECT_EQ(passed, 2);
    EXPECT_EQ(all[1]->checkBtn()->state(), NSControlStateValueOn);
    EXPECT_TRUE(all[1]->authBtn()->isHidden());
}

TEST_F(PermissionGuide, TheCheckBoxCannotBeToggledAndOpensTheSamePageAsAuthorize) {
    fill({ZrPermissionModel::create(Type::accessibility, ""), ZrPermissionModel::create(Type::fullDiskAccess, "")});
    controller->window()->displayIfNeeded();
    auto all = rows();
    click(all[0]->checkBtn());
    EXPECT_EQ(all[0]->checkBtn()->state(), NSControlStateValueOff);
    // The record holds every line since the test began, so each later check expects the earlier
    // pages as well and waits for one more line.
    EXPECT_EQ(zrtest::recordedLines(permissionSession().settingsRecord, 1), std::vector<std::string>{"universal-access"});
    click(all[1]->authBtn());
    EXPECT_EQ(zrtest::recordedLines(permissionSession().settingsRecord, 2),
              (std::vector<std::string>{"universal-access", "applications"}));
    click(all[1]->checkBtn());
    EXPECT_EQ(all[1]->checkBtn()->state(), NSControlStateValueOff);
    EXPECT_EQ(zrtest::recordedLines(permissionSession().settingsRecord, 3).size(), 3u);
}

TEST_F(PermissionGuide, TheTutorialButtonFollowsTheLink) {
    EXPECT_TRUE(vc->lookBtn()->isHidden());
    for (std::optional<std::string> link : {std::optional<std::string>(""), std::optional<std::string>("file:///x")}) {
        ZrPermissionManager::shared()->setTutorialLink(link);
        // A new guide is made for each link because the fixture's own was built while no link was
        // set.
        auto other = ZrPermissionWindowController::create();
        EXPECT_EQ(other->permissionVc()->lookBtn()->isHidden(), link->empty());
        other->window()->close();
    }
    // A link that is no address opens nothing; a file address opens.
    const std::string video = permissionSession().dir / "tutorial video.mp4";
    ASSERT_TRUE(zrtest::writeFile(video, "x"));
    ZrPermissionManager::shared()->setTutorialLink("not an address");
    vc->lookTutorialVideo();
    // The space in the file name is written as %20 in the link, and the opener must receive the
    // decoded path.
    ZrPermissionManager::shared()->setTutorialLink("file://" + permissionSession().dir.path() + "/tutorial%20video.mp4");
    vc->lookTutorialVideo();
    // Expecting exactly one line also covers the first call, whose link should have recorded
    // nothing.
    EXPECT_EQ(zrtest::recordedLines(permissionSession().openRecord), std::vector<std::string>{video});
}

TEST_F(PermissionGuide, ShowingInTheFileManagerFallsBackToTheBundlesFolder) {
    auto& open = *vc->openBtn();
    // The session's bus address leads to no bus, so the request ends at the URL opener with the
    // folder that holds the application bundle.
    open.sendActionTo(open.action(), open.target());
    EXPECT_EQ(zrtest::recordedLines(permissionSession().openRecord),
              std::vector<std::string>{permissionSession().dir / "Apps"});
}

TEST_F(PermissionGuide, ThePanelFillFollowsTheApplicationsAppearance) {
    auto box = vc->box();
    EXPECT_EQ(box->boxType(), NSBoxType::custom);
    EXPECT_EQ(box->cornerRadius(), 15);
    EXPECT_EQ(box->borderWidth(), 0);
    EXPECT_EQ(box->contentViewMargins(), (CGSize{0, 0}));
    struct Case {
        const NSAppearanceName* name;
        CGFloat white, alpha;
    };
    // Dark comes twice so that the change back from light is checked too. The same box is read
    // each time, with no refill or refresh in between.
    for (const Case& c : {Case{&NSAppearanceNameDarkAqua, 0, 0.15}, Case{&NSAppearanceNameAqua, 1, 0.4},
                          Case{&NSAppearanceNameDarkAqua, 0, 0.15}}) {
        NSApp()->setAppearance(NSAppearance::appearanceNamed(*c.name));
        EXPECT_DOUBLE_EQ(box->fillColor()->redComponent(), c.white);
        EXPECT_DOUBLE_EQ(box->fillColor()->alphaComponent(), c.alpha);
    }
}

TEST_F(PermissionGuide, RendersInLightAndDark) {
    ZrPermissionManager::shared()->setTutorialLink("https://example.com/tutorial");
    // Made after the link is set, so that the tutorial button is part of the picture.
    controller = ZrPermissionWindowController::create();
    vc = controller->permissionVc();
    fill({ZrPermissionModel::create(Type::accessibility, "Needed to post the shortcut keys"),
          ZrPermissionModel::create(Type::fullDiskAccess, ""), ZrPermissionModel::create(Type::screenCapture, "")});
    // Grants one of the rows, so the picture holds both a granted and an ungranted state.
    ASSERT_TRUE(zrtest::writeFile(permissionSession().home + "/Library/Safari/CloudTabs.db", "x"));
    vc->refresh();
    for (auto [name, label] : {std::pair{NSAppearanceNameAqua, "light"}, std::pair{NSAppearanceNameDarkAqua, "dark"}}) {
        NSApp()->setAppearance(NSAppearance::appearanceNamed(name));
        controller->window()->display();
        auto image = controller->window()->snapshot();
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width(), 600u);
        EXPECT_EQ(image->height(), 430u);
        EXPECT_TRUE(zrtest::savePNG(image, std::string("permission-guide-") + label));
        // The panel's fill differs between the two looks, inside the panel
        // between the rows.
        auto inside = zrtest::pixelAt(image, 60, static_cast<int>(vc->box()->frame().origin.y) + 12);
        // The sample lies 12 below the panel's top, within the 25 left free above the first row.
        // The fill is translucent and mixes with what is behind it, so the limits are wide bounds
        // instead of exact colours.
        if (std::string(label) == "light")
            EXPECT_GT(inside.r, 150);
        else
            EXPECT_LT(inside.r, 120);
    }
}

}  // namespace
