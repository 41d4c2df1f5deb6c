// The command facility on its own: dispatch by scheme, host and action,
// the query readers, and the commands sent to the main application through
// a recording workspace and through the desktop's own handler lookup.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "AppManager/ZrURLScheme.h"
#include "Foundation/NSProcessInfo.h"
#include "Platform/DBus/support/MainLoopWait.h"
#include "Sources/ZrKitRunner/RunnerTestSupport.h"

namespace {

// Tests ZrURLScheme in both directions. For incoming URLs, Dispatch registers handlers that record
// each call as a Call, which is then compared with what the URL should give. For outgoing
// commands, Sending replaces the workspace's lookup and open steps with recording closures, while
// SendingToTheDesktop keeps the shared workspace and surrounds it with temporary XDG folders and a
// fake xdg-open. Handlers and closures live in ZrURLScheme beyond a single test and capture their
// fixture, so each TearDown has to take them out again.
struct Call {
    std::string host;
    std::string path;  // "-" for none
    std::optional<std::vector<NSURLQueryItem>> items;
    bool operator==(const Call&) const = default;
};

// Turns the items into one text in which near cases stay apart: no query is "none" and an empty
// one "[]"; an item without a value gives "x=<nil>;" and one with an empty value "x=;".
std::string describe(const std::optional<std::vector<NSURLQueryItem>>& items) {
    if (!items) return "none";
    std::string text = "[";
    for (const auto& item : *items) text += item.name + "=" + item.value.value_or("<nil>") + ";";
    return text + "]";
}

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        ZrURLScheme::removeAllHandlersForTesting();
        ZrURLScheme::lock()->sync([&] { ZrURLScheme::registerScheme("velmoraofflinemenu", recorder("menu")); });
    }
    void TearDown() override { ZrURLScheme::removeAllHandlersForTesting(); }
    // The tag `who` is joined to the host, as in "menu:app", so a test can tell which registration
    // answered as well as what it received.
    ZrURLScheme::Handler recorder(std::string who) {
        return [this, who](ZrHost host, std::optional<ZrPath> path, const std::optional<std::vector<NSURLQueryItem>>& items) {
            calls.push_back({who + ":" + std::string(zr::rawValue(host)), path ? std::string(zr::rawValue(*path)) : "-",
                             items});
        };
    }
    std::vector<Call> calls;
};

TEST_F(Dispatch, SchemeInAnyCaseHostAndActionExactly) {
    using Items = std::vector<NSURLQueryItem>;
    // No call means that the handler must not run at all, as for an unknown host or a scheme
    // nobody registered. An unknown action under a known host is different: the handler does run,
    // but with no path, recorded as "-". A bare "?" gives an empty list of items rather than none,
    // and in values percent escapes are decoded while "+" stays a plus.
    struct Case {
        const char* url;
        std::optional<Call> call;
    } cases[] = {
        {"velmoraofflinemenu://app/quit", Call{"menu:app", "quit", std::nullopt}},
        {"VELMORAOFFLINEMENU://app/quit", Call{"menu:app", "quit", std::nullopt}},
        {"velmoraofflinemenu://app/quit/", Call{"menu:app", "quit", std::nullopt}},
        {"velmoraofflinemenu://app//quit", Call{"menu:app", "quit", std::nullopt}},
        {"velmoraofflinemenu://app/quit/now", Call{"menu:app", "-", std::nullopt}},
        {"velmoraofflinemenu://app/Quit", Call{"menu:app", "-", std::nullopt}},
        {"velmoraofflinemenu://app", Call{"menu:app", "-", std::nullopt}},
        {"velmoraofflinemenu://function/diskAnalysis", Call{"menu:function", "diskAnalysis", std::nullopt}},
        {"velmoraofflinemenu://config/autoStart", Call{"menu:config", "autoStart", std::nullopt}},
        {"velmoraofflinemenu://config/sync?languageType=3&x",
         Call{"menu:config", "sync", Items{{"languageType", "3"}, {"x", std::nullopt}}}},
        {"velmoraofflinemenu://config/sync?", Call{"menu:config", "sync", Items{}}},
        {"velmoraofflinemenu://config/sync?a=%E4%B8%AD+b", Call{"menu:config", "sync", Items{{"a", "中+b"}}}},
        {"velmoraofflinemenu://settings/quit", std::nullopt},
        {"velmoraofflinemenu://App/quit", std::nullopt},
        {"velmoraofflinemenu:app/quit", std::nullopt},
        {"velmoraofflinemenu:///quit", std::nullopt},
        {"velmoraoffline://app/quit", std::nullopt},
        {"file:///app/quit", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        calls.clear();
        auto url = NSURL::URLWithString(c.url);
        // handle accepts null and does nothing, so a text that failed to parse would otherwise
        // pass for one that was rightly ignored.
        ASSERT_TRUE(url);
        ZrURLScheme::handle(url);
        if (!c.call) {
            EXPECT_TRUE(calls.empty());
            continue;
        }
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].host, c.call->host);
        EXPECT_EQ(calls[0].path, c.call->path);
        EXPECT_EQ(describe(calls[0].items), describe(c.call->items));
    }
    // The last case expects no call, so the list is already empty here and anything in it would
    // come from the null URL.
    ZrURLScheme::handle(nullptr);
    EXPECT_TRUE(calls.empty());
}

