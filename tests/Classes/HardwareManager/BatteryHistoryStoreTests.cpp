/*
 * Runs the battery history store in a private folder under a manual clock, and compares the points
 * it holds with the JSON it writes. A test typically seeds or clears the file, makes a store,
 * moves the clock, appends points and then reads both the returned list and the file. The seed has
 * to be written before the store is made, since the store loads it once. Access to a store goes
 * through its queue by way of the fixture's helpers, and time stands still unless a test moves it,
 * so dates can be compared exactly.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Dispatch/Clock.h"
#include "Foundation/JSONDecoder.h"
#include "HardwareManager/BatteryHistoryStore.h"
#include "Support/TestSupport.h"
#include "ZrKit/ZrLog.h"
#include "ZrKit/ZrLogOutput.h"

namespace {

namespace fs = std::filesystem;

// The names are the keys that stand for the states in the file. The switch has no default, so a
// compiler can warn when a state is added; the empty string serves only values outside the enum.
const char* name(BatteryState state) {
    switch (state) {
        case BatteryState::charging: return "charging";
        case BatteryState::discharge: return "discharge";
        case BatteryState::keep: return "keep";
    }
    return "";
}

// A private application-support folder and a manual clock for each test.
class BatteryHistoryStoreTest : public ::testing::Test {
protected:
    // The order of these members matters: dataHome needs dir, and the paths below need it too.
    // Destruction runs the other way, so the environment variable is given up before the folder.
    zrtest::TempDir dir;
    zrtest::ScopedEnv dataHome{"XDG_DATA_HOME", (dir / "data").c_str()};
    ScopedManualClock clock;
    const std::string folder = dir / "data/com.Quarnix.VelmoraOffline/records";
    const std::string file = folder + "/battery.json";
    // Where the store puts a file it could not decode. The name below it is the one that saves go
    // through.
    const std::string unreadable = file + ".unreadable";
    const std::string temporary = file + ".tmp";

    // Seconds since the start of 2001 in UTC, the scale that the dates in the file use as well.
    static double now() { return NSDate::now().timeIntervalSinceReferenceDate(); }

    // One element of the file, dated `offset` seconds from now.
    static std::string element(double offset, int level, BatteryState state) {
        char date[64];
        std::snprintf(date, sizeof date, "%.3f", now() + offset);
        // A state is an object with its name as the only key and an empty object as the value, for
        // example {"date":1.000,"level":40,"state":{"keep":{}}}.
        return std::string(R"({"date":)") + date + R"(,"level":)" + std::to_string(level) + R"(,"state":{")" +
               name(state) + R"(":{}}})";
    }
    // Joins the elements into a JSON array. The text is longer than the opening bracket from the
    // second element on, and only then is a comma put in; no elements give []. A failed ASSERT
    // leaves this helper only, not the test that called it.
    void writeHistory(const std::vector<std::string>& elements) {
        std::string text = "[";
        for (const auto& e : elements) text += (text.size() > 1 ? "," : "") + e;
        ASSERT_TRUE(zrtest::writeFile(file, text + "]"));
    }

    // On the store's queue, as the scheduler and the battery tile do.
    static std::vector<BatteryChartPoint> append(const std::shared_ptr<BatteryHistoryStore>& store,
                                                 std::int64_t level, BatteryState state) {
        std::vector<BatteryChartPoint> result;
        // sync returns after the block has run, so result is filled by then and may be captured by
        // reference. Calling this from the store's own queue would deadlock.
        store->queue()->sync([&] { result = store->append(level, state); });
        return result;
    }
    static std::vector<BatteryChartPoint> points(const std::shared_ptr<BatteryHistoryStore>& store) {
        std::vector<BatteryChartPoint> copy;
        // The list is copied while on the queue, so the test can read it later without racing the
        // store.
        store->queue()->sync([&] { copy = store->points(); });
        return copy;
    }
    std::vector<BatteryChartPoint> filePoints() {
        auto decoded = JSONDecoder().decode<std::vector<BatteryChartPoint>>(NSData::fromString(zrtest::readFile(file)));
        // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value.
        // A file that does not decode fails the test, prints its contents and counts as empty.
        EXPECT_TRUE(decoded) << zrtest::readFile(file);
        return decoded.value_or(std::vector<BatteryChartPoint>{});
    }
};

// Turns dates into seconds relative to from: negative values are older, positive ones lie ahead.
std::vector<double> offsets(const std::vector<BatteryChartPoint>& points, double from) {
    std::vector<double> result;
    for (const auto& p : points) result.push_back(p.date.timeIntervalSinceReferenceDate() - from);
    return result;
}

TEST_F(BatteryHistoryStoreTest, LivesInTheMainApplicationsRecordsFolderOnItsOwnQueue) {
    auto store = BatteryHistoryStore::create();
    ASSERT_TRUE(store->fileUrl());
    EXPECT_EQ(store->fileUrl()->path(), file);
    EXPECT_EQ(store->queue()->label(), "BatteryHistoryStore");
    EXPECT_EQ(store->queue()->qos(), DispatchQoS::utility);
    // In seconds: points are kept for one day, and five minutes must pass between points of the
    // same state.
    EXPECT_EQ(store->maxAge(), 86400);
    EXPECT_EQ(store->miniSaveInterval(), 300);
    EXPECT_TRUE(points(store).empty());
    EXPECT_FALSE(fs::exists(folder));  // loading a missing file writes nothing
}

TEST_F(BatteryHistoryStoreTest, TheFirstPointIsAddedAndSavedAtOnceWhateverItsState) {
    for (auto state : {BatteryState::charging, BatteryState::discharge, BatteryState::keep}) {
        // Each state must meet an empty history, or the second round would load the point of the
        // first.
        fs::remove_all(folder);
        auto store = BatteryHistoryStore::create();
        auto list = append(store, 57, state);
        ASSERT_EQ(list.size(), 1u);
        // Exact equality works because the manual clock has not moved since the append.
        EXPECT_EQ(list[0].date, NSDate::now());
        EXPECT_EQ(list[0].level, 57);
        EXPECT_EQ(list[0].state, state);
        char date[64];
        std::snprintf(date, sizeof date, "%.1f", now());
        // Compared byte for byte, which also fixes the order of the keys and the absence of
        // spaces.
        EXPECT_EQ(zrtest::readFile(file), std::string(R"([{"date":)") + date + R"(,"level":57,"state":{")" +
                                              name(state) + R"(":{}}}])");
        EXPECT_FALSE(fs::exists(temporary));
    }
}

TEST_F(BatteryHistoryStoreTest, LevelsAreClampedToZeroThroughHundred) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {120, 100}, {-5, 0}, {0, 0}, {100, 100}, {57, 57}, {INT64_MIN, 0}, {INT64_MAX, 100},
    };
    // One store takes all the cases, and the clock never moves, so the points share one date. That
    // the new one is found at the back therefore also relies on equal dates keeping their order.
    auto store = BatteryHistoryStore::create();
    bool charging = false;
    for (const auto& [level, stored] : cases) {
        charging = !charging;  // a change of state always adds the point
        auto list = append(store, level, charging ? BatteryState::charging : BatteryState::discharge);
        EXPECT_EQ(list.back().level, stored) << level;
        EXPECT_EQ(filePoints().back().level, stored) << level;
    }
}

TEST_F(BatteryHistoryStoreTest, APointIsAddedOnAChangeOfStateOrAfter300Seconds) {
    struct Case {
        double after;
        BatteryState state;
        bool added;
    };
    // The wait is inclusive: 299.9 s is too soon and 300.0 s is enough. A change of state needs no
    // wait, not even when no time has passed.
    const Case cases[] = {
        {299.9, BatteryState::keep, false},
        {300.0, BatteryState::keep, true},
        {4000, BatteryState::keep, true},
        {2, BatteryState::charging, true},
        {0, BatteryState::discharge, true},
    };
    for (const auto& c : cases) {
        fs::remove_all(folder);
        auto store = BatteryHistoryStore::create();
        append(store, 50, BatteryState::keep);
        // A point that is turned away must leave the file exactly as it was.
        const std::string before = zrtest::readFile(file);
        clock.advance(c.after);
        // The level goes from 50 to 60 in each case, and still the first case adds nothing: a
        // change of level alone does not count.
        auto list = append(store, 60, c.state);
        ASSERT_EQ(list.size(), c.added ? 2u : 1u) << c.after;
        EXPECT_EQ(filePoints().size(), list.size()) << c.after;
        if (!c.added) {
            EXPECT_EQ(zrtest::readFile(file), before);
        }
    }
}

TEST_F(BatteryHistoryStoreTest, ThreeChangesOfStateWithinAMinuteAddThreePoints) {
    auto store = BatteryHistoryStore::create();
    append(store, 80, BatteryState::keep);
    for (auto state : {BatteryState::discharge, BatteryState::charging, BatteryState::keep}) {
        // Three steps of 15 s make 45 s, far below the 300 s wait, so the change of state alone
        // lets these points in. With the first point the list has four.
        clock.advance(15);
        append(store, 80, state);
    }
    auto list = points(store);
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[3].state, BatteryState::keep);
    EXPECT_EQ(filePoints().size(), 4u);
}

TEST_F(BatteryHistoryStoreTest, AClockSetBackHoldsPointsOfTheSameStateUntil300SecondsPassTheLastOne) {
    auto store = BatteryHistoryStore::create();
    append(store, 50, BatteryState::keep);
    const double last = now();
    // With the last point at T, the clock goes to T - 600, and the advance below brings it to T -
    // 300. The time since the last point is then negative and counts as too short.
    clock.clock().stepWallTime(-600);
    clock.advance(300);  // 300 s later, but still 300 s before the last point
    EXPECT_EQ(append(store, 50, BatteryState::keep).size(), 1u);
    // Now at T + 299, one second short.
    clock.advance(599);
    EXPECT_EQ(append(store, 50, BatteryState::keep).size(), 1u);
    // Now at T + 300, which is just enough. The wait is counted from the date of the last point
    // and not from the step.
    clock.advance(1);
    auto list = append(store, 50, BatteryState::keep);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_DOUBLE_EQ(list[1].date.timeIntervalSinceReferenceDate() - last, 300);
}

TEST_F(BatteryHistoryStoreTest, AChangeOfStateAddsAPointAndDropsThoseDatedInTheFuture) {
    writeHistory({element(-900, 40, BatteryState::keep), element(1000, 41, BatteryState::keep)});
    auto store = BatteryHistoryStore::create();
    // The last point lies 1000 s ahead and has the same state, so nothing is added. Without an
    // added point there is no pruning either, and the future point stays for now.
    EXPECT_EQ(append(store, 42, BatteryState::keep).size(), 2u);
    auto list = append(store, 43, BatteryState::charging);
    // The change of state adds a point at 0, and the pruning that comes with it removes the one at
    // +1000.
    EXPECT_EQ(offsets(list, now()), (std::vector<double>{-900, 0}));
    EXPECT_EQ(filePoints().size(), 2u);
}

TEST_F(BatteryHistoryStoreTest, TheFileIsLoadedAsStoredAndTheFirstAddedPointPrunesIt) {
    writeHistory({
        element(-60, 70, BatteryState::keep),
        element(-30 * 3600, 90, BatteryState::discharge),
        element(-3600, 80, BatteryState::discharge),
        element(-25 * 3600, 95, BatteryState::discharge),
    });
    auto store = BatteryHistoryStore::create();
    const double start = now();
    // Loading neither sorts nor drops anything: the order is that of the file, including the two
    // points older than a day.
    EXPECT_EQ(offsets(points(store), start), (std::vector<double>{-60, -30 * 3600, -3600, -25 * 3600}));

    auto list = append(store, 60, BatteryState::discharge);  // differs from the last point by position
    // The points of 30 and 25 hours ago are past the 86400 s limit and go. The rest is sorted by
    // date, so -3600 now comes before -60.
    EXPECT_EQ(offsets(list, start), (std::vector<double>{-3600, -60, 0}));
    EXPECT_EQ(offsets(filePoints(), start), (std::vector<double>{-3600, -60, 0}));
}

TEST_F(BatteryHistoryStoreTest, OnlyTheNewest500PointsRemain) {
    std::vector<std::string> elements;
    // Newest first, one a minute, back to 36000 s ago. That is ten hours, so age removes none of
    // them and only the limit on the number applies. The remainder by 101 keeps the levels within
    // 0 to 100.
    for (int i = 1; i <= 600; ++i) elements.push_back(element(-60.0 * i, i % 101, BatteryState::keep));
    writeHistory(elements);
    auto store = BatteryHistoryStore::create();
    EXPECT_EQ(points(store).size(), 600u);

    auto list = append(store, 10, BatteryState::charging);
    ASSERT_EQ(list.size(), 500u);
    auto kept = offsets(list, now());
    // The new point takes one of the 500 places, so 499 old ones stay, the oldest of them from 499
    // minutes ago.
    EXPECT_EQ(kept.front(), -60.0 * 499);
    EXPECT_EQ(kept.back(), 0);
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end()));
    EXPECT_EQ(filePoints().size(), 500u);
}

TEST_F(BatteryHistoryStoreTest, PruneKeepsBothBoundsAndTheOrderOfEqualDates) {
    auto store = BatteryHistoryStore::create();
    const NSDate at = NSDate::now();
    auto point = [&](double offset, int level) {
        return BatteryChartPoint{at.dateByAddingTimeInterval(offset), level, BatteryState::keep};
    };
    std::vector<BatteryChartPoint> list;
    store->queue()->sync([&] {
        // Levels serve as labels here. Points 1 and 4 lie one millisecond outside the bounds and
        // go; 2 and 3 lie exactly on them and stay. Sorting by date gives 3, 7, then 5, 6 and 8,
        // which share a date and must keep their order, then 2.
        store->setPoints({point(0.001, 1), point(0, 2), point(-86400, 3), point(-86400.001, 4), point(-10, 5),
                          point(-10, 6), point(-20, 7), point(-10, 8)});
        store->prune(at);
        list = store->points();
    });
    std::vector<std::int64_t> levels;
    for (const auto& p : list) levels.push_back(p.level);
    EXPECT_EQ(levels, (std::vector<std::int64_t>{3, 7, 5, 6, 8, 2}));
}

TEST_F(BatteryHistoryStoreTest, AFileThatCannotBeDecodedIsKeptBesideAndReplaced) {
    // In turn: a level given as text, a second element with no state, an object in place of the
    // array, an array cut short, and an empty file. One bad element is enough to set the whole
    // file aside.
    const char* damaged[] = {
        R"([{"date":1,"level":"80","state":{"keep":{}}}])",
        R"([{"date":1,"level":80,"state":{"keep":{}}},{"date":2,"level":80,"state":{}}])",
        R"({"date":1,"level":80,"state":{"keep":{}}})",
        "[{\"date\":1,",
        "",
    };
    for (const char* contents : damaged) {
        fs::remove_all(folder);
        // An earlier set-aside file is already there, so the checks below show that the newer one
        // replaces it.
        ASSERT_TRUE(zrtest::writeFile(unreadable, "an older damaged history"));
        ASSERT_TRUE(zrtest::writeFile(file, contents, 0640));
        auto store = BatteryHistoryStore::create();
        EXPECT_TRUE(points(store).empty()) << contents;
        EXPECT_FALSE(fs::exists(file)) << contents;
        EXPECT_EQ(zrtest::readFile(unreadable), contents);
        // The mode 0640 given to the history above must still be there on the set-aside file.
        EXPECT_EQ(fs::status(unreadable).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

        // The store goes on with an empty list after a failed load, and its first save must not
        // touch the set-aside copy.
        append(store, 33, BatteryState::discharge);
        ASSERT_EQ(filePoints().size(), 1u) << contents;
        EXPECT_EQ(zrtest::readFile(unreadable), contents);
    }
}

TEST_F(BatteryHistoryStoreTest, SavingGoesThroughTheTemporaryFileAndNeverWritesThroughALink) {
    writeHistory({element(-900, 40, BatteryState::keep)});
    // The history is made private to its owner. Saving replaces the file, and the last check
    // requires the new one to have the same mode.
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    const std::string outside = dir / "outside.txt";
    ASSERT_TRUE(zrtest::writeFile(outside, "not the history"));
    // The temporary name now leads to a file elsewhere. Writing to that name in the ordinary way
    // would follow the link and overwrite the target.
    fs::create_symlink(outside, temporary);

    auto store = BatteryHistoryStore::create();
    append(store, 41, BatteryState::charging);
    EXPECT_EQ(filePoints().size(), 2u);
    EXPECT_EQ(zrtest::readFile(outside), "not the history");
    // symlink_status looks at the link itself, while exists on the plain path would follow it to
    // its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A kill in the middle of a save leaves the half-written file under the
// name the atomic write gave it; the next save removes such files and
// nothing else.
TEST_F(BatteryHistoryStoreTest, TheNextSaveRemovesWhatKilledSavesLeftBehind) {
    writeHistory({element(-900, 40, BatteryState::keep)});
    // The names end in eight lower-case letters or digits. The first three names in the next list
    // break this rule by length or by capitals, so they must stay.
    const std::vector<std::string> leftovers = {".battery.json.tmp.tmp-a1b2c3d4", ".battery.json.tmp.tmp-zz000000",
                                                ".battery.json.tmp.tmp-q9w8e7r6"};
    for (const auto& name : leftovers) ASSERT_TRUE(zrtest::writeFile(folder + "/" + name, "[{\"date\":"));
    const std::vector<std::string> others = {
        ".battery.json.tmp.tmp-abc",        // not a name the write gives
        ".battery.json.tmp.tmp-ABCDEFGH",   // nor this
        ".battery.json.tmp.tmp-a1b2c3d4e",  // nor this
        ".other.json.tmp-a1b2c3d4",         // another file's write
        "battery.json.unreadable",
    };
    for (const auto& name : others) ASSERT_TRUE(zrtest::writeFile(folder + "/" + name, "keep"));
    // A folder whose name fits the pattern, with something in it. Only files may be removed, so it
    // must survive along with its contents.
    const std::string folderOfThatName = folder + "/.battery.json.tmp.tmp-d1r00000";
    fs::create_directories(folderOfThatName + "/inside");

    auto store = BatteryHistoryStore::create();
    append(store, 41, BatteryState::charging);
    EXPECT_EQ(filePoints().size(), 2u);
    for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(folder + "/" + name)) << name;
    for (const auto& name : others) EXPECT_EQ(zrtest::readFile(folder + "/" + name), "keep") << name;
    EXPECT_TRUE(fs::exists(folderOfThatName + "/inside"));
    EXPECT_FALSE(fs::exists(temporary));
}

TEST_F(BatteryHistoryStoreTest, AFailedSaveLogsOnceKeepsTheListAndTheNextPointTriesAgain) {
    std::mutex mutex;
    std::vector<std::string> lines;
    Zr_LOG_RELEASE = true;
    // The sink may be called on the store's queue while the test reads the lines, hence the mutex.
    zr::detail::setUnifiedLogSinkForTesting([&](const ZrUnifiedLogRecord& record) {
        std::lock_guard lock(mutex);
        lines.push_back(record.message);
    });
    // An ordinary file stands where a parent of the records folder belongs, so the folder cannot
    // be created whatever rights the user has.
    const std::string blocker = dir / "data/com.Quarnix.VelmoraOffline";
    ASSERT_TRUE(zrtest::writeFile(blocker, "a file where the folder belongs"));

    auto store = BatteryHistoryStore::create();
    // The point stays in the list although it could not be saved.
    EXPECT_EQ(append(store, 70, BatteryState::keep).size(), 1u);
    {
        std::lock_guard lock(mutex);
        ASSERT_EQ(lines.size(), 1u);
        // rfind with position 0 tests only the start of the text, so this asks whether the line
        // begins with the message.
        EXPECT_EQ(lines[0].rfind("❌ Battery history save failed: ", 0), 0u) << lines[0];
    }

    fs::remove(blocker);
    // The state stays the same, so the next point is let in only after the full 300 s.
    clock.advance(300);
    EXPECT_EQ(append(store, 69, BatteryState::keep).size(), 2u);
    // Each save writes the whole list, so the point whose own save failed reaches the file with
    // the second one.
    EXPECT_EQ(filePoints().size(), 2u);
    // The sink holds references to the local mutex and lines, so it is taken away before they go
    // out of scope.
    zr::detail::setUnifiedLogSinkForTesting(nullptr);
    Zr_LOG_RELEASE = false;
    EXPECT_EQ(lines.size(), 1u);
}

TEST_F(BatteryHistoryStoreTest, TheSharedStoreIsMadeOnceAndHasLoadedTheFile) {
    // Must come before the first call of shared, because the one store loads the file when it is
    // made.
    writeHistory({element(-60, 40, BatteryState::keep)});
    std::shared_ptr<BatteryHistoryStore> seen[4];
    std::vector<std::thread> threads;
    // Four threads race for the first call. Each writes its own slot, so the slots need no lock,
    // and they are read only after all threads have been joined.
    for (auto& slot : seen) threads.emplace_back([&slot] { slot = BatteryHistoryStore::shared(); });
    for (auto& thread : threads) thread.join();
    for (const auto& store : seen) EXPECT_EQ(store, seen[0]);
    EXPECT_EQ(seen[0]->fileUrl()->path(), file);
    EXPECT_EQ(points(seen[0]).size(), 1u);
}

}  // namespace
