/*
 * Follows a log call from its switch to its output: the unified log on macOS 26 and later, an
 * NSLog line on standard error before that. The fixture replaces the unified log by a sink that
 * collects records, while a scoped redirection catches standard error. An emulated system version
 * chooses the branch, and it must be in place before the call. Prefixes, joining of items, caller
 * details, silence when switched off and concurrent callers are checked on the texts that arrive.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "KitTestSupport.h"
#include "ZrKit/BundleFacts.h"
#include "ZrKit/ZrLog.h"
#include "ZrKit/ZrLogOutput.h"

namespace {

// Records what reaches the unified log and switches logging on for the test.
class ZrLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        Zr_LOG_RELEASE = true;
        Zr_LOG_MORE = false;
        // The sink holds a pointer to this fixture, so TearDown must take it out before the
        // fixture goes. The lock is needed because threads log at the same time in one of the
        // tests.
        zr::detail::setUnifiedLogSinkForTesting([this](const ZrUnifiedLogRecord& record) {
            std::lock_guard lock(mutex_);
            records_.push_back(record);
        });
    }
    void TearDown() override {
        zr::detail::setUnifiedLogSinkForTesting(nullptr);
        Zr_LOG_RELEASE = false;
        Zr_LOG_MORE = false;
    }
    // Gives a copy made under the lock, so the caller can read it while others still write.
    std::vector<ZrUnifiedLogRecord> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }
    // The placeholder keeps "no record" apart from a record whose message is empty, which logging
    // no items produces.
    std::string lastMessage() {
        auto all = records();
        return all.empty() ? "<nothing written>" : all.back().message;
    }

    std::mutex mutex_;
    std::vector<ZrUnifiedLogRecord> records_;
};

// Standard error redirected into a file for the scope.
class CapturedStderr {
public:
    CapturedStderr() : path_(dir_ / "stderr") {
        // Text buffered earlier belongs to the old target, so it is flushed before the descriptor
        // is switched.
        fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(fd, STDERR_FILENO);
        close(fd);
    }
    ~CapturedStderr() { restore(); }
    // Ends the capture first: the flush in restore() moves buffered output into the file before it
    // is read. What is written to standard error afterwards is no longer caught.
    std::string text() {
        restore();
        return zrtest::readFile(path_);
    }

private:
    void restore() {
        // Both text() and the destructor come here; the -1 set at the end makes the second call do
        // nothing.
        if (saved_ < 0) return;
        // Must come before dup2, or buffered text would land on the restored stream instead of in
        // the file.
        fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    // Declared before path_, which is built from it in the constructor.
    zrtest::TempDir dir_;
    std::string path_;
    int saved_ = -1;
};

// Whether `text` starts with the NSLog stamp of this process:
// "yyyy-MM-dd HH:mm:ss.SSS <process>[<pid>:<tid>] "; gives what follows.
std::optional<std::string> afterNSLogStamp(const std::string& text) {
    // A 'd' stands for any digit; other characters must match as they are.
    const std::string shape = "dddd-dd-dd dd:dd:dd.ddd ";
    // Also keeps the start position of the compare below within the text, as compare throws when
    // it lies beyond the end.
    if (text.size() < shape.size()) return std::nullopt;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) return std::nullopt;
    }
    const std::string head = "ZrKitTests[" + std::to_string(getpid()) + ":";
    if (text.compare(shape.size(), head.size(), head) != 0) return std::nullopt;
    std::size_t pos = shape.size() + head.size();
    // Remembers where the thread number starts, so that an empty number is refused.
    std::size_t digits = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    if (pos == digits || text.compare(pos, 2, "] ") != 0) return std::nullopt;
    return text.substr(pos + 2);
}

// Counts how often it is rendered, which shows whether a log call did the work of formatting. The
// counter is static because the log call works on copies.
struct Counted {
    ZrLogValue logValue() const {
        ++renders;
        return std::string("counted");
    }
    static inline std::atomic<int> renders{0};
};

TEST_F(ZrLogTest, SilentAndUnrenderedWhileSwitchedOff) {
    Zr_LOG_RELEASE = false;
    Counted::renders = 0;
    {
        // Takes the standard error branch first; the call after this block takes the unified log
        // branch, so silence is checked on both.
        zrtest::ScopedMacOSVersion older("25.0");
        CapturedStderr captured;
        ZrLog({Counted{}, "x"}, ZrLogStyle::failure());
        EXPECT_EQ(captured.text(), "");
    }
    ZrLog({Counted{}}, ZrLogStyle::success());
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(Counted::renders, 0);
}

TEST_F(ZrLogTest, StylePrefixes) {
    struct Case {
        ZrLogStyle style;
        const char* entry;
    };
    // Numbers 0 to 9 get their keycap and 10 its own sign; anything outside, such as 11 or -1,
    // shares one sign. An empty emoji drops the separating space along with the prefix.
    const Case cases[] = {
        {ZrLogStyle::default_(), "a"},
        {ZrLogStyle::success(), "✅ a"},
        {ZrLogStyle::failure(), "❌ a"},
        {ZrLogStyle::warning(), "⚠️ a"},
        {ZrLogStyle::flag(), "🚩 a"},
        {ZrLogStyle::number(0), "0\xEF\xB8\x8F\xE2\x83\xA3 a"},
        {ZrLogStyle::number(7), "7\xEF\xB8\x8F\xE2\x83\xA3 a"},
        {ZrLogStyle::number(9), "9\xEF\xB8\x8F\xE2\x83\xA3 a"},
        {ZrLogStyle::number(10), "🔟 a"},
        {ZrLogStyle::number(11), "🔢 a"},
        {ZrLogStyle::number(-1), "🔢 a"},
        {ZrLogStyle::emoji("🐛"), "🐛 a"},
        {ZrLogStyle::emoji(""), "a"},
    };
    for (const auto& c : cases) {
        ZrLog({"a"}, c.style);
        EXPECT_EQ(lastMessage(), c.entry);
    }
}

TEST_F(ZrLogTest, ItemsAreJoinedAndClosedWithPointingHands) {
    ZrLog({}, ZrLogStyle::success());
    // With no items the prefix keeps its trailing space.
    EXPECT_EQ(lastMessage(), "✅ ");
    ZrLog({});
    EXPECT_EQ(lastMessage(), "");
    ZrLog({"a"});
    EXPECT_EQ(lastMessage(), "a");
    ZrLog({"a", "b"}, ZrLogStyle::failure());
    // From two items on each one is closed by a hand and they are joined by line breaks; the
    // prefix appears only once. A single item gets no hand.
    EXPECT_EQ(lastMessage(), "❌ a👈\nb👈");
    ZrLog({"a", 2, AnyArray{"c"}});
    EXPECT_EQ(lastMessage(), "a👈\n2👈\n[\n  \"c\"\n]👈");
    // An item that is already a log value is rendered like the value it holds.
    const ZrLogValue prepared = AnyDictionary{{"k", "v"}};
    ZrLog({prepared, std::string_view("sv")});
    EXPECT_EQ(lastMessage(), "{\n  \"k\": \"v\"\n}👈\nsv👈");
}

TEST_F(ZrLogTest, DetailsNameTheCallerWhenSwitchedOn) {
    Zr_LOG_MORE = true;
    ZrLog({"a"}, ZrLogStyle::default_(), "/src/Classes/Reader.cpp", "update()", 42);
    EXPECT_EQ(lastMessage(), "a\n👉 [ update() 第42行 ] in Reader.cpp");

    // Without explicit arguments the call site is captured.
    const int line = __LINE__ + 1;
    ZrLog({"b"}, ZrLogStyle::success());
    const std::string message = lastMessage();
    EXPECT_EQ(message.rfind("✅ b\n👉 [ ", 0), 0u) << message;
    // TestBody is the method GoogleTest generates around a test's code.
    EXPECT_NE(message.find("TestBody"), std::string::npos) << message;
    EXPECT_NE(message.find(" 第" + std::to_string(line) + "行 ] in ZrLogTests.cpp"), std::string::npos) << message;
}

TEST_F(ZrLogTest, UnifiedLogRecordNamesSubsystemAndCategory) {
    ZrLog({"%s%n%x"}, ZrLogStyle::warning());
    auto all = records();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].category, "ZrLog");
    // A bare test program has neither a bundle identifier nor a display
    // name: the subsystem is that empty name, not the process's.
    ASSERT_TRUE(Bundle_Id().empty());
    ASSERT_TRUE(App_Name().empty());
    EXPECT_EQ(all[0].subsystem, "");
    EXPECT_EQ(all[0].message, "⚠️ %s%n%x");  // never taken as a format
}

TEST_F(ZrLogTest, OlderSystemsWriteTheNSLogLineToStandardError) {
    // The highest parts below 26 show that the major number decides.
    zrtest::ScopedMacOSVersion older("25.9.9");
    CapturedStderr captured;
    ZrLog({"a %s", "b"}, ZrLogStyle::failure());
    // Switched on between the two calls, so only the second entry carries the caller's details.
    Zr_LOG_MORE = true;
    ZrLog({"c"}, ZrLogStyle::default_(), "dir/File.cpp", "f()", 7);
    const std::string text = captured.text();
    EXPECT_TRUE(records().empty());
    // This entry contains a line break of its own, so it is cut off by length rather than at the
    // first line end.
    const std::string first = "❌ a %s👈\nb👈\n";
    auto rest = afterNSLogStamp(text);
    ASSERT_TRUE(rest) << text;
    ASSERT_EQ(rest->substr(0, first.size()), first) << text;
    // A missing second stamp gives an empty optional, which is unequal to the text and fails the
    // check.
    EXPECT_EQ(afterNSLogStamp(rest->substr(first.size())), "c\n👉 [ f() 第7行 ] in File.cpp\n") << text;
}

TEST_F(ZrLogTest, TheVersionDecidesTheBranch) {
    {
        zrtest::ScopedMacOSVersion exactly("26");
        ZrLog({"new"});
    }
    EXPECT_EQ(records().size(), 1u);
    {
        zrtest::ScopedMacOSVersion unparsable("twenty-six");  // falls back to the default, 26.0.0
        ZrLog({"default"});
    }
    EXPECT_EQ(records().size(), 2u);
}

TEST_F(ZrLogTest, ConcurrentCallersEachWriteWholeRecords) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) ZrLog({t, i}, ZrLogStyle::number(t));
        });
    }
    for (auto& thread : threads) thread.join();
    auto all = records();
    // 4 threads with 50 calls each; the pair of thread and index makes each message unique, so
    // lost, doubled or mixed records would show up here or in the set.
    ASSERT_EQ(all.size(), 200u);
    std::set<std::string> distinct;
    for (const auto& record : all) distinct.insert(record.message);
    EXPECT_EQ(distinct.size(), 200u);
    for (int t = 0; t < 4; ++t) {
        for (int i = 0; i < 50; ++i) {
            const std::string expected =
                std::to_string(t) + "\xEF\xB8\x8F\xE2\x83\xA3 " + std::to_string(t) + "👈\n" + std::to_string(i) + "👈";
            EXPECT_EQ(distinct.count(expected), 1u) << expected;
        }
    }
}

// Relies on tests run earlier in the process having let their monitors expire.
TEST(ZrLogger, OneSharedInstanceWithoutMonitors) {
    EXPECT_EQ(ZrLogger::shared(), ZrLogger::shared());
    EXPECT_EQ(ZrLogger::shared()->localMonitor(), nullptr);
    EXPECT_EQ(ZrLogger::shared()->globalMonitor(), nullptr);
}

}  // namespace
