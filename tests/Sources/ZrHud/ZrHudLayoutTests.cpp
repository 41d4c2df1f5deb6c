// Sizing and placing the label, the accessory, the body and the panel.
#include <algorithm>
#include <string>

#include "HudTesting.h"

namespace hudtest {
namespace {

using Layout = HudTest;

// The two origins are in the coordinates of the panel's body, with y counted from its top. The
// accessory origin stays zero and is not compared when there is no accessory.
struct Expected {
    CGSize panel;
    CGPoint accessory;
    CGPoint label;
};

// What the layout rules give for a label of `label` size and an optional
// accessory of `accessory` size.
Expected expected(CGSize label, std::optional<CGSize> accessory) {
    // Margins of 20 on both sides, and a width of at least the height. A 45 by 20 label gives h =
    // 60 and w = max(85, 60) = 85; an empty label gives 40 by 40.
    if (!accessory) {
        CGFloat h = label.height + 40;
        return {{std::max(label.width + 40, h), h}, {}, {20, 20}};
    }
    // The gap of 20 above the label counts only when the label has a height. A 40 by 40 accessory
    // with a 100 by 20 label gives h = 40 + 40 + 40 = 120 and w = max(140, 120) = 140, which puts
    // the accessory at (50, 20) and the label at (20, 80).
    CGFloat h = accessory->height + 40 + (label.height > 0 ? label.height + 20 : 0);
    CGFloat w = std::max(std::max(label.width, accessory->width) + 40, h);
    return {{w, h}, {(w - accessory->width) / 2, 20}, {(w - label.width) / 2, accessory->height + 40}};
}

// Compares centres, as the panel and the window differ in size, and checks that the body fills the
// panel from its origin.
void expectCentredOver(const std::shared_ptr<ZrHud>& hud, const std::shared_ptr<NSWindow>& over) {
    CGRect f = hud->frame(), r = over->frame();
    EXPECT_DOUBLE_EQ(CGRectGetMidX(f), CGRectGetMidX(r));
    EXPECT_DOUBLE_EQ(CGRectGetMidY(f), CGRectGetMidY(r));
    EXPECT_TRUE(CGRectEqualToRect(hud->hudView()->frame(), CGRect({0, 0}, f.size)));
}

// The width is raised to the height but not the other way round: a 10 by 70 accessory gives
// max(50, 110) = 110 square, while 100 by 20 stays 140 by 60.
TEST_F(Layout, EmptyPanelsAreSquare) {
    struct Case {
        std::optional<CGSize> accessory;
        CGSize panel;
    } cases[] = {
        {std::nullopt, {40, 40}},
        {CGSize{40, 40}, {80, 80}},
        {CGSize{100, 20}, {140, 60}},
        {CGSize{10, 70}, {110, 110}},
    };
    for (const auto& c : cases) {
        // Stays null in the case without an accessory, which showCustomView takes as a panel with
        // a label alone.
        std::shared_ptr<NSView> view;
        if (c.accessory) view = NSView::create({{0, 0}, *c.accessory});
        auto hud = ZrHud::showCustomView(view, "", window);
        EXPECT_EQ(hud->textLabel()->frame().size.width, 0);
        EXPECT_EQ(hud->textLabel()->frame().size.height, 0);
        EXPECT_EQ(hud->frame().size.width, c.panel.width);
        EXPECT_EQ(hud->frame().size.height, c.panel.height);
        if (view) {
            EXPECT_EQ(view->frame().origin.x, (c.panel.width - c.accessory->width) / 2);
            EXPECT_EQ(view->frame().origin.y, 20);
        }
        expectCentredOver(hud, window);
        // Takes the panel down before the next case puts its own over the same window.
        ZrHud::hide(hud);
    }
}

TEST_F(Layout, TextAndAccessoryFollowTheRules) {
    const std::string longText =
        "A message long enough that it cannot stay on one line of two hundred and sixty points and has to wrap";
    struct Case {
        std::string text;
        std::optional<CGSize> accessory;
    } cases[] = {
        {"Saved", std::nullopt},
        {"Saved", CGSize{40, 40}},
        {"Saved to the folder of downloads", CGSize{40, 40}},
        {longText, std::nullopt},
        {longText, CGSize{40, 40}},
        {"W", CGSize{200, 10}},
    };
    for (const auto& c : cases) {
        std::shared_ptr<NSView> view;
        if (c.accessory) view = NSView::create({{0, 0}, *c.accessory});
        auto hud = ZrHud::showCustomView(view, c.text, window);
        // The label's measured size feeds the expected layout, so the checks hold whatever the
        // font's metrics are.
        CGSize label = hud->textLabel()->frame().size;
        EXPECT_GT(label.width, 0) << c.text;
        EXPECT_GT(label.height, 0) << c.text;
        EXPECT_LE(label.width, ZrHud::kTextWidth) << c.text;
        Expected e = expected(label, c.accessory);
        EXPECT_EQ(hud->frame().size.width, e.panel.width) << c.text;
        EXPECT_EQ(hud->frame().size.height, e.panel.height) << c.text;
        EXPECT_EQ(hud->textLabel()->frame().origin.x, e.label.x) << c.text;
        EXPECT_EQ(hud->textLabel()->frame().origin.y, e.label.y) << c.text;
        if (view) {
            EXPECT_EQ(view->frame().origin.x, e.accessory.x) << c.text;
            EXPECT_EQ(view->frame().origin.y, e.accessory.y) << c.text;
        }
        // Follows from the width rule, and is checked apart from expected() so that a mistake
        // there cannot hide it.
        EXPECT_GE(hud->frame().size.width, hud->frame().size.height) << c.text;
        expectCentredOver(hud, window);
        ZrHud::hide(hud);
    }
}

TEST_F(Layout, LongTextWrapsWithinTheTextWidth) {
    auto oneLine = ZrHud::showText("One line", window);
    auto wrapped = ZrHud::showText(
        "A message long enough that it cannot stay on one line of two hundred and sixty points and has to wrap",
        window);
    CGSize line = oneLine->textLabel()->frame().size;
    CGSize lines = wrapped->textLabel()->frame().size;
    EXPECT_LE(lines.width, 260);
    EXPECT_GT(lines.width, 200);
    // At least two lines high, with one point of slack. The panel may then be at most 260 + 40 =
    // 300 wide.
    EXPECT_GE(lines.height, 2 * line.height - 1);
    EXPECT_LE(wrapped->frame().size.width, 300);
}

TEST_F(Layout, SetTextRelaysOutAndThePanelStaysCentred) {
    auto hud = ZrHud::showText("Hi", window);
    CGFloat narrow = hud->frame().size.width;
    hud->setText("A much longer line of text");
    EXPECT_GT(hud->frame().size.width, narrow);
    expectCentredOver(hud, window);
    // Emptying the text must shrink the panel again, down to the bare margins of 20 + 20.
    hud->setText("");
    EXPECT_EQ(hud->frame().size.width, 40);
    EXPECT_EQ(hud->frame().size.height, 40);
}

TEST_F(Layout, ANewPanelWithoutBackgroundWindowOnlySizesItsLabel) {
    auto hud = ZrHud::create();
    hud->textLabel()->setStringValue("Alone");
    // With no parent window there is nothing to centre over, so relayout fits the label and leaves
    // the panel's own frame at zero size.
    hud->relayout();
    EXPECT_GT(hud->textLabel()->frame().size.width, 0);
    EXPECT_EQ(hud->frame().size.width, 0);
    EXPECT_EQ(hud->frame().size.height, 0);
}

// Panels do not share a background window: a second show adds another child, and the children
// stand in the order of showing.
TEST_F(Layout, PanelsStackOverTheSameWindow) {
    auto first = ZrHud::showText("First", window);
    auto second = ZrHud::showText("Second", window);
    auto children = window->childWindows();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_NE(children[0], children[1]);
    EXPECT_EQ(first->parentWindow(), children[0]);
    EXPECT_EQ(second->parentWindow(), children[1]);
}

}  // namespace
}  // namespace hudtest