TEST_F(Dispatch, ALaterRegistrationInAnyCaseReplacesTheFirst) {
    // Differs from SetUp's registration only in case, so it takes that entry's place. The next
    // one, "velmoraoffline", is a scheme of its own although the longer name begins with it.
    ZrURLScheme::lock()->sync([&] { ZrURLScheme::registerScheme("VelmoraOfflineMenu", recorder("second")); });
    ZrURLScheme::lock()->sync([&] { ZrURLScheme::registerScheme("velmoraoffline", recorder("main")); });
    ZrURLScheme::handle(NSURL::URLWithString("velmoraofflinemenu://app/quit"));
    ZrURLScheme::handle(NSURL::URLWithString("velmoraoffline://app/start"));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].host, "second:app");
    EXPECT_EQ(calls[1].host, "main:app");
}

TEST_F(Dispatch, AHandlerRunsOutsideTheLockAndMayRegister) {
    // The handler enters the lock itself. If handle still held the lock while calling it, the
    // inner sync would wait for the outer one and never return.
    ZrURLScheme::lock()->sync([&] {
        ZrURLScheme::registerScheme("velmoraofflinemenu", [this](ZrHost, std::optional<ZrPath>, const auto&) {
            ZrURLScheme::lock()->sync([&] { ZrURLScheme::registerScheme("velmoraofflinemenu", recorder("next")); });
        });
    });
    ZrURLScheme::handle(NSURL::URLWithString("velmoraofflinemenu://app/quit"));
    ZrURLScheme::handle(NSURL::URLWithString("velmoraofflinemenu://app/quit"));
    // The first URL only swaps the handler and records nothing; the second reaches the new one.
    // Hence one call from two URLs.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].host, "next:app");
}

TEST(ZrURLSchemeQuery, TheFirstItemOfTheNameAsTextAndAsAnUnsignedByte) {
    // The text is the first matching item's value, unchanged; the byte is that text read as a
    // whole decimal number from 0 to 255, with a sign and leading zeros allowed, so "0009" gives 9
    // and "3a" nothing. The search stops at the first item of the name even if it has no value:
    // with a bare languageType before languageType=4, both readers give nothing, not 4.
    struct Case {
        std::vector<NSURLQueryItem> items;
        std::optional<std::string> text;
        std::optional<int> byte;
    } cases[] = {
        {{{"languageType", "3"}}, "3", 3},
        {{{"languageType", "0"}}, "0", 0},
        {{{"languageType", "255"}}, "255", 255},
        {{{"languageType", "0009"}}, "0009", 9},
        {{{"languageType", "+7"}}, "+7", 7},
        {{{"languageType", "-0"}}, "-0", 0},
        {{{"languageType", "-1"}}, "-1", std::nullopt},
        {{{"languageType", "256"}}, "256", std::nullopt},
        {{{"languageType", "99999999999999999999"}}, "99999999999999999999", std::nullopt},
        {{{"languageType", "abc"}}, "abc", std::nullopt},
        {{{"languageType", "3a"}}, "3a", std::nullopt},
        {{{"languageType", " 3"}}, " 3", std::nullopt},
        {{{"languageType", "+"}}, "+", std::nullopt},
        {{{"languageType", ""}}, "", std::nullopt},
        {{{"languageType", std::nullopt}}, std::nullopt, std::nullopt},
        {{{"LanguageType", "3"}}, std::nullopt, std::nullopt},
        {{}, std::nullopt, std::nullopt},
        {{{"languageType", std::nullopt}, {"languageType", "4"}}, std::nullopt, std::nullopt},
        {{{"other", "1"}, {"languageType", "5"}, {"languageType", "6"}}, "5", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.items));
        EXPECT_EQ(ZrURLScheme::queryValue("languageType", c.items), c.text);
        auto byte = ZrURLScheme::uint8Value("languageType", c.items);
        // Widened to int so that a failure prints a number instead of a character.
        EXPECT_EQ(byte ? std::optional<int>(*byte) : std::nullopt, c.byte);
    }
}

