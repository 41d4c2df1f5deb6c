// The memory tile's free request against a reclaimer that answers when the
// test says: the button's two states, the result shown, the log lines,
// cancellation, and a second request while the first runs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "AnimationTesting.h"
#include "AppManager/NotificationNames.h"
#include "menu/view/RamView.h"
#include "NSControl/ControlHandlers.h"
#include "NSObject/Notifications.h"
#include "NSString/StringLocal.h"
#include "NSString/TextFormat.h"
#include "PanelTestSupport.h"
#include "TitlePressTesting.h"
#include "Support/LogCapture.h"
#include "ZrKit/ByteCountText.h"

namespace {

// Each reclaim waits until the test answers it; an answer of none reports
// what the reclaimer reports at a checkpoint: cancellation when the
// calling task was cancelled, else the amount given.
class FakeReclaimer : public RAMReclaimer {
public:
    // Runs on the request's side and blocks there until answered. Calls and answers are paired by
    // position, so an answer given before its call is kept and not lost. The wait releases the
    // mutex, which lets the test look at the counters meanwhile.
    Result reclaim(const Configuration& configuration) override {
        std::unique_lock lock(mutex_);
        configurations_.push_back(configuration);
        // The call's number, counted from 1. It is fixed under the lock, so the second call takes
        // the second answer even if both are waiting.
        const std::size_t mine = configurations_.size();
        // A call counts as running for as long as it waits, so two overlapping requests would
        // raise the maximum to 2.
        ++running_;
        maxRunning_ = std::max(maxRunning_, running_);
        changed_.notify_all();
        changed_.wait(lock, [&] { return answers_.size() >= mine; });
        --running_;
        Result answer = answers_[mine - 1];
        // Cancellation is looked at only after the answer has come, and only replaces an amount.
        // An error given by the test is returned as it is.
        if (Task::isCancelled() && std::holds_alternative<std::uint64_t>(answer) && cancelAtCheckpoint_)
            return CancellationError{};
        return answer;
    }
    // The flag is shared by the whole fake and not stored with the answer, so the latest call
    // decides for a reclaim that has yet to wake.
    void answer(Result result, bool cancelAtCheckpoint = true) {
        std::lock_guard lock(mutex_);
        cancelAtCheckpoint_ = cancelAtCheckpoint;
        answers_.push_back(result);
        // Wakes every waiting call, because each waits for a different number of answers and has
        // to check its own.
        changed_.notify_all();
    }
    // Waits (turning the main run loop) until `count` reclaims have begun.
    bool waitForCalls(std::size_t count) {
        // The limit is real time from the steady clock, since the manual clock does not move by
        // itself. It keeps a request that never starts from hanging the test.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < until) {
            {
                // The lock is held only for the look at the list. Keeping it while the run loop
                // turns would stop reclaim from recording its call.
                std::lock_guard lock(mutex_);
                if (configurations_.size() >= count) return true;
            }
            zrtest::pumpMainRunLoop(1);
            std::this_thread::yield();
        }
        return false;
    }
    std::size_t calls() const {
        std::lock_guard lock(mutex_);
        return configurations_.size();
    }
    int maxRunning() const {
        std::lock_guard lock(mutex_);
        return maxRunning_;
    }
    // Returns a copy made under the lock. An index without a call throws instead of reading past
    // the end.
    Configuration configuration(std::size_t i) const {
        std::lock_guard lock(mutex_);
        return configurations_.at(i);
    }

private:
    // Mutable so that the const readers can lock it as well.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Configuration> configurations_;
    // Grows with each answer and is never shortened, since a call finds its answer by its number.
    std::vector<Result> answers_;
    int running_ = 0;
    int maxRunning_ = 0;
    bool cancelAtCheckpoint_ = true;
};

// What the tile asked to have shown, recorded in place of a real message window.
struct HudShown {
    bool success;
    std::string text;
    double duration;
};

