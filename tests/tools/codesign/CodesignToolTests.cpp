/*
 * Runs the built codesign program through the shell and checks its exit status and the lines it
 * prints. Before each test the fixture makes a new key pair and an unsigned, runnable copy of a
 * probe program in a temporary folder, so a test can sign or replace files without touching the
 * build's own. The codesign helper quotes its arguments and returns both output streams as one
 * text, in which the tests look for single lines or compare the whole message.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>

#include "Support/TestSupport.h"

namespace {

struct ToolRun {
    // The exit status, or -1 when the pipe could not be opened or the shell did not exit normally.
    int status;
    std::string output;  // standard output and error together
};

// Inside single quotes the shell takes everything literally except the quote itself, so each quote
// closes the text, adds an escaped quote and opens it again: it's becomes 'it'\''s'. The authority
// labels need this for their spaces and parentheses.
std::string shellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

ToolRun codesign(const std::vector<std::string>& arguments) {
    std::string command = shellQuoted(ZR_CODESIGN_TOOL);
    for (const auto& argument : arguments) command += " " + shellQuoted(argument);
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    ToolRun run{-1, {}};
    if (!pipe) return run;
    char buffer[512];
    // The output is read to its end before pclose, so the tool can finish writing and is not cut
    // off by a closed pipe.
    std::size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.output.append(buffer, got);
    // pclose returns a wait status, not an exit code, so the code has to be taken out of it.
    int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

class CodesignTool : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion here makes the framework skip the test's body, so no test runs
        // without its keys.
        ASSERT_EQ(codesign({"--generate-key", dir_ / "key", dir_ / "key.pub"}).status, 0);
        program_ = dir_ / "program";
        // Only the contents are copied, so the executable mode has to be given here.
        zrtest::writeFile(program_, zrtest::readFile(ZR_UNSIGNED_PROBE), 0755);
    }
    zrtest::TempDir dir_;
    std::string program_;
};

TEST_F(CodesignTool, DisplaysTheIdentityOfWhatTheBuildSigned) {
    ToolRun run = codesign({"-dv", "--verbose=4", ZR_EMBEDDED_PROBE});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.output.find("Executable=" + std::string(ZR_EMBEDDED_PROBE) + "\n"), std::string::npos);
    EXPECT_NE(run.output.find("Identifier=com.Quarnix.Velmora.EmbeddedProbe\n"), std::string::npos);
    EXPECT_NE(run.output.find("Authority=Developer ID Application: Quarnix (K5W2N8R1T6)\n"), std::string::npos);
    EXPECT_NE(run.output.find("TeamIdentifier=K5W2N8R1T6\n"), std::string::npos);
}

TEST_F(CodesignTool, SignsInPlaceKeepingTheModeAndRefusesToSignTwiceUnforced) {
    ToolRun unsignedRun = codesign({"-dv", "--verbose=4", program_});
    EXPECT_EQ(unsignedRun.status, 1);
    // The message is compared whole: for an unsigned program no identity line may come before or
    // after it.
    EXPECT_EQ(unsignedRun.output, program_ + ": code object is not signed at all\n");

    std::vector<std::string> sign = {"-s", dir_ / "key", "-i", "com.Quarnix.VelmoraOffline", "--team", "K5W2N8R1T6",
                                     "--authority", "Developer ID Application: Quarnix", program_};
    ASSERT_EQ(codesign(sign).status, 0);
    ToolRun shown = codesign({"-dv", "--verbose=4", program_});
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.output.find("Identifier=com.Quarnix.VelmoraOffline\n"), std::string::npos);
    EXPECT_NE(shown.output.find("Format=ELF executable\n"), std::string::npos);
    EXPECT_NE(shown.output.find("TeamIdentifier=K5W2N8R1T6\n"), std::string::npos);
    struct stat info;
    ASSERT_EQ(stat(program_.c_str(), &info), 0);
    // Signing puts a new file in the old one's place, so the mode survives only if the tool copies
    // it over.
    EXPECT_EQ(info.st_mode & 0777, 0755u);
    EXPECT_EQ(system(shellQuoted(program_).c_str()), 0) << "the signed program still runs";

    ToolRun again = codesign(sign);
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.output, program_ + ": is already signed\n");
    // Putting "-f" in front moves every argument up by one, so the team name, at index 5 before,
    // is now at index 6.
    sign.insert(sign.begin(), "-f");
    sign[6] = "OTHERTEAM";
    EXPECT_EQ(codesign(sign).status, 0);
    EXPECT_NE(codesign({"-dv", program_}).output.find("TeamIdentifier=OTHERTEAM\n"), std::string::npos);
}

TEST_F(CodesignTool, ABundleStandsForItsExecutable) {
    std::string app = dir_ / "Sample.app";
    // The plist is what leads from the folder to its program: CFBundleExecutable names Sample,
    // which is then found under Contents/MacOS.
    zrtest::writeFile(app + "/Contents/Info.plist",
                      "<plist version=\"1.0\"><dict><key>CFBundleExecutable</key><string>Sample</string></dict></plist>");
    zrtest::writeFile(app + "/Contents/MacOS/Sample", zrtest::readFile(program_), 0755);
    // No team or authority is given, so the display below must say "not set" for the team and
    // leave the authority line out.
    ASSERT_EQ(codesign({"-s", dir_ / "key", "-i", "com.Quarnix.Sample", app}).status, 0);
    ToolRun shown = codesign({"-dv", "--verbose=4", app});
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.output.find("Executable=" + app + "/Contents/MacOS/Sample\n"), std::string::npos);
    EXPECT_NE(shown.output.find("Format=app bundle with ELF executable\n"), std::string::npos);
    EXPECT_NE(shown.output.find("TeamIdentifier=not set\n"), std::string::npos);
    EXPECT_EQ(shown.output.find("Authority="), std::string::npos);
}

TEST_F(CodesignTool, RefusesWhatItCannotDo) {
    // Status 2 stands for a command line that is refused before any path is handled, and 1 for a
    // failure while working on a path. A missing identifier is therefore 2, while a file that
    // holds the wrong key is 1.
    struct Case {
        std::vector<std::string> arguments;
        int status;
    } cases[] = {
        {{}, 2},
        {{"-dv"}, 2},
        {{"--bogus", program_}, 2},
        {{"-s", dir_ / "key", program_}, 2},                          // no identifier
        {{"-s", dir_ / "key.pub", "-i", "x", program_}, 1},          // not a secret key
        {{"-s", dir_ / "key", "-i", "x", dir_ / "missing"}, 1},
        {{"-s", dir_ / "key", "-i", "x", dir_ / "key.pub"}, 1},      // nothing to sign in
        {{"-s", dir_ / "key", "-i", "x", "-d", program_}, 2},        // two things at once
    };
    for (const auto& c : cases) EXPECT_EQ(codesign(c.arguments).status, c.status) << ::testing::PrintToString(c.arguments);
}

}  // namespace
