/*
 * Runs slices of NSRunLoop, mostly the main thread's loop under a manual clock, and checks which
 * timers, descriptor handlers and main-queue blocks they served. A slice limited to NSDate::now()
 * handles what is due without waiting, while one limited to distantFuture() has to be ended by the
 * event under test. Tests that need a busy or blocked main loop start a second thread, which spins
 * in waitForMainSlice before it posts, advances the clock, stops or wakes. The main run loop is
 * shared between tests, so repeating timers are invalidated and live descriptor sources removed
 * before a test ends.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSRunLoop.h"
#include "Foundation/NSTimer.h"
#include "Platform/Dispatch/MainLoopHelpers.h"

namespace {

// Owns both ends of a pipe for the length of a test. The ends are non-blocking because drain reads
// until read fails, which would hang on a blocking pipe whose write end is still open.
struct Pipe {
    // -1 marks an end that was never opened, so the destructor skips it if pipe2 fails.
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
    ~Pipe() {
        for (int fd : fds) {
            if (fd >= 0) close(fd);
        }
    }
    int readEnd() const { return fds[0]; }
    // A short write counts as a failure too. ASSERT_EQ returns from send alone, so the calling
    // test carries on after a failed write.
    void send(const std::string& text) const { ASSERT_EQ(write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size())); }
};

// Collects bytes in pieces of up to 64 until read returns 0 or fails, which on an empty
// non-blocking pipe it does at once. Handlers use it to take everything out, since poll goes on
// reporting POLLIN while a byte is left.
std::string drain(int fd) {
    std::string text;
    char buffer[64];
    ssize_t got;
    while ((got = read(fd, buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
}

// Blocks until the main run loop is inside a slice.
void waitForMainSlice() {
    while (NSRunLoop::mainRunLoop()->currentMode().empty()) std::this_thread::yield();
}

TEST(NSRunLoopTests, ModeNames) {
    EXPECT_EQ(NSDefaultRunLoopMode, "kCFRunLoopDefaultMode");
    EXPECT_EQ(NSRunLoopCommonModes, "kCFRunLoopCommonModes");
    EXPECT_EQ(NSEventTrackingRunLoopMode, "NSEventTrackingRunLoopMode");
    EXPECT_EQ(NSModalPanelRunLoopMode, "NSModalPanelRunLoopMode");
    EXPECT_TRUE(NSRunLoop::isCommonMode(NSModalPanelRunLoopMode));
    EXPECT_FALSE(NSRunLoop::isCommonMode("MyMode"));
}

// Each row puts a repeating timer in one mode, moves the clock exactly to its due time and runs
// one slice. A timer in the common modes is reached through the default, tracking and modal modes,
// but not through "MyMode", which is not in the common set.
TEST(NSRunLoopTests, TimersFireOnlyInTheirModes) {
    struct Case {
        NSRunLoopMode timerMode;
        NSRunLoopMode runMode;
        bool fires;
    };
    const Case cases[] = {
        {NSDefaultRunLoopMode, NSDefaultRunLoopMode, true},
        {NSDefaultRunLoopMode, NSEventTrackingRunLoopMode, false},
        {NSDefaultRunLoopMode, NSModalPanelRunLoopMode, false},
        {NSRunLoopCommonModes, NSDefaultRunLoopMode, true},
        {NSRunLoopCommonModes, NSEventTrackingRunLoopMode, true},
        {NSRunLoopCommonModes, NSModalPanelRunLoopMode, true},
        {NSEventTrackingRunLoopMode, NSDefaultRunLoopMode, false},
        {NSEventTrackingRunLoopMode, NSEventTrackingRunLoopMode, true},
        {"MyMode", "MyMode", true},
        {NSRunLoopCommonModes, "MyMode", false},
    };
    ScopedManualClock clock;
    auto loop = NSRunLoop::mainRunLoop();
    for (const auto& c : cases) {
        int fired = 0;
        auto timer = NSTimer::timerWithTimeInterval(1.0, true, [&](const auto&) { ++fired; });
        loop->addTimer(timer, c.timerMode);
        clock.advance(1.0);
        loop->runModeBeforeDate(c.runMode, NSDate::now());
        EXPECT_EQ(fired, c.fires ? 1 : 0) << c.timerMode << " running " << c.runMode;
        // The action refers to this round's `fired`, and the next advance would make the timer due
        // again, so it has to go before the round ends.
        timer->invalidate();
    }
}

// A mode with nothing to serve makes runModeBeforeDate return false without waiting. That is why
// the distantFuture() limits below do not hang.
TEST(NSRunLoopTests, AnEmptyModeReturnsAtOnce) {
    ScopedManualClock clock;
    auto main = NSRunLoop::mainRunLoop();
    // The main run loop always has the main queue in the common modes.
    EXPECT_TRUE(main->runModeBeforeDate(NSEventTrackingRunLoopMode, NSDate::now()));
    EXPECT_FALSE(main->runModeBeforeDate("MyMode", NSDate::distantFuture()));
    // The common modes are a set that sources are added to, not a mode that can be run, so this is
    // false even though the main queue belongs to them.
    EXPECT_FALSE(main->runModeBeforeDate(NSRunLoopCommonModes, NSDate::distantFuture()));
    bool ownLoopEmpty = true, distinct = false;
    // A new thread gets a run loop of its own, the same object on every call here. It does not
    // serve the main queue, so even its default mode is empty.
    std::thread([&] {
        auto own = NSRunLoop::currentRunLoop();
        distinct = own != NSRunLoop::mainRunLoop() && own == NSRunLoop::currentRunLoop();
        ownLoopEmpty = !own->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture());
        own->runUntilDate(NSDate::distantFuture());  // returns: nothing to run
    }).join();
    EXPECT_TRUE(distinct);
    EXPECT_TRUE(ownLoopEmpty);
    // Another thread cannot run the main run loop.
    bool ranElsewhere = true;
    std::thread([&] { ranElsewhere = main->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now()); }).join();
    EXPECT_FALSE(ranElsewhere);
}

TEST(NSRunLoopTests, MainQueueIsServedInEveryCommonModeOnly) {
    ScopedManualClock clock;
    auto loop = NSRunLoop::mainRunLoop();
    for (const auto& mode : {NSDefaultRunLoopMode, NSEventTrackingRunLoopMode, NSModalPanelRunLoopMode}) {
        bool ran = false;
        DispatchQueue::main()->async([&] { ran = true; });
        EXPECT_TRUE(loop->runModeBeforeDate(mode, NSDate::now()));
        EXPECT_TRUE(ran) << mode;
    }
    bool ran = false;
    // "MyMode" needs a member, or the slice would return as empty and show nothing about the
    // queue. The timer is 100 seconds away on a clock that stands still, so its null action is not
    // reached.
    auto keepModeAlive = NSTimer::timerWithTimeInterval(100.0, true, nullptr);
    loop->addTimer(keepModeAlive, "MyMode");
    DispatchQueue::main()->async([&] { ran = true; });
    loop->runModeBeforeDate("MyMode", NSDate::now());
    EXPECT_FALSE(ran);
    // The block was left in the queue, not dropped, and the next slice in a common mode runs it.
    loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
    EXPECT_TRUE(ran);
    keepModeAlive->invalidate();
}

// The limit ends the waiting, not the handling: the timer is due at 1.0 and the clock stands at
// 1.0, so it fires although the limit passed long ago.
TEST(NSRunLoopTests, ALimitInThePastStillHandlesWhatIsDue) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = NSTimer::timerWithTimeInterval(1.0, false, [&](const auto&) { ++fired; });
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    clock.advance(1.0);
    EXPECT_TRUE(NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast()));
    EXPECT_EQ(fired, 1);
}

TEST(NSRunLoopTests, OtherThreadsMainQueueBlockWakesABlockedMainRunLoop) {
    ScopedManualClock clock;
    std::atomic<bool> ran{false};
    std::thread poster([&] {
        // Waits for the slice to begin, so that the block is posted to a loop already running and
        // not found in the queue at the start.
        waitForMainSlice();
        DispatchQueue::main()->async([&] { ran = true; });
    });
    // The clock never moves and the limit is far away: only the block's
    // wake-up can end this slice.
    EXPECT_TRUE(NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture()));
    poster.join();
    EXPECT_TRUE(ran.load());
}

TEST(NSRunLoopTests, AdvancingTheManualClockWakesAWaitingTimer) {
    ScopedManualClock clock;
    int fired = 0;
    auto timer = NSTimer::timerWithTimeInterval(3.0, false, [&](const auto&) { ++fired; });
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    // The first step takes the clock to 1.0, leaving the 3 second timer 2 seconds away. The second
    // takes it to 3.0, where the timer is due.
    std::thread advancer([&] {
        waitForMainSlice();
        clock.advance(1.0);
        clock.advance(2.0);
    });
    // Returns only once the timer has fired (earlier advances just re-plan).
    EXPECT_TRUE(NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture()));
    advancer.join();
    EXPECT_EQ(fired, 1);
}

TEST(NSRunLoopTests, TimerAddedFromAnotherThreadIsPlannedIn) {
    ScopedManualClock clock;
    std::atomic<int> fired{0};
    std::thread adder([&] {
        waitForMainSlice();
        // The run loop keeps the timer once it is added, so this local pointer may go away before
        // the firing. `fired` belongs to the test body and outlives the thread.
        auto timer = NSTimer::timerWithTimeInterval(0.0, false, [&](const auto&) { ++fired; });
        NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    });
    // The clock never moves: only the timer, due as soon as it is added, can
    // end this slice.
    EXPECT_TRUE(NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture()));
    adder.join();
    EXPECT_EQ(fired.load(), 1);
}

TEST(NSRunLoopTests, FileDescriptorSourceDeliversReadableData) {
    ScopedManualClock clock;
    Pipe pipe;
    // Changed only by the handler on the main thread. The writer thread touches nothing but the
    // pipe, so no lock is needed.
    std::string received;
    short events = 0;
    auto loop = NSRunLoop::mainRunLoop();
    int token = loop->addFileDescriptor(pipe.readEnd(), POLLIN, [&](int fd, short revents) {
        events = revents;
        received += drain(fd);
    });
    ASSERT_NE(token, 0);
    // Written whenever the thread gets to it: the main thread serves short
    // slices on the manual clock, which a loaded machine may never let the
    // writer catch one of, and the source must deliver either way.
    std::thread writer([&] { pipe.send("ping"); });
    zrtest::serveMainUntil([&] { return received == "ping"; });
    writer.join();
    // Tests the bit instead of comparing the whole value, as poll may report other flags along
    // with POLLIN.
    EXPECT_TRUE(events & POLLIN);
    loop->removeFileDescriptor(token);
    // These bytes make the pipe readable again, so a source that was still registered would append
    // "after" to `received`.
    pipe.send("after");
    loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
    EXPECT_EQ(received, "ping");
}

TEST(NSRunLoopTests, FileDescriptorSourcesHaveModes) {
    ScopedManualClock clock;
    Pipe pipe;
    int calls = 0;
    auto loop = NSRunLoop::mainRunLoop();
    int token = loop->addFileDescriptor(
        pipe.readEnd(), POLLIN, [&](int fd, short) { ++calls, drain(fd); }, NSModalPanelRunLoopMode);
    // The byte stays unread through the default-mode slice, so the modal slice still finds the
    // descriptor readable.
    pipe.send("x");
    loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
    EXPECT_EQ(calls, 0);
    loop->runModeBeforeDate(NSModalPanelRunLoopMode, NSDate::now());
    EXPECT_EQ(calls, 1);
    loop->removeFileDescriptor(token);
}

TEST(NSRunLoopTests, ClosedDescriptorIsReportedOnceAndDropped) {
    ScopedManualClock clock;
    auto loop = NSRunLoop::mainRunLoop();  // made first: its own descriptor must not reuse the closed number
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    close(fds[1]);
    close(fds[0]);
    int calls = 0;
    short seen = 0;
    loop->addFileDescriptor(fds[0], POLLIN, [&](int, short revents) {
        ++calls;
        seen = revents;
    });
    loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
    // poll reports POLLNVAL each time it is given a closed number, so a source that was kept would
    // bring `calls` to 2 here. The loop drops it by itself, which is why no token is kept.
    loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(seen & POLLNVAL);
}

TEST(NSRunLoopTests, SourcesOnAThreadsOwnRunLoop) {
    Pipe pipe;
    std::string received;
    std::thread worker([&] {
        auto loop = NSRunLoop::currentRunLoop();
        loop->addFileDescriptor(pipe.readEnd(), POLLIN, [&](int fd, short) { received += drain(fd); });
        // Sent before the first slice, so the descriptor is already readable and the distant limit
        // is not waited for. `received` is read by the test only after the join.
        pipe.send("hi");
        while (received.empty()) loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture());
    });
    worker.join();
    EXPECT_EQ(received, "hi");
}

TEST(NSRunLoopTests, StopEndsRunFromAnotherThread) {
    ScopedManualClock clock;
    std::thread stopper([&] {
        waitForMainSlice();
        NSRunLoop::mainRunLoop()->stop();
    });
    NSRunLoop::mainRunLoop()->run();  // would never return on its own
    stopper.join();
    // The mode is empty again once no slice is running, which is the state waitForMainSlice tells
    // apart from a running one.
    EXPECT_TRUE(NSRunLoop::mainRunLoop()->currentMode().empty());
}

TEST(NSRunLoopTests, RunUntilDateFollowsTheManualClock) {
    ScopedManualClock clock;
    // Fixed before the other thread starts, so the five steps of 1.0 land exactly on it.
    NSDate limit = NSDate::dateWithTimeIntervalSinceNow(5.0);
    int fired = 0;
    auto timer = NSTimer::timerWithTimeInterval(1.0, true, [&](const auto&) { ++fired; });
    NSRunLoop::mainRunLoop()->addTimer(timer, NSDefaultRunLoopMode);
    std::thread advancer([&] {
        waitForMainSlice();
        for (int i = 0; i < 5; ++i) clock.advance(1.0);
    });
    NSRunLoop::mainRunLoop()->runUntilDate(limit);
    advancer.join();
    EXPECT_GE(NSDate::now(), limit);
    // The count depends on how the threads interleave. If the loop looks after every step the
    // timer fires five times; if all five steps pass before it looks, the missed firings merge
    // into one.
    EXPECT_GE(fired, 1);
    EXPECT_LE(fired, 5);
    timer->invalidate();
}

TEST(NSRunLoopTests, TimersDueWhenTheLimitPassesFireBeforeTheRunEnds) {
    // Time passes while the slice handles things: a descriptor handler moves
    // the clock so that one timer is due, and that timer's action moves it on
    // to the limit, where the other timer is due. The run must not end
    // between seeing the limit pass and firing what is due by then.
    ScopedManualClock clock;
    auto loop = NSRunLoop::mainRunLoop();
    Pipe pipe;
    pipe.send("x");
    int token = loop->addFileDescriptor(pipe.readEnd(), POLLIN, [&](int fd, short) {
        // Without this the pipe would stay readable, and another call of the handler would move
        // the clock past the planned times.
        drain(fd);
        clock.advance(0.5);
    });
    std::vector<std::string> fired;
    auto first = NSTimer::timerWithTimeInterval(0.5, false, [&](const auto&) {
        fired.push_back("first");
        clock.advance(0.5);
    });
    auto atLimit = NSTimer::timerWithTimeInterval(1.0, false, [&](const auto&) { fired.push_back("at limit"); });
    loop->addTimer(first, NSDefaultRunLoopMode);
    loop->addTimer(atLimit, NSDefaultRunLoopMode);
    // In numbers, the run starts at 0 with its limit at 1.0. The handler moves the clock to 0.5,
    // where `first` is due, and `first` moves it to 1.0, where `atLimit` and the limit fall
    // together.
    loop->runUntilDate(NSDate::dateWithTimeIntervalSinceNow(1.0));
    EXPECT_EQ(fired, (std::vector<std::string>{"first", "at limit"}));
    loop->removeFileDescriptor(token);
}

TEST(NSRunLoopTests, AHandlerThatSpinsANestedSliceMayBeCalledAgain) {
    ScopedManualClock clock;
    auto loop = NSRunLoop::mainRunLoop();
    Pipe pipe;
    pipe.send("x");
    int calls = 0;
    // The first call leaves the byte in place and runs a nested slice, which finds the pipe
    // readable and calls the handler a second time. That call drains it, so the outer slice has
    // nothing more to deliver and the count stays at 2.
    int token = loop->addFileDescriptor(pipe.readEnd(), POLLIN, [&](int fd, short) {
        if (++calls == 1)
            loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
        else
            drain(fd);
    });
    loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
    EXPECT_EQ(calls, 2);
    loop->removeFileDescriptor(token);
}

TEST(NSRunLoopTests, RemovalFromAnotherThreadWaitsForTheRunningHandler) {
    // Bounded stress: a thread's run loop serves a descriptor that stays
    // readable while this thread removes the source during handler calls.
    struct Round {
        // Tells the removing thread that a call of the handler is under way.
        std::atomic<bool> entered{false};
        std::atomic<bool> removed{false};
        std::atomic<int> inside{0};
        // Counts calls that begin after removeFileDescriptor has returned.
        std::atomic<int> callsAfterRemoval{0};
    };
    Pipe pipe;
    pipe.send("x");  // never read: the descriptor stays readable
    std::atomic<bool> stop{false};
    // Points at the server thread's own `loop` variable. It is copied below while that thread is
    // still running, as `stop` is set only after the copy, so the variable cannot have gone away.
    std::atomic<std::shared_ptr<NSRunLoop>*> published{nullptr};
    std::thread server([&] {
        auto loop = NSRunLoop::currentRunLoop();
        published = &loop;
        while (!stop) {
            // With no source registered, before the first round or between two, the slice returns
            // false at once, and yielding lets the other thread add one.
            if (!loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture())) std::this_thread::yield();
        }
        published = nullptr;
    });
    while (!published.load()) std::this_thread::yield();
    std::shared_ptr<NSRunLoop> loop = *published.load();
    std::vector<std::shared_ptr<Round>> rounds;
    int runningAfterRemoval = 0;
    for (int i = 0; i < 300; ++i) {
        // Shared with the handler, so the counters stay valid for a late call. `rounds` keeps them
        // all for the sum at the end.
        auto round = rounds.emplace_back(std::make_shared<Round>());
        int token = loop->addFileDescriptor(pipe.readEnd(), POLLIN, [round](int, short) {
            if (round->removed) ++round->callsAfterRemoval;
            // Raised before `entered` is set, so whoever sees `entered` finds 1 here until the
            // call has finished.
            ++round->inside;
            round->entered = true;
            // Stretches the call so that the removal is likely to arrive in the middle of it.
            for (int spin = 0; spin < 50; ++spin) std::this_thread::yield();
            --round->inside;
        });
        while (!round->entered) std::this_thread::yield();
        loop->removeFileDescriptor(token);
        round->removed = true;
        // The removal has returned, so the call that was running must have brought `inside` back
        // to 0.
        if (round->inside != 0) ++runningAfterRemoval;
    }
    stop = true;
    // `stop` is looked at only between slices, so a slice that is still waiting has to be woken to
    // notice it.
    loop->wakeUp();
    server.join();
    int callsAfterRemoval = 0;
    for (const auto& round : rounds) callsAfterRemoval += round->callsAfterRemoval;
    EXPECT_EQ(runningAfterRemoval, 0);
    EXPECT_EQ(callsAfterRemoval, 0);
}

// No timer is due and the clock stands still, so wakeUp is what ends this slice. The result is
// true even though the test gave it nothing to handle.
TEST(NSRunLoopTests, WakeUpEndsTheCurrentSlice) {
    ScopedManualClock clock;
    std::thread waker([&] {
        waitForMainSlice();
        NSRunLoop::mainRunLoop()->wakeUp();
    });
    EXPECT_TRUE(NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantFuture()));
    waker.join();
}

TEST(NSRunLoopTests, NestedSliceReportsTheInnerMode) {
    ScopedManualClock clock;
    auto loop = NSRunLoop::mainRunLoop();
    NSRunLoopMode inner, outerAfter;
    DispatchQueue::main()->async([&] {
        // Queued before the nested slice starts. The modal mode is a common mode, so that slice
        // serves the main queue while the outer block is still running.
        DispatchQueue::main()->async([&] { inner = loop->currentMode(); });
        loop->runModeBeforeDate(NSModalPanelRunLoopMode, NSDate::now());
        outerAfter = loop->currentMode();
    });
    // The outer block is only queued so far: async does not run it in place, and no slice has
    // started.
    EXPECT_TRUE(loop->currentMode().empty());
    loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::now());
    EXPECT_EQ(inner, NSModalPanelRunLoopMode);
    EXPECT_EQ(outerAfter, NSDefaultRunLoopMode);
}

}  // namespace