// Creates a tile whose reclaimer and message display belong to the test. A request then runs its
// usual course but ends only when the test answers.
class FreeMemory : public paneltest::ProgramBundle {
protected:
    void SetUp() override {
        ProgramBundle::SetUp();
        // The services are put in place before the tile is created and before any request can
        // start. The callback writes into this fixture, so it must not outlive it.
        RamView::setServicesForTesting({reclaimer, [this](bool success, const std::string& text,
                                                          const std::shared_ptr<NSWindow>&, double duration) {
                                            huds.push_back({success, text, duration});
                                        }});
        tile = HardwareBoxView::create<RamView>({{0, 0}, {206, 94}});
    }
    void TearDown() override {
        // Takes back the callback that refers to this fixture before the fixture goes away.
        RamView::setServicesForTesting({});
        ProgramBundle::TearDown();
    }
    void click() { paneltest::click(*tile->freeBtn()); }
    // Turns the main run loop until the request has ended.
    static bool finish(const std::shared_ptr<TaskHandle>& request) {
        // Real time again, as in waitForCalls: a request that hangs ends in a false result and a
        // failed assertion.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!request->isFinished() && std::chrono::steady_clock::now() < until) {
            zrtest::pumpMainRunLoop(1);
            std::this_thread::yield();
        }
        // One more turn after the end, so that work left on the main run loop is done before the
        // caller looks at the tile.
        zrtest::pumpMainRunLoop();
        return request->isFinished();
    }
    // All three signs must agree: a button that can be pressed, its resting title, and no request
    // held. A tile that resets only some of them is not idle.
    bool idle() const {
        return tile->freeBtn()->isEnabled() && tile->freeBtn()->title() == zr::local("Free Up >") && !tile->purgeRAMTask();
    }

    // Nothing here may wait on time: the clock stands still.
    ScopedManualClock clock;
    // Shared with the tile's services, so the test can answer the same object that the request is
    // waiting on.
    std::shared_ptr<FakeReclaimer> reclaimer = std::make_shared<FakeReclaimer>();
    std::vector<HudShown> huds;
    std::shared_ptr<RamView> tile;
    zrtest::LogCapture log;
};

// Runs three requests one after another on the same tile, so each case also shows that the one
// before left it ready for use.
TEST_F(FreeMemory, ARequestDisablesTheButtonAndReportsTheOutcome) {
    const std::uint64_t MiB = 1 << 20;
    struct Case {
        const char* name;
        RAMReclaimer::Result answer;
        HudShown hud;
        std::string logLine;
    } cases[] = {
        {"freed", std::uint64_t{300 * MiB},
         {true, zr::formatText(zr::local("Successfully freed %@ of memory!"), {zr::memorySizeString(300 * MiB, NSByteCountFormatterUseAll)}), 2.0},
         "共释放内存: " + zr::memorySizeString(300 * MiB, NSByteCountFormatterUseAll)},
        {"nothing", std::uint64_t{0}, {false, zr::local("No memory to free up"), 1.0},
         "共释放内存: " + zr::memorySizeString(0, NSByteCountFormatterUseAll)},
        {"cooling down", RAMReclaimer::ReclaimError::coolingDown, {false, zr::local("No memory to free up"), 1.0},
         "Free RAM error: " + localizedDescription(RAMReclaimer::ReclaimError::coolingDown)},
    };
    // Cooling down shows the same message as freeing nothing, so only the log line tells them
    // apart. Zero bytes is a success for the reclaimer but is shown as a failure.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tile, messages and log are shared by the cases. Without clearing, an earlier line
        // could satisfy a later case.
        huds.clear();
        log.clear();
        click();
        // The request exists as soon as the click returns, with no turn of the run loop. The busy
        // state can be checked at leisure because the reclaimer is still waiting for its answer.
        ASSERT_TRUE(tile->purgeRAMTask());
        EXPECT_FALSE(tile->freeBtn()->isEnabled());
        EXPECT_EQ(tile->freeBtn()->title(), zr::local("Freeing Up…"));
        EXPECT_TRUE(tile->needsLayout());
        // A click on the disabled button does nothing.
        auto request = tile->purgeRAMTask();
        paneltest::click(*tile->freeBtn());
        // The same request, still not cancelled, means that the click was ignored. A second
        // request would have replaced and cancelled it.
        EXPECT_EQ(tile->purgeRAMTask(), request);
        EXPECT_FALSE(request->isCancelled());
        reclaimer->answer(c.answer);
        ASSERT_TRUE(finish(request));
        ASSERT_EQ(huds.size(), 1u);
        EXPECT_EQ(huds[0].success, c.hud.success);
        EXPECT_EQ(huds[0].text, c.hud.text);
        EXPECT_EQ(huds[0].duration, c.hud.duration);
        EXPECT_TRUE(idle());
        bool logged = false;
        // The line is searched for as a part, so anything the log puts around it does not matter.
        for (const auto& line : log.lines()) logged = logged || line.find(c.logLine) != std::string::npos;
        EXPECT_TRUE(logged) << c.logLine;
    }
    // The settings that the tile passes to a reclaimer: at most 5 * 1024 MiB = 5368709120 bytes,
    // in chunks of 64 MiB = 67108864. The delay is in nanoseconds, one second here, while the
    // cooldown is in seconds.
    auto configuration = reclaimer->configuration(0);
    EXPECT_EQ(configuration.maximumAllocation, 5368709120u);
    EXPECT_EQ(configuration.reclaimableMemoryRatio, 0.8);
    EXPECT_EQ(configuration.chunkSize, 67108864u);
    EXPECT_EQ(configuration.cooldown, 5.0);
    EXPECT_EQ(configuration.statisticsDelayNanoseconds, 1000000000u);
}

