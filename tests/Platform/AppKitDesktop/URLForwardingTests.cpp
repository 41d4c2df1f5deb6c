/*
 * Checks that one instance for a bundle identifier serves on the session bus while later starts
 * hand it their URLs, or bring it forward when they have none. The later start comes from a
 * spawned process or a second thread, because the first instance needs the main run loop to answer
 * it. Deliveries are collected as one list per callback, so the tests see both how URLs were
 * grouped and whether something arrived twice. The last two tests cover the naming and argument
 * rules without a bus.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <thread>

#include "AppKit/URLForwarding.h"
#include "DesktopBus.h"

extern char** environ;

namespace {

constexpr const char* kBundle = "com.Quarnix.VelmoraMenu";

using desktoptest::texts;

class Forwarding : public desktoptest::DesktopBus {
protected:
    // Each delivery becomes one entry in received_. The callback holds the fixture's pointer, so
    // the returned object must not outlive the test.
    std::unique_ptr<URLForwarding> startFirst(std::vector<std::string> launch) {
        std::vector<NSURLPtr> urls;
        for (const auto& t : launch) urls.push_back(NSURL::URLWithString(t));
        return URLForwarding::start(connect(), kBundle, urls, [this](const std::vector<NSURLPtr>& u) {
            received_.push_back(texts(u));
        });
    }
    // Turns the run loop a little longer after the expected result, so that a repeated delivery
    // would show up before the final comparison.
    void serveBriefly() {
        for (int i = 0; i < 5; ++i)
            NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(0.01));
    }
    std::vector<std::vector<std::string>> received_;
};

TEST_F(Forwarding, ALaterStartHandsItsURLsToTheRunningInstanceAndEndsWithZero) {
    auto first = startFirst({"velmoraofflinemenu://app/start"});
    ASSERT_EQ(first->outcome(), URLForwarding::Outcome::serving);
    // The first instance's own launch URLs come through the same callback, but from the run loop
    // after start() has returned.
    ASSERT_TRUE(zrtest::runMainUntil([&] { return received_.size() == 1; }));

    // The flag is there to be left out: only the two URLs may reach the running instance, together
    // and in order.
    const char* argv[] = {ZR_URL_FORWARDING_PEER, kBundle, "--flag", "velmoraofflinemenu://app/quit",
                          "velmoraofflinemenu://config/sync?languageType=3", nullptr};
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = -1;
    // Polled without blocking from within the run loop. A blocking wait would stop the loop that
    // has to answer the new process, and neither would get on.
    ASSERT_TRUE(zrtest::runMainUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ASSERT_TRUE(zrtest::runMainUntil([&] { return received_.size() == 2; }));
    serveBriefly();
    EXPECT_EQ(received_, (std::vector<std::vector<std::string>>{
                             {"velmoraofflinemenu://app/start"},
                             {"velmoraofflinemenu://app/quit", "velmoraofflinemenu://config/sync?languageType=3"}}));
}

TEST_F(Forwarding, TwoInstancesInOneProcessMeetOnTheBus) {
    auto first = startFirst({});
    ASSERT_EQ(first->outcome(), URLForwarding::Outcome::serving);
    std::atomic<bool> done{false};
    // Starts with a value other than the expected one, so a failed connection in the thread cannot
    // pass. It needs no atomic because it is read after the join.
    URLForwarding::Outcome secondOutcome = URLForwarding::Outcome::alone;
    int secondDeliveries = 0;
    std::thread second([&] {
        auto connection = DBusConnection::open(DBusConnection::Bus::session);
        if (connection) {
            auto forwarding = URLForwarding::start(connection, kBundle, {NSURL::URLWithString("velmora://x")},
                                                   [&](const std::vector<NSURLPtr>&) { ++secondDeliveries; });
            secondOutcome = forwarding->outcome();
        }
        done = true;
    });
    bool finished = zrtest::runMainUntil([&] { return done.load() && received_.size() == 1; });
    // Joined before the assertion, which may leave the function: destroying a thread that is still
    // joinable ends the whole process.
    second.join();
    ASSERT_TRUE(finished);
    serveBriefly();
    EXPECT_EQ(secondOutcome, URLForwarding::Outcome::forwarded);
    EXPECT_EQ(secondDeliveries, 0);
    EXPECT_EQ(received_, (std::vector<std::vector<std::string>>{{"velmora://x"}}));
}

TEST_F(Forwarding, AStartWithoutURLsBesideARunningInstanceBringsItForward) {
    int activations = 0;
    // With no URLs at either start the URL callback must stay silent, and the last argument is
    // called in its place when another start comes.
    auto first = URLForwarding::start(
        connect(), kBundle, {}, [](const std::vector<NSURLPtr>&) { FAIL(); }, [&] { ++activations; });
    ASSERT_EQ(first->outcome(), URLForwarding::Outcome::serving);
    std::atomic<bool> done{false};
    URLForwarding::Outcome secondOutcome = URLForwarding::Outcome::serving;
    std::thread second([&] {
        if (auto connection = DBusConnection::open(DBusConnection::Bus::session))
            secondOutcome = URLForwarding::start(connection, kBundle, {}, [](const std::vector<NSURLPtr>&) {})->outcome();
        done = true;
    });
    bool finished = zrtest::runMainUntil([&] { return done.load() && activations == 1; });
    second.join();
    ASSERT_TRUE(finished);
    serveBriefly();
    EXPECT_EQ(secondOutcome, URLForwarding::Outcome::forwarded);
    EXPECT_EQ(activations, 1);
}

TEST_F(Forwarding, TheNameIsFreeAgainWhenTheInstanceGoes) {
    // Destroying the instance gives up the bus name. If it were still taken, the next start would
    // forward its URL and not serve.
    startFirst({}).reset();
    auto again = startFirst({"velmora://again"});
    EXPECT_EQ(again->outcome(), URLForwarding::Outcome::serving);
    ASSERT_TRUE(zrtest::runMainUntil([&] { return received_.size() == 1; }));
}

TEST_F(Forwarding, WithoutABusTheLaunchURLsStillArriveOnce) {
    std::vector<std::vector<std::string>> got;
    // A null connection is allowed: the start is then alone, and its URLs still come later through
    // the run loop, a single time.
    auto forwarding = URLForwarding::start(nullptr, kBundle, {NSURL::URLWithString("velmora://a")},
                                           [&](const std::vector<NSURLPtr>& u) { got.push_back(texts(u)); });
    EXPECT_EQ(forwarding->outcome(), URLForwarding::Outcome::alone);
    ASSERT_TRUE(zrtest::runMainUntil([&] { return got.size() == 1; }));
    serveBriefly();
    EXPECT_EQ(got, (std::vector<std::vector<std::string>>{{"velmora://a"}}));
}

TEST(URLForwardingNames, BusNamesAndPathsFromBundleIdentifiers) {
    struct Case {
        const char* id;
        const char* name;
        const char* path;
    };
    // A hyphen becomes an underscore, an element that begins with a digit gets one in front, and
    // an empty element turns into "_". A lone element gets "app." before it, since a bus name
    // needs at least two. The path is the name with slashes for dots.
    for (auto c : {Case{"com.Quarnix.VelmoraMenu", "com.Quarnix.VelmoraMenu", "/com/Quarnix/VelmoraMenu"},
                   Case{"com.maker.menu-app", "com.maker.menu_app", "/com/maker/menu_app"},
                   Case{"org.7zip.x", "org._7zip.x", "/org/_7zip/x"},
                   Case{"single", "app.single", "/app/single"}, Case{"a..b", "a._.b", "/a/_/b"}}) {
        EXPECT_EQ(URLForwarding::busNameForBundleIdentifier(c.id), c.name) << c.id;
        EXPECT_EQ(URLForwarding::objectPathForBusName(c.name), c.path) << c.id;
    }
}

TEST(URLForwardingNames, OnlyAbsoluteURLsAmongTheArguments) {
    // A flag, its value and a relative path carry no scheme and are dropped. Any scheme is
    // accepted, not just the application's own, and the order is kept.
    auto urls = URLForwarding::URLArguments({"-NSDocumentRevisionsDebugMode", "YES", "velmoraofflinemenu://app/quit",
                                             "relative/path", "https://example.org/a?b=c"});
    EXPECT_EQ(texts(urls), (std::vector<std::string>{"velmoraofflinemenu://app/quit", "https://example.org/a?b=c"}));
}

}  // namespace
