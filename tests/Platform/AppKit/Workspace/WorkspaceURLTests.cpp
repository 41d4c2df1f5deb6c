// The workspace's handlers for URLs and opening them through xdg-open.

#include <gtest/gtest.h>

#include "AppKit/NSWorkspace.h"
#include "WorkspaceSupport.h"
#include "XDGEnvironment.h"

namespace {

// Checks which application is chosen for a URL and that opening one hands it to xdg-open. Lookups
// run against the desktop files of the XDG test environment, and this helper turns "no handler"
// into an empty path for easy comparison. The OpenURL fixture puts a script named xdg-open first
// on PATH. The script writes its arguments to a file next to itself, and recorded() waits for that
// file, so a test sees exactly what was passed on.
std::string handlerPath(const std::string& url) {
    auto handler = NSWorkspace::sharedWorkspace()->URLForApplicationToOpenURL(NSURL::URLWithString(url));
    return handler ? handler->path() : "";
}

TEST(WorkspaceURLs, HandlerOfSchemesAndFiles) {
    zrtest::XDGEnvironment xdg;
    const std::string apps = zrtest::fixturePath("workspace/xdg/data-dirs/applications/");
    zrtest::TempDir files;
    zrtest::writeFile(files / "read me.txt", "x");
    zrtest::writeFile(files / "a.notes.txt", "x");
    zrtest::writeFile(files / "upper.ZR", "x");
    zrtest::writeFile(files / "lower.zr", "x");
    // Schemes match without regard to case but only as a whole: one that merely begins with a
    // handled scheme gets no handler. File URLs are decoded first, so read%20me.txt finds "read
    // me.txt", and a folder has a handler of its own.
    struct Case {
        std::string url;
        std::string handler;
    } cases[] = {
        {"https://example.invalid/page", apps + "other-browser.desktop"},
        {"HTTPS://example.invalid/", apps + "other-browser.desktop"},
        {"velmoraoffline://app/setting?index=0",
         zrtest::fixturePath("workspace/xdg/data/applications/velmora-offline.desktop")},
        {"velmoraofflinemenu://app/quit", ""},
        {"file://" + files.path(), apps + "files.desktop"},
        {"file://" + files.path() + "/read%20me.txt", apps + "editor.desktop"},
        {"file://" + files.path() + "/a.notes.txt", ""},  // text/x-zr-notes outweighs text/plain, no handler
        {"file://" + files.path() + "/upper.ZR", ""},
        {"file://" + files.path() + "/lower.zr", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(handlerPath(c.url), c.handler) << c.url;
    EXPECT_FALSE(NSWorkspace::sharedWorkspace()->URLForApplicationToOpenURL(nullptr));
}

class OpenURL : public ::testing::Test {
protected:
    // The script's folder precedes /usr/bin, so it wins over an installed xdg-open. bin_ must be
    // declared before path_, which reads it.
    OpenURL() : path_("PATH", (bin_.path() + ":/usr/bin:/bin").c_str()) {
        // A stand-in for xdg-open that records its arguments, one per line.
        zrtest::writeFile(bin_ / "xdg-open", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n",
                          0755);
    }
    // If nothing is recorded in time the result is empty, and the caller's comparison fails.
    std::string recorded() {
        std::string args;
        zrtest::runMainUntil([&] { return !(args = zrtest::readFile(bin_ / "xdg-open.args")).empty(); });
        return args;
    }
    zrtest::XDGEnvironment xdg_;
    zrtest::TempDir bin_;
    zrtest::ScopedEnv path_;
};

TEST_F(OpenURL, HandledURLGoesToXdgOpen) {
    auto workspace = NSWorkspace::sharedWorkspace();
    EXPECT_TRUE(workspace->openURL(NSURL::URLWithString("velmoraoffline://app/setting?index=0")));
    EXPECT_EQ(recorded(), "velmoraoffline://app/setting?index=0\n");
}

// A file is passed as a plain path, with its space as it is and not as %20. One that does not
// exist is refused.
TEST_F(OpenURL, FileURLGoesAsPath) {
    zrtest::TempDir dir;
    zrtest::writeFile(dir / "my file.txt", "x");
    EXPECT_TRUE(NSWorkspace::sharedWorkspace()->openURL(NSURL::fileURLWithPath(dir / "my file.txt")));
    EXPECT_EQ(recorded(), dir / "my file.txt\n");
    EXPECT_FALSE(NSWorkspace::sharedWorkspace()->openURL(NSURL::fileURLWithPath(dir / "missing")));
}

// Both calls share one counter, so the wait ends only when each handler has run.
TEST_F(OpenURL, CompletionReportsOnTheMainQueue) {
    auto workspace = NSWorkspace::sharedWorkspace();
    auto config = NSWorkspaceOpenConfiguration::configuration();
    config->setActivates(false);
    int calls = 0;
    NSErrorPtr handledError, unhandledError;
    workspace->openURL(NSURL::URLWithString("https://example.invalid/"), config,
                       [&](NSRunningApplicationPtr app, NSErrorPtr error) {
                           EXPECT_TRUE(IsMainThread());
                           // Success comes without an application object, as the URL goes to
                           // xdg-open and not to a program the workspace starts itself.
                           EXPECT_FALSE(app);
                           handledError = error;
                           ++calls;
                       });
    workspace->openURL(NSURL::URLWithString("nothing-handles-this:x"), config,
                       [&](NSRunningApplicationPtr, NSErrorPtr error) {
                           unhandledError = error;
                           ++calls;
                       });
    EXPECT_EQ(calls, 0);  // never inside the call
    ASSERT_TRUE(zrtest::runMainUntil([&] { return calls == 2; }));
    EXPECT_FALSE(handledError);
    ASSERT_TRUE(unhandledError);
    EXPECT_EQ(unhandledError->domain(), NSOSStatusErrorDomain);
    EXPECT_EQ(unhandledError->code(), kLSApplicationNotFoundErr);
    // Only the handled URL reached xdg-open; the other was turned down before.
    EXPECT_EQ(recorded(), "https://example.invalid/\n");
}

TEST_F(OpenURL, UnhandledOrWithoutXdgOpenIsFalse) {
    auto workspace = NSWorkspace::sharedWorkspace();
    EXPECT_FALSE(workspace->openURL(NSURL::URLWithString("velmoraofflinemenu://app/quit")));
    EXPECT_FALSE(workspace->openURL(nullptr));
    // The https URL does have a handler, so here the call fails only because no xdg-open can be
    // found on PATH.
    zrtest::ScopedEnv emptyPath("PATH", "/nonexistent");
    EXPECT_FALSE(workspace->openURL(NSURL::URLWithString("https://example.invalid/")));
    // None of the three refused calls may have run the script.
    EXPECT_TRUE(zrtest::readFile(bin_ / "xdg-open.args").empty());
}

}  // namespace
