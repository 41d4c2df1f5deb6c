/*
 * Checks how a launchd job description becomes a LaunchdJob, first from a property list in memory
 * and then from a file. The in-memory tests build dictionaries by hand or through job(), which
 * supplies an acceptable minimum that a case can extend or spoil. The file tests write such a
 * dictionary as XML into a temporary folder and then break one condition at a time: the file is
 * missing, malformed, not regular, reached through a link or too large. A refusal is an empty
 * result, with the reason in an optional error text.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "Foundation/NSPropertyListSerialization.h"
#include "ServiceManagement/LaunchdJob.h"
#include "Support/TestSupport.h"

namespace {

// Entries in extra win over the two defaults, so job({{"Label", Any("")}}) keeps the program but
// has an empty label. A key can be replaced but not removed, which is why the cases without a
// label or a program build their own dictionary.
Any job(Any::Dictionary extra) {
    Any::Dictionary plist = {{"Label", Any("com.example.agent")}, {"Program", Any("/usr/libexec/agent")}};
    for (auto& [key, value] : extra) plist[key] = value;
    return Any(plist);
}

TEST(LaunchdJob, ReadsTheKeysTheUnitsNeed) {
    auto parsed = LaunchdJob::fromPropertyList(Any(Any::Dictionary{
        {"Label", Any("com.Quarnix.Velmora.Agent")},
        {"MachServices", Any(Any::Dictionary{{"com.Quarnix.Velmora.Agent", Any(true)},
                                             {"b.off", Any(false)},
                                             {"a.options", Any(Any::Dictionary{{"ResetAtClose", Any(true)}})}})},
        {"ProgramArguments", Any(Any::Array{Any("/Library/PrivilegedHelperTools/agent"), Any("--serve")})},
        {"RunAtLoad", Any(true)},
        {"KeepAlive", Any(false)},
    }));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->label, "com.Quarnix.Velmora.Agent");
    // A service set to false is left out, while one with a dictionary of options counts as wanted.
    // The names come out sorted, not in the order written above.
    EXPECT_EQ(parsed->machServices, (std::vector<std::string>{"a.options", "com.Quarnix.Velmora.Agent"}));
    // Without a Program key the first argument names the program, and it stays in the arguments as
    // well.
    EXPECT_EQ(parsed->program, "/Library/PrivilegedHelperTools/agent");
    EXPECT_EQ(parsed->arguments, (std::vector<std::string>{"/Library/PrivilegedHelperTools/agent", "--serve"}));
    EXPECT_TRUE(parsed->runAtLoad);
}

TEST(LaunchdJob, ProgramAndArgumentsCombineAsLaunchdDoes) {
    auto onlyProgram = LaunchdJob::fromPropertyList(job({}));
    ASSERT_TRUE(onlyProgram);
    EXPECT_EQ(onlyProgram->arguments, std::vector<std::string>{"/usr/libexec/agent"});
    EXPECT_FALSE(onlyProgram->runAtLoad);

    auto both = LaunchdJob::fromPropertyList(job({{"ProgramArguments", Any(Any::Array{Any("agent"), Any("-v")})}}));
    ASSERT_TRUE(both);
    // Program decides which file runs and ProgramArguments is passed on untouched, so the program
    // sees "agent", not its path, as its argument zero.
    EXPECT_EQ(both->program, "/usr/libexec/agent");
    EXPECT_EQ(both->arguments, (std::vector<std::string>{"agent", "-v"}));
}

// A value of the wrong type is refused rather than converted or ignored: the number 1 does not
// enable a service, and the text "yes" does not stand for true.
TEST(LaunchdJob, RefusesDescriptionsItCannotRun) {
    struct Case {
        const char* name;
        Any plist;
    } cases[] = {
        {"not a dictionary", Any(Any::Array{})},
        {"no label", Any(Any::Dictionary{{"Program", Any("/bin/true")}})},
        {"empty label", job({{"Label", Any("")}})},
        {"label not text", job({{"Label", Any(3)}})},
        {"no program", Any(Any::Dictionary{{"Label", Any("x")}})},
        {"arguments not an array", job({{"ProgramArguments", Any("/bin/true")}})},
        {"argument not text", job({{"ProgramArguments", Any(Any::Array{Any(1)})}})},
        {"services not a dictionary", job({{"MachServices", Any(Any::Array{})}})},
        {"service entry a number", job({{"MachServices", Any(Any::Dictionary{{"a", Any(1)}})}})},
        {"run at load a text", job({{"RunAtLoad", Any("yes")}})},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(LaunchdJob::fromPropertyList(c.plist, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST(LaunchdJob, ReadsAPropertyListFile) {
    zrtest::TempDir dir;
    auto data = NSPropertyListSerialization::dataWithPropertyList(job({}), NSPropertyListXMLFormat_v1_0);
    ASSERT_TRUE(data);
    ASSERT_TRUE(zrtest::writeFile(dir / "job.plist", std::string(reinterpret_cast<const char*>(data->bytes()), data->length())));
    auto parsed = LaunchdJob::fromFile(dir / "job.plist");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->label, "com.example.agent");

    std::string error;
    EXPECT_FALSE(LaunchdJob::fromFile(dir / "missing.plist", &error));
    EXPECT_FALSE(error.empty());
    ASSERT_TRUE(zrtest::writeFile(dir / "text.plist", "not <a> property list"));
    EXPECT_FALSE(LaunchdJob::fromFile(dir / "text.plist", &error));
    // Nobody writes to this FIFO: reading it would wait for ever.
    ASSERT_EQ(::mkfifo((dir / "fifo.plist").c_str(), 0600), 0);
    EXPECT_FALSE(LaunchdJob::fromFile(dir / "fifo.plist", &error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_FALSE(LaunchdJob::fromFile(dir.path(), &error));
}

TEST(LaunchdJob, AFileIsNotReadThroughAFinalLinkNorPastTheLimit) {
    zrtest::TempDir dir;
    auto data = NSPropertyListSerialization::dataWithPropertyList(job({}), NSPropertyListXMLFormat_v1_0);
    ASSERT_TRUE(data);
    std::string text = data->string();
    ASSERT_TRUE(zrtest::writeFile(dir / "job.plist", text));
    ASSERT_EQ(::symlink((dir / "job.plist").c_str(), (dir / "link.plist").c_str()), 0);
    std::string error;
    // The link leads to a well-formed job file, so the link itself is the only reason to refuse.
    EXPECT_FALSE(LaunchdJob::fromFile(dir / "link.plist", &error));
    EXPECT_EQ(error, "a symbolic link, not a job file");

    // Padded to the limit it is still read; one byte more and it is not.
    const std::string pad = "<key>Padding</key><string></string>";
    // job({}) holds no nested dictionary, so the first closing tag is the outer one and the new
    // key lands at its end.
    text.insert(text.find("</dict>"), pad);
    // The sizes are unsigned: a longer text would make the subtraction below wrap around to a huge
    // count.
    ASSERT_LT(text.size(), LaunchdJob::kFileLimit);
    // Fills the padding string until the file is exactly at the limit; a text of 400 bytes would
    // get 1048576 - 400 = 1048176 letters. The search starts at the Padding key because earlier
    // values end in the same tag.
    text.insert(text.find("</string>", text.find("<key>Padding</key>")), LaunchdJob::kFileLimit - text.size(), 'x');
    ASSERT_TRUE(zrtest::writeFile(dir / "full.plist", text));
    EXPECT_TRUE(LaunchdJob::fromFile(dir / "full.plist", &error)) << error;
    // A line break after the last tag is still valid XML, so only the size can be the reason for
    // the refusal.
    ASSERT_TRUE(zrtest::writeFile(dir / "over.plist", text + "\n"));
    EXPECT_FALSE(LaunchdJob::fromFile(dir / "over.plist", &error));
    EXPECT_EQ(error, "larger than 1048576 bytes");
}

}  // namespace
