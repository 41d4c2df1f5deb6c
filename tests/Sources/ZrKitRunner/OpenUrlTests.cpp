/*
 * Tests both forms of OpenUrl against an emulated desktop. The home folder registers a handler for
 * https, and a fake xdg-open placed first in PATH writes its arguments to a FIFO, which the test
 * reads to learn what was passed on. Refused addresses are checked by the false result and the log
 * line.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AppTestSupport.h"
#include "ZrKit/ProcessRunner.h"

namespace {

using zrtest::CapturedLog;

// A desktop with a handler for web addresses, and an xdg-open that writes
// what it was given into a FIFO.
class OpenUrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(zrtest::writeFile(machine_.home() + "/.config/mimeapps.list",
                                      "[Default Applications]\nx-scheme-handler/https=browser.desktop\n"));
        ASSERT_TRUE(zrtest::writeFile(machine_.home() + "/.local/share/applications/browser.desktop",
                                      "[Desktop Entry]\nType=Application\nName=Browser\nExec=/bin/true %u\n"));
        // Opening a FIFO for reading blocks until a writer appears, so opened() needs no polling,
        // but it would hang if xdg-open had not been started.
        ASSERT_EQ(::mkfifo(opened_.c_str(), 0600), 0);
        ASSERT_TRUE(zrtest::writeFile(bin_ / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened_ + "'\n", 0755));
    }
    // What xdg-open was given; only to be asked once it was started.
    std::string opened() { return zrtest::readFile(opened_); }

    zrtest::ScopedApplicationsMachine machine_;
    zrtest::TempDir bin_;
    // Must follow bin_, whose path it uses, as path_ does below.
    std::string opened_ = bin_ / "opened";
    zrtest::ScopedEnv path_{"PATH", (bin_.path() + ":/usr/bin:/bin").c_str()};
};

TEST_F(OpenUrlTest, TextThatIsNotAURLIsRefusedAfterTheLogLine) {
    CapturedLog log;
    // The space makes this text an invalid URL; the log line is still written first.
    EXPECT_FALSE(OpenUrl("https://example.invalid/a b"));
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Open url: https://example.invalid/a b"});
}

TEST_F(OpenUrlTest, AHandledAddressGoesToTheDesktop) {
    CapturedLog log;
    ASSERT_TRUE(OpenUrl("https://example.invalid/support?lang=en"));
    EXPECT_EQ(opened(), "https://example.invalid/support?lang=en\n");
    EXPECT_EQ(log.messages(), std::vector<std::string>{"Open url: https://example.invalid/support?lang=en"});
    // Nothing handles this scheme.
    EXPECT_FALSE(OpenUrl("velmoraofflinemenu://app/quit"));
}

TEST_F(OpenUrlTest, TheURLFormLogsOnlyThePath) {
    CapturedLog log;
    ASSERT_TRUE(OpenUrl(NSURL::URLWithString("https://example.invalid/more/apps?from=menu")));
    EXPECT_EQ(opened(), "https://example.invalid/more/apps?from=menu\n");
    EXPECT_FALSE(OpenUrl(NSURL::fileURLWithPath(machine_.home() + "/missing.txt")));
    EXPECT_FALSE(OpenUrl(NSURLPtr()));
    // The URL form logs neither host nor query, while the whole address still reaches xdg-open. A
    // missing file and a null URL are refused but logged too, the null one with an empty path.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"Open url: /more/apps", "Open url: " + machine_.home() + "/missing.txt",
                                        "Open url: "}));
}

}  // namespace
