/*
 * Drives the whole refresh cycle of the hardware manager on a manual clock. A timer tick on the
 * main run loop starts a refresh on a worker; the battery point is appended to the shared history,
 * the readers then publish on the main thread, and the notification is posted last. Tests
 * therefore have to move the clock and also serve the main loop, and they use gates to stop the
 * cycle at a chosen stage. The last tests check the pure choices: which graphics device is shown
 * and which history state a power reading gives.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Dispatch/Clock.h"
#include "Dispatch/DispatchQueue.h"
#include "Dispatch/Task.h"
#include "Foundation/NSRunLoop.h"
#include "HardwareManager/BatteryHistoryStore.h"
#include "HardwareManager/HardwareManager.h"
#include "Support/MachineFixture.h"

namespace {

// The shared battery history lives in a folder of its own for the whole
// test program, made before the store is first used.
class HistoryFolder : public ::testing::Environment {
public:
    // The last argument replaces a value already set, so the tests don't write to the user's own
    // data folder.
    void SetUp() override { ::setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1); }

private:
    // Held by the environment object, so the folder lasts as long as that does and not just for
    // one test.
    zrtest::TempDir dir_;
};
// Initialising this constant registers the environment before main() runs. GoogleTest takes
// ownership of the object and deletes it, so it must not be deleted here.
const auto* const kHistoryFolder = ::testing::AddGlobalTestEnvironment(new HistoryFolder);

std::vector<BatteryChartPoint> history() {
    const auto& store = BatteryHistoryStore::shared();
    std::vector<BatteryChartPoint> points;
    // The points are copied on the store's own queue, in turn with the appends made there. The
    // caller gets a copy that later appends don't change.
    store->queue()->sync([&] { points = store->points(); });
    return points;
}

// With the present moment as its limit, the run loop handles what is ready and returns instead of
// waiting for more.
void serveMain(const NSRunLoopMode& mode = NSDefaultRunLoopMode) {
    NSRunLoop::mainRunLoop()->runModeBeforeDate(mode, NSDate::now());
}

// Holds every refresh at its start until the test lets it go.
class GatedManager : public HardwareManager {
public:
    // Atomic because the worker raises it while the test thread reads it.
    std::atomic<int> started{0};

    void open() {
        std::lock_guard lock(mutex_);
        // Never set back to false, so refreshes after the first release pass straight through.
        open_ = true;
        condition_.notify_all();
    }

protected:
    void update() override {
        // Counted before the wait, so a test can tell that a refresh has begun while it is still
        // held.
        ++started;
        {
            std::unique_lock lock(mutex_);
            // The condition is tested before sleeping as well, so an open() that came earlier is
            // not missed. The lock is released before the real sampling below starts.
            condition_.wait(lock, [this] { return open_; });
        }
        HardwareManager::update();
    }

private:
    std::mutex mutex_;
    std::condition_variable condition_;
    bool open_ = false;
};

// A laptop on battery, a manual clock, and the posts of the notification
// with what an observer saw at each.
class HardwareManagerTest : public ::testing::Test {
protected:
    // The second tree is laid over the laptop's and puts it on battery, which is why the tests
    // expect the discharge state.
    zrtest::ScopedMachine machine{{"laptop", "laptop-on-battery"}};
    ScopedManualClock clock;

    struct Post {
        std::shared_ptr<NSObject> object;
        // The defaults from here on differ from what the tests expect (level -1, still updating),
        // so a post recorded without a living manager can't pass by accident.
        bool userInfoIsNull = false;
        bool cpuPublished = false;
        std::size_t ramRecords = 0;
        std::vector<BatteryChartPoint> history;
        std::int64_t batteryLevel = -1;
        BatteryState batteryState = BatteryState::keep;
        bool isUpdating = true;
    };
    std::vector<Post> posts;
    std::shared_ptr<NSObject> token;

    void observe(const std::shared_ptr<HardwareManager>& manager) {
        // A strong pointer here would keep the manager alive through its own observer, and the
        // test that releases the manager relies on its being destroyed.
        std::weak_ptr<HardwareManager> weak = manager;
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            NotificationNameHardwareInfoUpdate, Any(), nullptr, [this, weak](const NSNotificationPtr& note) {
                // The values are copied during the post, because later refreshes would change what
                // the manager returns by the time a test looks.
                Post post;
                post.object = note->object().asObject();
                post.userInfoIsNull = note->userInfo().isNull();
                if (auto m = weak.lock()) {
                    post.cpuPublished = m->cpu()->usage().has_value();
                    post.ramRecords = m->ram()->useRecords().size();
                    post.isUpdating = m->isUpdating();
                    post.batteryLevel = m->battery()->powerSourceInfo()->currentCapacity;
                    post.batteryState = HardwareManager::historyState(*m->battery()->powerSourceInfo());
                }
                post.history = history();
                posts.push_back(post);
            });
    }
    ~HardwareManagerTest() override {
        // The observer block uses this fixture, so it has to be gone before the fixture's members
        // are destroyed.
        if (token) NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    }

    // Serves the main run loop until `count` posts have arrived (bounded).
    void serveUntilPosts(std::size_t count) {
        // The worker runs in real time even though the clock is manual, hence the repeated passes
        // with a yield. When the bound is reached the function just returns, and the caller's
        // check of the count reports the failure.
        for (int i = 0; i < 200000 && posts.size() < count; ++i) {
            serveMain();
            std::this_thread::yield();
        }
    }
    void tick() {
        // Two seconds match refreshSecond(), so one call makes the timer due exactly once.
        clock.advance(2.0);
        serveMain();
    }
};

TEST_F(HardwareManagerTest, ConstructionBuildsReadersAndNoTimer) {
    auto manager = HardwareManager::create();
    EXPECT_TRUE(manager->cpu() && manager->gpu() && manager->ram() && manager->disk() && manager->battery() &&
                manager->network() && manager->fan());
    EXPECT_FALSE(manager->timer());
    EXPECT_EQ(manager->refreshSecond(), 2);
    EXPECT_FALSE(manager->isUpdating());
    // Nothing has been published yet, so the battery still shows its empty starting text.
    EXPECT_EQ(manager->battery()->health(), "");
}

TEST_F(HardwareManagerTest, EachTickPublishesThenPostsWithTheManagerAsObject) {
    auto manager = HardwareManager::create();
    observe(manager);
    manager->start();
    ASSERT_TRUE(manager->timer());
    EXPECT_TRUE(manager->timer()->isValid());

    // Nothing is sampled when starting, nor before the first 2 seconds.
    serveMain();
    clock.advance(1.9);
    serveMain();
    EXPECT_FALSE(manager->isUpdating());
    EXPECT_TRUE(posts.empty());

    // 1.9 s and 0.1 s add up to the 2 s interval, which makes the timer due.
    clock.advance(0.1);
    serveMain();
    // The tick has just started the refresh. Its results need further passes of the main loop, so
    // it still counts as running here, whereas the post below finds it finished.
    EXPECT_TRUE(manager->isUpdating());
    serveUntilPosts(1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].object, manager);
    EXPECT_TRUE(posts[0].userInfoIsNull);
    EXPECT_TRUE(posts[0].cpuPublished);
    EXPECT_EQ(posts[0].ramRecords, 1u);
    EXPECT_FALSE(posts[0].isUpdating);
    // The battery point is in the history when observers hear of the
    // refresh (the program's earlier tests may have added it already).
    ASSERT_FALSE(posts[0].history.empty());
    EXPECT_GT(posts[0].batteryLevel, 0);
    EXPECT_EQ(posts[0].history.back().level, posts[0].batteryLevel);
    EXPECT_EQ(posts[0].history.back().state, BatteryState::discharge);
    EXPECT_EQ(posts[0].batteryState, BatteryState::discharge);

    tick();
    serveUntilPosts(2);
    ASSERT_EQ(posts.size(), 2u);
    // The fresh manager had one memory record at its first post; the second refresh adds one more.
    EXPECT_EQ(posts[1].ramRecords, 2u);
}

TEST_F(HardwareManagerTest, BatteryPointIsAppendedBeforeTheReadersPublish) {
    auto manager = HardwareManager::create();
    observe(manager);
    const std::size_t before = history().size();
    // The history queue is held, so the refresh waits at its append.
    std::mutex gateMutex;
    std::condition_variable gateChanged;
    bool held = false, released = false;
    BatteryHistoryStore::shared()->queue()->async([&] {
        // Waiting on the condition gives up gateMutex, so the test can take it while this block
        // goes on occupying the queue.
        std::unique_lock lock(gateMutex);
        held = true;
        gateChanged.notify_all();
        gateChanged.wait(lock, [&] { return released; });
    });
    {
        std::unique_lock lock(gateMutex);
        // Waits until the block is really running. If the refresh started sooner, its append could
        // get in ahead of the hold.
        gateChanged.wait(lock, [&] { return held; });
    }
    manager->start();
    tick();
    ASSERT_TRUE(manager->isUpdating());
    // However long the main thread is served, the readers' values stay
    // unpublished while the point has not been appended.
    for (int i = 0; i < 20000; ++i) {
        serveMain();
        std::this_thread::yield();
    }
    // Zero is the level before the first publish, unlike the level above 0 checked after the
    // release.
    EXPECT_EQ(manager->battery()->powerSourceInfo()->currentCapacity, 0);
    EXPECT_FALSE(manager->cpu()->usage().has_value());
    EXPECT_TRUE(posts.empty());

    {
        std::lock_guard lock(gateMutex);
        released = true;
        gateChanged.notify_all();
    }
    serveUntilPosts(1);
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_GT(posts[0].batteryLevel, 0);
    ASSERT_FALSE(posts[0].history.empty());
    // The size may stay the same, since an earlier test may already have added this point.
    EXPECT_GE(posts[0].history.size(), before);
    EXPECT_EQ(posts[0].history.back().level, posts[0].batteryLevel);
    EXPECT_EQ(posts[0].history.back().state, BatteryState::discharge);
}

TEST_F(HardwareManagerTest, TimerRunsInTheDefaultModeOnly) {
    auto manager = HardwareManager::create();
    manager->start();
    clock.advance(2.0);
    // The timer is already due, but this mode doesn't serve it. The next pass, in the default
    // mode, fires it without any further advance of the clock.
    serveMain(NSModalPanelRunLoopMode);
    EXPECT_FALSE(manager->isUpdating());
    serveMain();
    EXPECT_TRUE(manager->isUpdating());
    // Observing this late still catches the post, because it can't arrive until the main loop is
    // served again.
    observe(manager);
    serveUntilPosts(1);
    EXPECT_EQ(posts.size(), 1u);
}

TEST_F(HardwareManagerTest, TicksDuringALongRefreshStartNothing) {
    auto manager = std::make_shared<GatedManager>();
    observe(manager);
    manager->start();
    tick();
    // Gives the worker time to enter update(). Without this wait the count of 1 below could be
    // checked too early.
    for (int i = 0; i < 1000000 && manager->started == 0; ++i) std::this_thread::yield();
    EXPECT_EQ(manager->started, 1);
    tick();
    tick();
    EXPECT_TRUE(manager->isUpdating());
    EXPECT_EQ(manager->started, 1);
    EXPECT_TRUE(posts.empty());

    manager->open();
    serveUntilPosts(1);
    EXPECT_EQ(posts.size(), 1u);
    EXPECT_FALSE(manager->isUpdating());
    // The two ticks that came during the hold were dropped and not saved up: the count stays at 1
    // until a new tick arrives.
    EXPECT_EQ(manager->started, 1);

    tick();
    serveUntilPosts(2);
    EXPECT_EQ(manager->started, 2);
    EXPECT_EQ(posts.size(), 2u);
}

TEST_F(HardwareManagerTest, ReleasedManagerStartsNothingAndItsTimerEnds) {
    auto manager = HardwareManager::create();
    observe(manager);
    manager->start();
    // Kept separately so that the timer can still be examined once the manager is gone.
    std::shared_ptr<NSTimer> timer = manager->timer();
    std::weak_ptr<HardwareManager> weak = manager;
    manager.reset();
    // Shows that neither the running timer nor the observer owns the manager.
    EXPECT_TRUE(weak.expired());
    tick();
    // Many passes, so that a refresh started by mistake would have the chance to post and be
    // noticed.
    for (int i = 0; i < 1000; ++i) serveMain();
    EXPECT_TRUE(posts.empty());
    EXPECT_FALSE(timer->isValid());
}

// Refreshes back to back on a worker, as a program quitting in the middle of
// one leaves it.
class RefreshingManager : public HardwareManager {
public:
    std::atomic<int> refreshes{0};
    // Calls update() directly, without timer or ticks, so the worker is nearly always in the
    // middle of sampling. It never returns; the process has to end around it.
    void refreshForever() {
        for (;;) {
            update();
            ++refreshes;
        }
    }
};

TEST_F(HardwareManagerTest, ExitingDuringARefreshTouchesNothingDestroyed) {
    // In this style the child process runs the test program afresh up to the EXPECT_EXIT
    // statement, instead of going on from a bare fork, which is unreliable once other threads
    // exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    auto exitWhileRefreshing = [] {
        auto manager = std::make_shared<RefreshingManager>();
        // The task holds its own pointer and its loop never ends, so the manager itself is not
        // destroyed before the process exits.
        Task::detached(TaskPriority::userInitiated, [manager] { manager->refreshForever(); });
        // The main thread publishes a few refreshes, then exits just as the
        // worker starts sampling the next.
        while (manager->refreshes < 20) DispatchQueue::drainMainQueue();
        // std::exit destroys the objects with static lifetime while the worker is still sampling,
        // which is the situation under test. A crash there would end the child by a signal instead
        // of with code 0.
        std::exit(0);
    };
    // The point at which the exit meets the worker differs from run to run, so several rounds are
    // tried.
    for (int round = 0; round < 4; ++round)
        EXPECT_EXIT(exitWhileRefreshing(), ::testing::ExitedWithCode(0), "") << "round " << round;
}

TEST(HardwareManagerChoices, ShownGraphicsDevice) {
    auto device = [](bool lowPower, std::uint64_t id) {
        GraphicsCard card;
        card.registryID = id;
        card.integrated = lowPower;
        card.name = "card" + std::to_string(id);
        return std::make_shared<GPU>(MTLDevice(card), std::vector<GPUUsage>{});
    };
    // An empty list gives a blank device and not a null pointer, so whoever shows it can read its
    // values without a check.
    auto none = HardwareManager::shownGPU({});
    ASSERT_TRUE(none);
    EXPECT_EQ(none->name(), "");
    EXPECT_FALSE(none->usage());
    EXPECT_TRUE(none->records().empty());

    auto only = device(true, 1);
    EXPECT_EQ(HardwareManager::shownGPU({only}), only);
    auto lowFirst = device(true, 1), discrete = device(false, 2);
    // A device that isn't low-power is preferred even when it comes second. With low-power devices
    // alone, the first one is taken, as the last case shows.
    EXPECT_EQ(HardwareManager::shownGPU({lowFirst, discrete}), discrete);
    auto a = device(true, 1), b = device(true, 2);
    EXPECT_EQ(HardwareManager::shownGPU({a, b}), a);
}

// The charging flag decides first, whatever the source text says. Without it, the exact text
// "Battery Power" means discharge; other texts, including the same words in lower case, give keep.
TEST(HardwareManagerChoices, HistoryStateOfAPowerSourceReading) {
    struct Case {
        bool charging;
        const char* state;
        BatteryState expected;
    } cases[] = {
        {false, "Battery Power", BatteryState::discharge}, {false, "AC Power", BatteryState::keep},
        {true, "Battery Power", BatteryState::charging},   {true, "AC Power", BatteryState::charging},
        {false, "", BatteryState::keep},                   {false, "battery power", BatteryState::keep},
    };
    for (const auto& c : cases) {
        PowerSourceInfo info;
        info.isCharging = c.charging;
        info.powerSourceState = c.state;
        EXPECT_EQ(HardwareManager::historyState(info), c.expected) << c.state << " " << c.charging;
    }
}

}  // namespace
