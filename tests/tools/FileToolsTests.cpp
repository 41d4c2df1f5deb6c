/*
 * Runs lipo, defaults and open as separate programs inside a ToolSandbox and checks the exit
 * status, the printed text and the files left behind. The lipo cases build universal files in
 * memory, write them to the sandbox and read back what the tool extracted. The defaults cases
 * point the configuration and home folders into the sandbox, so a value written by one run is
 * there for a later run to read. The open cases start programs that log their own calls, and
 * because those run detached, the tests poll the log before comparing it.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "ToolTestSupport.h"

namespace {

using zrtest::ToolSandbox;

// Big-endian words of a universal file's header.
void put32(std::string& out, std::uint32_t value) {
    // The most significant byte goes first whatever the host's byte order, so 0xcafebabe becomes
    // ca fe ba be. The counter has to be signed: the loop ends when it reaches -8.
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}
void put64(std::string& out, std::uint64_t value) {
    // High half first, which keeps all eight bytes big-endian.
    put32(out, static_cast<std::uint32_t>(value >> 32));
    put32(out, static_cast<std::uint32_t>(value));
}

// One architecture's part of a universal file. The bytes are copied as they are, so a slice can be
// plain text instead of a real program.
struct Slice {
    std::uint32_t cpuType, cpuSubtype;
    std::string bytes;
};

// A universal file with each slice at the next 4 KiB boundary.
std::string fatFile(const std::vector<Slice>& slices, bool wide = false, std::uint64_t sizeOverride = 0) {
    // With wide set, the entries carry 64-bit offsets and sizes. A non-zero sizeOverride replaces
    // the size declared for each slice while the bytes stay the same, which lets a test describe a
    // slice that runs past the end of the file.
    std::string out;
    put32(out, wide ? 0xcafebabf : 0xcafebabe);
    put32(out, static_cast<std::uint32_t>(slices.size()));
    // The table precedes the data, so offsets are worked out before any slice is written: 4096 for
    // the first, 8192 for the second. The loop that writes the data must take the same steps. Two
    // slices need a header of 48 bytes, or 72 in the wide form, well below 4096.
    std::uint64_t offset = 4096;
    for (const auto& slice : slices) {
        put32(out, slice.cpuType);
        put32(out, slice.cpuSubtype);
        const std::uint64_t size = sizeOverride ? sizeOverride : slice.bytes.size();
        if (wide) {
            put64(out, offset);
            put64(out, size);
            // The alignment is a power of two: 2^12 is 4096, the step between the slices.
            put32(out, 12);
            put32(out, 0);
        } else {
            put32(out, static_cast<std::uint32_t>(offset));
            put32(out, static_cast<std::uint32_t>(size));
            put32(out, 12);
        }
        offset += 4096;
    }
    offset = 4096;
    for (const auto& slice : slices) {
        // Pads with zeros up to the declared offset. Since resize also shortens, a slice longer
        // than 4096 bytes would lose its tail when the next one is placed.
        out.resize(offset, '\0');
        out += slice.bytes;
        offset += 4096;
    }
    return out;
}

// The two texts differ, so the output tells which slice was taken. The arm64e subtype has its top
// bit set above the value 2, so a plain comparison with 2 would miss it.
const std::vector<Slice> kUniversal = {{0x01000007, 3, "intel slice"}, {0x0100000c, 0x80000002, "arm64e slice"}};

TEST(Lipo, WritesTheOneSliceWithTheInputsPermissions) {
    for (bool wide : {false, true}) {
        ToolSandbox sandbox;
        const std::string input = sandbox.path("App"), output = sandbox.path("App.lipo");
        ASSERT_TRUE(zrtest::writeFile(input, fatFile(kUniversal, wide), 0750));
        auto run = sandbox.run("lipo", {"-thin", "x86_64", input, "-output", output});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out + run.err, "");
        EXPECT_EQ(zrtest::readFile(output), "intel slice");
        struct stat st {};
        ASSERT_EQ(::stat(output.c_str(), &st), 0);
        // The mask drops the file type bits. Creating a file the ordinary way would not set
        // execute bits, so 0750 here shows that the mode came from the input.
        EXPECT_EQ(st.st_mode & 0777, 0750u);

        // Capability bits of the subtype do not count.
        EXPECT_EQ(sandbox.run("lipo", {input, "-thin", "arm64e", "-output", output}).status, 0);
        // This run puts the input before -thin and finds the first run's output in place, so it
        // also covers argument order and replacing an existing file.
        EXPECT_EQ(zrtest::readFile(output), "arm64e slice");
    }
}

TEST(Lipo, ReplacesALinkAtTheOutputInsteadOfWritingThroughIt) {
    ToolSandbox sandbox;
    const std::string input = sandbox.path("App"), output = sandbox.path("App.lipo"), victim = sandbox.path("victim");
    ASSERT_TRUE(zrtest::writeFile(input, fatFile(kUniversal)));
    ASSERT_TRUE(zrtest::writeFile(victim, "keep"));
    // Opening the output name for writing would follow this link and overwrite victim.
    ASSERT_EQ(::symlink(victim.c_str(), output.c_str()), 0);
    EXPECT_EQ(sandbox.run("lipo", {"-thin", "x86_64", input, "-output", output}).status, 0);
    EXPECT_EQ(zrtest::readFile(victim), "keep");
    struct stat st {};
    // lstat examines the name itself. stat would follow a link left in place and report victim, a
    // regular file, so the check would pass wrongly.
    ASSERT_EQ(::lstat(output.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
}

TEST(Lipo, RefusesWhatItCannotThin) {
    // Twenty bytes hold the 8-byte header announcing two slices, but just 12 bytes of the first
    // 20-byte entry.
    std::string truncated = fatFile(kUniversal).substr(0, 20);
    std::string noSlices;
    put32(noSlices, 0xcafebabe);
    put32(noSlices, 0);
    // The binary contents are given explicit lengths, and "\x7f" is kept apart from "ELF" because
    // the hex escape would otherwise take in the E as another digit. The oversized case declares 1
    // GiB (1u << 30) for slices of about a dozen bytes. An architecture that is known but absent,
    // i386, gets a different message from an unknown name, z80.
    struct Case {
        const char* name;
        std::string contents;
        const char* arch;
        const char* message;
    } cases[] = {
        {"ELF", std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(64, '\0'), "x86_64", "is an ELF file"},
        {"thin Mach-O", std::string("\xcf\xfa\xed\xfe", 4) + std::string(28, '\0'), "x86_64", "must be a fat file"},
        {"text", "#!/bin/sh\necho hi\n", "x86_64", "can't figure out the architecture type"},
        {"empty", "", "x86_64", "can't figure out the architecture type"},
        {"slice past the end", fatFile(kUniversal, false, 1u << 30), "x86_64", "malformed fat file"},
        {"header past the end", truncated, "x86_64", "malformed fat file"},
        {"no slices", noSlices, "x86_64", "malformed fat file"},
        {"missing architecture", fatFile(kUniversal), "i386", "does not contain the specified architecture (i386)"},
        {"unknown architecture", fatFile(kUniversal), "z80", "unknown architecture flag: z80"},
    };
    for (const auto& c : cases) {
        ToolSandbox sandbox;
        ASSERT_TRUE(zrtest::writeFile(sandbox.path("in"), c.contents));
        auto run = sandbox.run("lipo", {"-thin", c.arch, sandbox.path("in"), "-output", sandbox.path("out")});
        EXPECT_EQ(run.status, 1) << c.name;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << ": " << run.err;
        // A refused input must not leave an output file behind, not even an empty one.
        EXPECT_NE(::access(sandbox.path("out").c_str(), F_OK), 0) << c.name;
    }
}

TEST(Lipo, ReadsOnlyRegularFilesAndKnowsItsArguments) {
    ToolSandbox sandbox;
    // Nothing writes to this fifo, so a plain blocking open for reading would hang the test
    // instead of failing it.
    ASSERT_EQ(::mkfifo(sandbox.path("fifo").c_str(), 0600), 0);
    auto run = sandbox.run("lipo", {"-thin", "x86_64", sandbox.path("fifo"), "-output", sandbox.path("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("not a regular file"), std::string::npos);
    // The missing -output is reported as a usage error, 64, although the input is a fifo as well.
    EXPECT_EQ(sandbox.run("lipo", {"-thin", "x86_64", sandbox.path("fifo")}).status, 64);
    EXPECT_EQ(sandbox.run("lipo", {"-create", "a", "-output", "b"}).status, 1);
}

class Defaults : public ::testing::Test {
protected:
    void SetUp() override {
        // With this setting the global domain is stored in config/velmora/preferences below the
        // sandbox.
        sandbox_.setEnv("XDG_CONFIG_HOME", sandbox_.path("config"));
        sandbox_.setEnv("HOME", sandbox_.path("home"));
    }
    zrtest::ToolRun defaults(const std::vector<std::string>& args) { return sandbox_.run("defaults", args); }
    ToolSandbox sandbox_;
};

TEST_F(Defaults, WritesAndReadsTheGlobalDomain) {
    ASSERT_EQ(defaults({"write", "-g", "com.apple.sound.beep.volume", "-float", "0.5"}).status, 0);
    auto run = defaults({"read", "-g", "com.apple.sound.beep.volume"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0.5\n");
    // The same file the programs' user defaults read.
    EXPECT_NE(zrtest::readFile(sandbox_.path("config/velmora/preferences/NSGlobalDomain.plist"))
                  .find("<key>com.apple.sound.beep.volume</key>"),
              std::string::npos);
    // -g and NSGlobalDomain name the same domain, so a value written through one can be read
    // through the other.
    EXPECT_EQ(defaults({"read", "NSGlobalDomain", "com.apple.sound.beep.volume"}).out, "0.5\n");
}

TEST_F(Defaults, ShowsEachKindOfValue) {
    // value is the tail of a write command, shown the exact text a read prints. Booleans come back
    // as 1 or 0, and a value without a type flag is a string. In arrays en stays bare, while
    // zh-Hans and "a b" are quoted for their hyphen and space.
    struct Case {
        std::vector<std::string> value;
        const char* shown;
    } cases[] = {
        {{"-int", "-3"}, "-3\n"},
        {{"-integer", "42"}, "42\n"},
        {{"-bool", "YES"}, "1\n"},
        {{"-boolean", "false"}, "0\n"},
        {{"-float", "0.6065307"}, "0.6065307\n"},
        {{"-string", "a b"}, "a b\n"},
        {{"Dark"}, "Dark\n"},
        {{"-array", "en", "zh-Hans", "a b"}, "(\n    en,\n    \"zh-Hans\",\n    \"a b\"\n)\n"},
        {{"-array"}, "(\n)\n"},
    };
    // Each round overwrites the same key with a value of possibly another type, so the last case
    // leaves an empty array behind.
    for (const auto& c : cases) {
        std::vector<std::string> args = {"write", "com.example.app", "key"};
        args.insert(args.end(), c.value.begin(), c.value.end());
        ASSERT_EQ(defaults(args).status, 0) << c.shown;
        EXPECT_EQ(defaults({"read", "com.example.app", "key"}).out, c.shown);
    }
    ASSERT_EQ(defaults({"write", "com.example.app", "other", "-int", "1"}).status, 0);
    // key still holds that empty array, shown here one level deeper than when it is read alone.
    EXPECT_EQ(defaults({"read", "com.example.app"}).out, "{\n    key = (\n    );\n    other = 1;\n}\n");
}

TEST_F(Defaults, MissingValuesAndBadInputFail) {
    auto run = defaults({"read", "-g", "com.apple.sound.beep.volume"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    // The message calls the -g domain kCFPreferencesAnyApplication and goes to the error stream,
    // leaving standard output empty.
    EXPECT_EQ(run.err,
              "The domain/default pair of (kCFPreferencesAnyApplication, com.apple.sound.beep.volume) does not exist\n");
    EXPECT_EQ(defaults({"read", "com.example.none"}).status, 1);
    // The text after a type flag must parse as that type, or the write fails.
    EXPECT_EQ(defaults({"write", "-g", "n", "-int", "abc"}).status, 1);
    EXPECT_EQ(defaults({"write", "-g", "n", "-bool", "maybe"}).status, 1);
    EXPECT_EQ(defaults({"write", "../x", "n", "1"}).status, 1) << "a domain that cannot name a file";
    EXPECT_EQ(defaults({"frobnicate", "-g"}).status, 64);
}

TEST_F(Defaults, DeletesAKeyOrADomain) {
    ASSERT_EQ(defaults({"write", "-g", "a", "1"}).status, 0);
    ASSERT_EQ(defaults({"write", "-g", "b", "2"}).status, 0);
    EXPECT_EQ(defaults({"delete", "-g", "a"}).status, 0);
    EXPECT_EQ(defaults({"read", "-g", "a"}).status, 1);
    EXPECT_EQ(defaults({"read", "-g", "b"}).out, "2\n");
    // Deleting a key that is already gone is an error, not a silent success.
    EXPECT_EQ(defaults({"delete", "-g", "a"}).status, 1);
    // Without a key the whole domain goes, and reading it then fails instead of printing an empty
    // dictionary.
    EXPECT_EQ(defaults({"delete", "-g"}).status, 0);
    EXPECT_EQ(defaults({"read", "-g"}).status, 1);
}

class Open : public ::testing::Test {
protected:
    void SetUp() override { sandbox_.addProgram("xdg-open"); }
    // The started programs are detached: wait until one has recorded its call.
    std::vector<std::string> waitForCalls(std::size_t count) {
        // Waits up to 500 times 10 ms, about five seconds, and stops early once enough calls are
        // logged. After a timeout it returns what there is, so the caller's comparison fails and
        // shows the calls.
        for (int i = 0; i < 500 && sandbox_.calls().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return sandbox_.calls();
    }
    std::string makeApp() {
        // CFBundleExecutable has to match the script's file name in Contents/MacOS, and the script
        // needs its execute bits to be started.
        const std::string bundle = sandbox_.path("Apps/Foo.app");
        zrtest::writeFile(bundle + "/Contents/Info.plist",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>CFBundleExecutable</key><string>Foo</string>"
                          "<key>CFBundleIdentifier</key><string>com.example.foo</string></dict></plist>\n");
        // Says whether it was started as a further instance beside a running copy.
        zrtest::writeFile(bundle + "/Contents/MacOS/Foo",
                          "#!/bin/sh\necho \"Foo${ZR_NEW_INSTANCE:+ (new instance)} $*\" >> \"$FAKE_LOG\"\n", 0755);
        return bundle;
    }
    ToolSandbox sandbox_;
};

TEST_F(Open, HandsFilesToTheDesktopsHandler) {
    ASSERT_TRUE(zrtest::writeFile(sandbox_.path("report.pdf"), "%PDF"));
    auto run = sandbox_.run("open", {sandbox_.path("report.pdf")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(waitForCalls(1), std::vector<std::string>{"xdg-open " + sandbox_.path("report.pdf")});
}

TEST_F(Open, AMissingFileIsAnError) {
    auto run = sandbox_.run("open", {"/nowhere/x"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "The file /nowhere/x does not exist.\n");
    run = sandbox_.run("open", {"zz-unhandled:thing"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "No application knows how to open URL zz-unhandled:thing.\n");
    // Both failures are found before anything is handed to xdg-open.
    EXPECT_TRUE(sandbox_.calls().empty());
    EXPECT_EQ(sandbox_.run("open", {"-z", "/x"}).status, 64);
    EXPECT_EQ(sandbox_.run("open", {}).status, 64);
}

TEST_F(Open, StartsABundlesProgram) {
    const std::string bundle = makeApp();
    auto run = sandbox_.run("open", {"-n", bundle});
    EXPECT_EQ(run.status, 0) << run.err;
    // The trailing space belongs to the expected text: the script prints a space before its
    // arguments, and there are none.
    EXPECT_EQ(waitForCalls(1), std::vector<std::string>{"Foo (new instance) "});

    ASSERT_TRUE(zrtest::writeFile(sandbox_.path("notes.txt"), "x"));
    run = sandbox_.run("open", {"-a", bundle, sandbox_.path("notes.txt")});
    EXPECT_EQ(run.status, 0) << run.err;
    // The log still holds the first call, so this waits for two and looks at the last. Without -n
    // the marker is absent.
    EXPECT_EQ(waitForCalls(2).back(), "Foo " + sandbox_.path("notes.txt"));

    run = sandbox_.run("open", {"-a", "NoSuchApplication"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Unable to find application named 'NoSuchApplication'\n");
}

}  // namespace