TEST(ZrURLSchemeNames, RawValuesBothWays) {
    for (auto host : {ZrHost::app, ZrHost::function, ZrHost::config})
        EXPECT_EQ(zr::hostFromRawValue(zr::rawValue(host)), host);
    // The order has to match the enumerators of ZrPath, because the loop casts the index: 0 must
    // be quit and 7 diskAnalysis. An action inserted or moved in the enum needs the same change
    // here.
    const char* paths[] = {"quit", "sync", "autoStart", "start", "checkUpdate", "setting", "smartScan", "diskAnalysis"};
    for (std::size_t i = 0; i < std::size(paths); ++i) {
        EXPECT_EQ(zr::rawValue(static_cast<ZrPath>(i)), paths[i]);
        EXPECT_EQ(zr::pathFromRawValue(paths[i]), static_cast<ZrPath>(i));
    }
    // Unlike schemes, hosts and actions are matched with their exact case.
    EXPECT_FALSE(zr::hostFromRawValue("App"));
    EXPECT_FALSE(zr::pathFromRawValue("autostart"));
    EXPECT_FALSE(zr::pathFromRawValue(""));
}

// --- sending

struct Opened {
    std::string url;
    bool activates;
    bool hides;
    bool addsToRecentItems;
};

class Sending : public ::testing::Test {
protected:
    void SetUp() override {
        // The first closure answers which application claims a URL, with null for none; the second
        // stands for the opening itself. Both note what they were given, so a test can tell a
        // lookup that found nothing from one that was never made.
        ZrURLScheme::setWorkspaceForTesting({
            [this](const NSURLPtr& url) -> NSURLPtr {
                asked.push_back(url->absoluteString());
                return claimed ? NSURL::fileURLWithPath("/usr/share/applications/velmora-offline.desktop") : nullptr;
            },
            [this](const NSURLPtr& url, const NSWorkspaceOpenConfigurationPtr& configuration) {
                opened.push_back({url->absoluteString(), configuration->activates(), configuration->hides(),
                                  configuration->addsToRecentItems()});
            },
        });
    }
    void TearDown() override { ZrURLScheme::setWorkspaceForTesting({}); }
    bool claimed = true;
    std::vector<std::string> asked;
    std::vector<Opened> opened;
};

TEST_F(Sending, TheProgramsCommandsBecomeTheseURLsAndConfigurations) {
    // The "?" is there even when a command carries no items. In the last case the dictionary's
    // entries come first, as count=3&flag=true, and the query items follow; the space and "&"
    // inside "a b&c" are escaped to %20 and %26, so the value stays a single item.
    struct Case {
        ZrURLScheme command;
        bool activate;
        const char* url;
    } cases[] = {
        {{kMainApplicationScheme, ZrHost::function, ZrPath::smartScan}, false, "velmoraoffline://function/smartScan?"},
        {{kMainApplicationScheme, ZrHost::function, ZrPath::diskAnalysis}, false,
         "velmoraoffline://function/diskAnalysis?"},
        {{kMainApplicationScheme, ZrHost::app, ZrPath::checkUpdate}, false, "velmoraoffline://app/checkUpdate?"},
        {{kMainApplicationScheme, ZrHost::app, ZrPath::start}, true, "velmoraoffline://app/start?"},
        {{kMainApplicationScheme, ZrHost::app, ZrPath::quit}, false, "velmoraoffline://app/quit?"},
        {{kMainApplicationScheme, ZrHost::app, ZrPath::setting, std::nullopt,
          std::vector<NSURLQueryItem>{{"index", "0"}}},
         false, "velmoraoffline://app/setting?index=0"},
        {{kMainApplicationScheme, ZrHost::config, ZrPath::sync, AnyDictionary{{"count", Any(3)}, {"flag", Any(true)}},
          std::vector<NSURLQueryItem>{{"last", "a b&c"}}},
         false, "velmoraoffline://config/sync?count=3&flag=true&last=a%20b%26c"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        opened.clear();
        c.command.open(c.activate);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].url, c.url);
        EXPECT_EQ(opened[0].activates, c.activate);
        // A command that does not bring the application forward asks for it to be hidden, so the
        // two flags are always opposite.
        EXPECT_EQ(opened[0].hides, !c.activate);
        EXPECT_FALSE(opened[0].addsToRecentItems);
    }
}