// Goes through a window and its event handling, where the other tests click the button directly.
// This covers the hover that reveals the button and the press landing on its title.
TEST_F(FreeMemory, APressOnTheTitlesWordsThroughTheWindowStartsFreeing) {
    auto window = NSWindow::create({{0, 0}, {206, 94}});
    window->contentView()->addSubview(tile);
    tile->showMemory(16ull << 30, 12ull << 30);
    // Takes the clock because the button appears by a fade, which moves only when the manual clock
    // is advanced.
    paneltest::hoverAndPressTitle(*window, clock, *tile->freeBtn());
    ASSERT_TRUE(tile->purgeRAMTask()) << "a press on \"Free Up >\" did not start freeing";
    EXPECT_FALSE(tile->freeBtn()->isEnabled());
    EXPECT_EQ(tile->freeBtn()->title(), zr::local("Freeing Up…"));
    auto request = tile->purgeRAMTask();
    reclaimer->answer(std::uint64_t{1 << 20});
    ASSERT_TRUE(finish(request));
    EXPECT_EQ(huds.size(), 1u);
    EXPECT_TRUE(idle());
}

// The button sits at the tile's bottom right, the total under the figure:
// with the interface font, neither the busy title nor the idle one may
// reach over the total's text, whatever this machine's memory reads.
TEST_F(FreeMemory, TheButtonStaysClearOfTheTotalInBothStates) {
    const double GiB = 1024.0 * 1024 * 1024;
    // Lengths of text from a short "7.66" to totals of three digits and beyond a tebibyte, since
    // the width of the total decides how near it comes to the button.
    const double totals[] = {7.66 * GiB, 15.57 * GiB, 62.78 * GiB, 125.71 * GiB, 503.76 * GiB, 1536 * GiB};
    // Run in each state, because the title changes the button's width. Layout comes first,
    // otherwise the frames of the previous title would be measured.
    auto clear = [&](const char* state) {
        tile->layoutSubtreeIfNeeded();
        const auto& total = *tile->totalLabel();
        // The label's own side padding is taken off, so the button may overlap the empty margin
        // but not the text.
        const CGRect text = CGRectInset(total.frame(), NSTextField::kHorizontalPadding, 0);
        const CGRect button = tile->freeBtn()->frame();
        EXPECT_FALSE(CGRectIntersectsRect(button, text))
            << state << ": the button at x " << button.origin.x << "..." << CGRectGetMaxX(button) << ", y "
            << button.origin.y << "..." << CGRectGetMaxY(button) << " over \"" << total.stringValue() << "\" at x "
            << text.origin.x << "..." << CGRectGetMaxX(text) << ", y " << text.origin.y << "..." << CGRectGetMaxY(text);
        // The button keeps its lower right corner at (186, 84) in every state, so a longer title
        // makes it grow to the left, towards the total.
        EXPECT_NEAR(CGRectGetMaxX(button), 206 - 20, 0.11) << state;
        EXPECT_NEAR(CGRectGetMaxY(button), 94 - 10, 0.11) << state;
        // The title's frame is in the button's coordinates and has to be converted before the two
        // are compared. Half a point is allowed for rounding.
        const CGRect title = tile->freeBtn()->convertRectToView(tile->freeBtn()->titleLabel()->frame(), tile);
        EXPECT_TRUE(CGRectContainsRect(CGRectInset(button, -0.5, -0.5), title)) << state;
    };
    int shown = 0;
    for (double total : totals) {
        tile->showMemory(static_cast<std::uint64_t>(total), static_cast<std::uint64_t>(total / 2));
        SCOPED_TRACE(tile->totalLabel()->stringValue());
        clear("idle");
        click();
        auto request = tile->purgeRAMTask();
        ASSERT_TRUE(request);
        clear("freeing");
        // Without the pointer over the tile the button is hidden, so it is shown here for the
        // saved picture.
        tile->freeBtn()->setHidden(false);
        auto canvas = zrtest::makeCanvas(206, 94, 2);
        canvas->setFillColor(CGColor{0.11, 0.12, 0.14, 1});
        canvas->fill({{0, 0}, {206, 94}});
        tile->displayInContext(*canvas, tile->frame());
        EXPECT_TRUE(zrtest::savePNG(canvas->makeImage(), "ram-tile-freeing-" + std::to_string(++shown)));
        // Ends the request so that the next total starts from an idle tile. Without it the next
        // click would meet a disabled button.
        reclaimer->answer(std::uint64_t{0});
        ASSERT_TRUE(finish(request));
        clear("idle again");
    }
}

