/*
 * Checks the forms of zr::show without a user: blocking calls that return the answer, calls with a
 * handler and no window, and calls that attach a sheet to a window. The fixture installs a
 * responder on NSAlert that notes what the alert contains and returns a chosen response. The tests
 * then compare the noted alerts with the arguments, and the response with the button index and
 * check box state that the caller gets.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "Alerts/Alerts.h"
#include "AppKit/NSWindow.h"
#include "Platform/DBus/support/MainLoopWait.h"

namespace {

// What the user was shown, and the answer the test gives for them.
class Alerts : public testing::Test {
protected:
    // The responder holds a pointer to this fixture, so it must be gone before the fixture is.
    void TearDown() override { NSAlert::setResponder({}); }
    // Alerts run after this call get the same response until it is replaced. The tick is set
    // before the response is returned, so the state is already there when the caller reads it.
    void answer(NSModalResponse response, bool tick = false) {
        NSAlert::setResponder([this, response, tick](NSAlert& alert) {
            // The values follow the order of the fields in Shown; buttons and checkbox start empty
            // and are filled below.
            Shown s{alert.messageText(), alert.informativeText(), alert.alertStyle(), alert.accessoryView(),
                    {}, alert.showsSuppressionButton(), {}};
            for (auto& b : alert.buttons()) s.buttons.push_back(b->title());
            if (alert.showsSuppressionButton()) {
                s.checkbox = alert.suppressionButton()->title();
                if (tick) alert.suppressionButton()->setState(NSControlStateValueOn);
            }
            shown.push_back(s);
            return response;
        });
    }
    struct Shown {
        std::string message, informative;
        NSAlertStyle style;
        std::shared_ptr<NSView> accessory;
        std::vector<std::string> buttons;
        bool showsCheckbox;
        std::string checkbox;
    };
    std::vector<Shown> shown;
    // One button more than can be reported, so that 1003 is the answer of a real button.
    const std::vector<std::string> four{"One", "Two", "Three", "Four"};
};

struct IndexCase {
    NSModalResponse response;
    std::optional<int> index;
};
// The index is the response minus 1000, for 0 to 2 only. Other responses have none, which blocking
// forms return as -1 and handler forms report by not calling the handler.
const IndexCase kIndexCases[] = {
    {1000, 0}, {1001, 1}, {1002, 2}, {1003, std::nullopt}, {NSModalResponseAbort, std::nullopt}, {1, std::nullopt},
};

TEST_F(Alerts, EveryFormMapsTheFirstThreeButtonsOnly) {
    for (auto c : kIndexCases) {
        answer(c.response);
        EXPECT_EQ(zr::show("t", std::nullopt, nullptr, four), c.index.value_or(-1)) << c.response;
        EXPECT_EQ(zr::show("t", std::nullopt, nullptr, "box", four).first, c.index.value_or(-1)) << c.response;

        std::vector<int> modal;
        zr::show(nullptr, "t", std::nullopt, nullptr, four, [&](int i) { modal.push_back(i); });
        zr::show(nullptr, "t", std::nullopt, nullptr, "box", four, [&](int i, bool) { modal.push_back(i); });
        // The modal handler forms answer before they return.
        const std::vector<int> twice = c.index ? std::vector<int>{*c.index, *c.index} : std::vector<int>{};
        EXPECT_EQ(modal, twice) << c.response;

        auto window = NSWindow::create({{0, 0}, {300, 200}});
        std::vector<int> sheet;
        const std::size_t before = shown.size();
        zr::show(window, "t", std::nullopt, nullptr, four, [&](int i) { sheet.push_back(i); });
        zr::show(window, "t", std::nullopt, nullptr, "box", four, [&](int i, bool) { sheet.push_back(i); });
        // A sheet answers later, on the main thread.
        EXPECT_EQ(shown.size(), before);
        // The list keeps growing through the loop, so the wait counts two sheets on from before.
        ASSERT_TRUE(zrtest::runMainUntil([&] { return shown.size() == before + 2; }));
        EXPECT_EQ(sheet, twice) << c.response;
    }
}

TEST_F(Alerts, TheCheckBoxIsReadWithTheAnswer) {
    struct Case {
        NSModalResponse response;
        bool tick;
        // Without an index the blocking form still returns the tick, as in {-1, true} for 1003.
        std::pair<int, bool> expected;
    } cases[] = {{1001, true, {1, true}}, {1000, false, {0, false}}, {1003, true, {-1, true}}};
    for (auto c : cases) {
        answer(c.response, c.tick);
        EXPECT_EQ(zr::show("t", std::nullopt, nullptr, "Remember", four), c.expected);
        std::vector<std::pair<int, bool>> got;
        auto window = NSWindow::create({{0, 0}, {300, 200}});
        zr::show(window, "t", std::nullopt, nullptr, "Remember", four,
                 [&](int i, bool checked) { got.emplace_back(i, checked); });
        // One alert comes from the blocking call and one from the sheet; clearing the list at the
        // end of the loop keeps this count right for the next case.
        ASSERT_TRUE(zrtest::runMainUntil([&] { return shown.size() == 2; }));
        const auto want = c.expected.first < 0 ? std::vector<std::pair<int, bool>>{}
                                               : std::vector<std::pair<int, bool>>{c.expected};
        EXPECT_EQ(got, want);
        shown.clear();
    }
}

TEST_F(Alerts, TheAlertIsBuiltFromTheArguments) {
    answer(1000);
    auto accessory = std::make_shared<NSView>(CGRect{{0, 0}, {100, 20}});
    zr::show("Title", std::string("Details"), accessory, "Don't ask", {"Yes", "No"});
    zr::show("Bare", std::nullopt, nullptr, {"OK"});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].message, "Title");
    EXPECT_EQ(shown[0].informative, "Details");
    EXPECT_EQ(shown[0].style, NSAlertStyle::warning);
    EXPECT_EQ(shown[0].accessory, accessory);
    EXPECT_EQ(shown[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_TRUE(shown[0].showsCheckbox);
    EXPECT_EQ(shown[0].checkbox, "Don't ask");
    EXPECT_EQ(shown[1].informative, "");
    EXPECT_EQ(shown[1].accessory, nullptr);
    EXPECT_FALSE(shown[1].showsCheckbox);
}

}  // namespace
