/*
 * Tests NSURLSession with real transfers from a loopback server in the same process, and the rules
 * of StoreSettings for which addresses may be requested. A session test queues the server's
 * answers first, then calls fetch(), which starts a data task and blocks until its completion
 * handler has run. The StoreSettings test needs no network: it only switches an environment
 * variable and asks about addresses.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSURLSession.h"
#include "Foundation/StoreSettings.h"
#include "Sources/ZrKitRunner/LoopbackHttpServer.h"
#include "Support/TestSupport.h"

namespace {

// What the completion handler received, together with the label of the queue it ran on.
struct Outcome {
    std::optional<NSData> data;
    std::optional<NSHTTPURLResponse> response;
    NSErrorPtr error;
    std::string queue;
};

// Starts the request and waits for its handler, looking every 10 milliseconds up to 1000 times,
// about ten seconds in all.
Outcome fetch(const std::shared_ptr<NSURLSession>& session, const std::string& url) {
    std::atomic<bool> done{false};
    Outcome outcome;
    session->dataTaskWithURL(NSURL::URLWithString(url), [&](std::optional<NSData> d, std::optional<NSHTTPURLResponse> r,
                                                            NSErrorPtr e) {
        outcome = {d, r, e, DispatchQueue::currentLabel()};
        // Set last: the waiting thread reads outcome once it sees this flag, so everything must be
        // stored by then.
        done = true;
    })->resume();
    // A real transfer on the real clock.
    for (int i = 0; i < 1000 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(done);
    return outcome;
}

// The two queued answers are served in order. A 404 is still a completed exchange: it brings a
// body and a response and no error.
TEST(URLSession, AnyStatusIsAnAnswerOnTheSessionsQueue) {
    zrtest::LoopbackHttpServer server;
    server.respond({200, "{\"ok\":true}"});
    server.respond({404, "missing"});
    auto session = NSURLSession::create();
    auto ok = fetch(session, server.baseURL() + "/a");
    ASSERT_TRUE(ok.data);
    EXPECT_EQ(ok.data->string(), "{\"ok\":true}");
    EXPECT_EQ(ok.response->statusCode, 200);
    EXPECT_EQ(ok.queue, "NSURLSession delegate queue");
    auto missing = fetch(session, server.baseURL() + "/b");
    ASSERT_TRUE(missing.data);
    EXPECT_EQ(missing.data->string(), "missing");
    EXPECT_EQ(missing.response->statusCode, 404);
    EXPECT_FALSE(missing.error);
}

TEST(URLSession, TransportFailuresAndOversizeBodiesAreErrors) {
    zrtest::LoopbackHttpServer server;
    server.respond({200, std::string(5000, 'x')});
    auto session = NSURLSession::create();
    // The body has 5000 bytes, five times this cap. The task must then fail without handing over
    // the part that fitted.
    session->setMaximumBodySize(1000);
    auto large = fetch(session, server.baseURL() + "/big");
    EXPECT_FALSE(large.data);
    ASSERT_TRUE(large.error);
    EXPECT_EQ(large.error->code(), NSURLErrorDataLengthExceedsMaximum);
    // Nothing listens on this port, so the connection itself is refused.
    auto refused = fetch(session, "http://127.0.0.1:" + std::to_string(zrtest::closedLoopbackPort()) + "/");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code(), NSURLErrorCannotConnectToHost);
    for (const char* other : {"ftp://127.0.0.1/x", "file:///etc/hostname"}) {
        auto unsupported = fetch(session, other);
        ASSERT_TRUE(unsupported.error) << other;
        EXPECT_EQ(unsupported.error->code(), NSURLErrorUnsupportedURL);
    }
}

TEST(StoreSettings, PlainHttpOnlyToLoopbackAndOnlyWhenAllowed) {
    struct Case {
        const char* url;
        bool allowedWithSetting, allowedWithout;
    } cases[] = {{"https://example.invalid/x", true, true},    {"http://example.invalid/x", false, false},
                 {"http://127.0.0.1:8080/x", true, false},    {"http://127.5.0.1/x", true, false},
                 {"http://[::1]:80/x", true, false},          {"http://localhost/x", true, false},
                 {"http://128.0.0.1/x", false, false},        {"ftp://127.0.0.1/x", false, false},
                 {"https:///nohost", false, false}};
    for (const auto& c : cases) {
        {
            zrtest::ScopedEnv allow("ZR_ALLOW_LOOPBACK_HTTP", "1");
            EXPECT_EQ(StoreSettings::isPermittedRequestURL(NSURL::URLWithString(c.url)), c.allowedWithSetting) << c.url;
        }
        // The block above has ended, so its setting is no longer in force when this one begins.
        zrtest::ScopedEnv deny("ZR_ALLOW_LOOPBACK_HTTP", nullptr);
        EXPECT_EQ(StoreSettings::isPermittedRequestURL(NSURL::URLWithString(c.url)), c.allowedWithout) << c.url;
    }
    zrtest::ScopedEnv allow("ZR_ALLOW_LOOPBACK_HTTP", "1");
    // With the setting on, a loopback host gets http even with a port attached, while other hosts
    // keep https.
    EXPECT_EQ(StoreSettings::schemeForHost("127.0.0.1:9000"), "http");
    EXPECT_EQ(StoreSettings::schemeForHost("itunes.example.invalid"), "https");
}

}  // namespace