TEST_F(FreeMemory, TheNotificationStartsFreeingWhileTheButtonIsHidden) {
    // Makes sure that nothing has revealed the button, so the request below cannot depend on its
    // being visible.
    ASSERT_TRUE(tile->freeBtn()->isHidden());
    // A plain object with no link to the tile: the notification's name is enough, whoever posts
    // it.
    auto poster = std::make_shared<NSObject>();
    zr::postNotification(poster, NotificationNameReleaseRAM);
    ASSERT_TRUE(tile->purgeRAMTask());
    EXPECT_FALSE(tile->freeBtn()->isEnabled());
    auto request = tile->purgeRAMTask();
    reclaimer->answer(std::uint64_t{1 << 20});
    ASSERT_TRUE(finish(request));
    EXPECT_EQ(huds.size(), 1u);
    EXPECT_TRUE(idle());
}

TEST_F(FreeMemory, ASecondRequestCancelsTheFirstAndRunsAfterIt) {
    auto poster = std::make_shared<NSObject>();
    zr::postNotification(poster, NotificationNameReleaseRAM);
    auto first = tile->purgeRAMTask();
    // The first reclaim must be under way before the second request comes, so that the test covers
    // cancelling work in progress and not a request that has yet to begin.
    ASSERT_TRUE(reclaimer->waitForCalls(1));
    // A notification is used because the button is disabled by now. Unlike a click, it replaces
    // the running request.
    zr::postNotification(poster, NotificationNameReleaseRAM);
    auto second = tile->purgeRAMTask();
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->isCancelled());
    EXPECT_FALSE(second->isCancelled());
    // The first fails at its checkpoint; its message shows, the button stays
    // busy for the second.
    reclaimer->answer(std::uint64_t{5 << 20});
    ASSERT_TRUE(finish(first));
    ASSERT_EQ(huds.size(), 1u);
    // The 5 MiB in the answer is not reported: the fake sees the cancellation and returns an error
    // in its place.
    EXPECT_EQ(huds[0].text, zr::local("No memory to free up"));
    EXPECT_FALSE(tile->freeBtn()->isEnabled());
    // The first request's end must not clear the second one's handle or free the button, which
    // belongs to the newer request.
    EXPECT_EQ(tile->purgeRAMTask(), second);
    // Only then does the second reclaim begin, so it is not refused.
    ASSERT_TRUE(reclaimer->waitForCalls(2));
    // The two reclaims never overlapped, although the second request was made while the first was
    // still running.
    EXPECT_EQ(reclaimer->maxRunning(), 1);
    reclaimer->answer(std::uint64_t{7 << 20});
    ASSERT_TRUE(finish(second));
    ASSERT_EQ(huds.size(), 2u);
    EXPECT_TRUE(huds[1].success);
    EXPECT_TRUE(idle());
}

// The opposite of the previous test: the reclaimer finishes with an amount in spite of the
// cancellation. The tile has to notice this itself, stay silent, and still return to idle.
TEST_F(FreeMemory, ACancelledRunThatStillSucceededShowsNothing) {
    click();
    auto request = tile->purgeRAMTask();
    ASSERT_TRUE(reclaimer->waitForCalls(1));
    request->cancel();
    // The false keeps the fake from turning the amount into a cancellation error.
    reclaimer->answer(std::uint64_t{9 << 20}, false);
    ASSERT_TRUE(finish(request));
    EXPECT_TRUE(huds.empty());
    EXPECT_TRUE(idle());
}

TEST_F(FreeMemory, TheRequestKeepsTheTileUntilItEnds) {
    click();
    auto request = tile->purgeRAMTask();
    ASSERT_TRUE(reclaimer->waitForCalls(1));
    // A weak reference watches the tile without keeping it alive. After the reset below only the
    // request can be holding it.
    std::weak_ptr<RamView> weak = tile;
    tile.reset();
    EXPECT_FALSE(weak.expired());
    reclaimer->answer(std::uint64_t{1 << 20});
    ASSERT_TRUE(finish(request));
    // The hold ends with the request, so a running request delays the tile's end but does not leak
    // it. The message is still shown.
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(huds.size(), 1u);
}

// The hidden flag changes at once when the pointer enters but only after the fade when it leaves.
// At 0.3 seconds the button is still there, at 0.7 it is gone.
TEST_F(FreeMemory, HoverFadesTheMoreAndFreeButtonsTogether) {
    tile->mouseHover(true);
    zrtest::advanceAndTick(clock, 0.7);
    EXPECT_FALSE(tile->freeBtn()->isHidden());
    EXPECT_FALSE(tile->moreBtn()->isHidden());
    tile->mouseHover(false);
    zrtest::advanceAndTick(clock, 0.3);
    EXPECT_FALSE(tile->freeBtn()->isHidden());
    zrtest::advanceAndTick(clock, 0.4);
    EXPECT_TRUE(tile->freeBtn()->isHidden());
    EXPECT_TRUE(tile->moreBtn()->isHidden());
}

}  // namespace