TEST_F(Sending, OpenSettingSendsTheIndexWithoutActivating) {
    ZrURLScheme::openSetting(0);
    ZrURLScheme::openSetting(12);
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].url, "velmoraoffline://app/setting?index=0");
    EXPECT_EQ(opened[1].url, "velmoraoffline://app/setting?index=12");
    EXPECT_FALSE(opened[0].activates);
    EXPECT_TRUE(opened[0].hides);
}

TEST_F(Sending, NothingOpensWhenNoApplicationClaimsTheURL) {
    claimed = false;
    // Even a command that asks to activate stops at the lookup: the full URL is asked about once,
    // and no open follows.
    ZrURLScheme{kMainApplicationScheme, ZrHost::function, ZrPath::smartScan}.open(true);
    EXPECT_EQ(asked, std::vector<std::string>{"velmoraoffline://function/smartScan?"});
    EXPECT_TRUE(opened.empty());
}

// Through the shared workspace: the desktop's handler of the scheme is
// looked up in the XDG associations, and xdg-open gets the URL.
class SendingToTheDesktop : public ::testing::Test {
protected:
    void SetUp() override {
        // Opening a FIFO for reading blocks until a writer opens it, so the test can wait for the
        // fake xdg-open without polling or a time limit.
        ASSERT_EQ(::mkfifo(opened_.c_str(), 0600), 0);
        ASSERT_TRUE(zrtest::writeFile(bin_ / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + opened_ + "'\n", 0755));
    }
    // The association list only names the desktop file; the entry itself sits in the applications
    // folder under XDG_DATA_HOME.
    void claim() {
        ASSERT_TRUE(zrtest::writeFile(dir_ / "home/.config/mimeapps.list",
                                      "[Default Applications]\nx-scheme-handler/velmoraoffline=velmora-offline.desktop\n"));
        ASSERT_TRUE(zrtest::writeFile(dir_ / "home/.local/share/applications/velmora-offline.desktop",
                                      "[Desktop Entry]\nType=Application\nName=Velmora\nExec=/bin/true %u\n"
                                      "MimeType=x-scheme-handler/velmoraoffline;\n"));
    }

    // The folders are declared first because the members below build their values from them.
    // Destruction runs the other way round, so the environment is restored before the folders go.
    zrtest::TempDir dir_;
    zrtest::TempDir bin_;
    std::string opened_ = bin_ / "opened";
    zrtest::ScopedPlatformSetting root_{"ZR_PLATFORM_ROOT", dir_.path()};
    zrtest::ScopedEnv home_{"HOME", (dir_ / "home").c_str()};
    zrtest::ScopedEnv dataHome_{"XDG_DATA_HOME", (dir_ / "home/.local/share").c_str()};
    zrtest::ScopedEnv dataDirs_{"XDG_DATA_DIRS", (dir_ / "usr/share").c_str()};
    zrtest::ScopedEnv configHome_{"XDG_CONFIG_HOME", (dir_ / "home/.config").c_str()};
    zrtest::ScopedEnv configDirs_{"XDG_CONFIG_DIRS", (dir_ / "etc/xdg").c_str()};
    // bin_ comes first, so the fake xdg-open is found before an installed one.
    zrtest::ScopedEnv path_{"PATH", (bin_.path() + ":/usr/bin:/bin").c_str()};
};

TEST_F(SendingToTheDesktop, TheClaimingApplicationGetsTheCommand) {
    // No handler yet: xdg-open is not started (else the FIFO would give
    // this URL below).
    ZrURLScheme{kMainApplicationScheme, ZrHost::function, ZrPath::smartScan}.open(false);
    // The claim is written after a lookup has already failed, so the next command also shows that
    // the earlier result is not held on to. If it were, nobody would write into the FIFO and the
    // read below would not return.
    claim();
    ZrURLScheme::openSetting(0);
    // Only now does anybody write into the FIFO; reading waits for it.
    EXPECT_EQ(zrtest::readFile(opened_), "velmoraoffline://app/setting?index=0\n");
    // The main queue hears of the outcome; nothing waits on it.
    DispatchQueue::drainMainQueue();
}

}  // namespace
