/*
 * Checks a table of notification handlers attached to an object under a key and looked up by
 * notification name. The first test changes one table from several threads, then dispatches from
 * the main thread to count what survived. The second follows a single name through replacing,
 * removing and clearing, and shows when the table comes into being.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "NSObject/NotificationHandlers.h"

namespace {

namespace handlers = zr::notification_handlers;

// The address of this constant identifies the table, not its value, so the same variable must be
// passed to each call.
const char kTableKey = 0;

// The names are unique for each thread and index, so the threads share the table but no entry.
std::string nameOf(int thread, int index) { return "N" + std::to_string(thread) + "." + std::to_string(index); }

TEST(NotificationHandlersTests, ConcurrentChangesOfOneTableAreNotLost) {
    auto object = std::make_shared<NSObject>();
    constexpr int kThreads = 4;
    constexpr int kNames = 300;
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kNames; ++i) {
                std::string name = nameOf(t, i);
                handlers::set(*object, &kTableKey, name, [&calls](const NSNotificationPtr&) { ++calls; });
                // Every other name goes again, racing the other threads' sets.
                if (i % 2) handlers::remove(*object, &kTableKey, name);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kNames; ++i) handlers::dispatch(*object, &kTableKey, NSNotification::create(nameOf(t, i)));
    }
    // Odd indexes were removed, leaving 150 of 300 names for each of 4 threads: 600 calls. A lost
    // set would lower the count, a lost removal would raise it.
    EXPECT_EQ(calls.load(), kThreads * kNames / 2);
    auto table = object->attachmentAs<handlers::Table>(&kTableKey);
    ASSERT_TRUE(table);
    // The size shows that removal erases the entry and does not just leave an empty handler
    // behind.
    EXPECT_EQ(table->size(), static_cast<std::size_t>(kThreads * kNames / 2));
}

TEST(NotificationHandlersTests, ReplacingRemovingAndClearing) {
    auto object = std::make_shared<NSObject>();
    std::vector<std::string> seen;
    auto note = NSNotification::create("A");
    handlers::dispatch(*object, &kTableKey, note);  // no table yet: nothing
    handlers::remove(*object, &kTableKey, "A");
    handlers::clear(*object, &kTableKey);
    // Dispatching, removing and clearing create no table; it first appears with set.
    EXPECT_FALSE(object->hasAttachment(&kTableKey));
    handlers::set(*object, &kTableKey, "A", [&](const NSNotificationPtr&) { seen.push_back("first"); });
    handlers::set(*object, &kTableKey, "A", [&](const NSNotificationPtr&) { seen.push_back("second"); });
    handlers::dispatch(*object, &kTableKey, note);
    handlers::remove(*object, &kTableKey, "A");
    handlers::dispatch(*object, &kTableKey, note);
    handlers::set(*object, &kTableKey, "A", [&](const NSNotificationPtr&) { seen.push_back("third"); });
    handlers::clear(*object, &kTableKey);
    handlers::dispatch(*object, &kTableKey, note);
    // "first" was replaced before any dispatch, and "third" was cleared before its own, so only
    // "second" ran, and only once.
    EXPECT_EQ(seen, std::vector<std::string>{"second"});
    EXPECT_TRUE(object->hasAttachment(&kTableKey));  // an emptied table stays attached
}

}  // namespace
