// The install step of the menu program: its bundle, and a desktop entry
// that names the installed program and claims the program's URL scheme.

#include <gtest/gtest.h>

#include <filesystem>

#include "Support/TestSupport.h"
#include "ZrKit/ProcessRunner.h"

namespace {

// Runs the build folder's own install step for the Menu component alone, into a temporary prefix,
// and then judges the result by the files found there and by the text of the desktop entry.
// Nothing outside that prefix is looked at.
TEST(MenuInstall, PutsTheBundleTheDesktopEntryAndTheIconUnderThePrefix) {
    zrtest::TempDir prefix;
    auto done = ExecuteCustomCMD(ZR_CMAKE_COMMAND,
                                 {"--install", zrtest::binaryDir(), "--component", "Menu", "--prefix", prefix.path()},
                                 false);
    ASSERT_TRUE(done.has_value());
    // Built once and used twice: as the file that must exist and as the command in the entry. The
    // path holds a space, hence the quotes around it in the expected Exec line.
    const std::string program = prefix / "lib/velmora/Velmora Menu.app/Contents/MacOS/VelmoraMenu";
    EXPECT_TRUE(std::filesystem::exists(program));
    EXPECT_TRUE(std::filesystem::exists(prefix / "lib/velmora/Velmora Menu.app/Contents/Resources/en.lproj"));
    EXPECT_TRUE(std::filesystem::exists(prefix / "share/icons/hicolor/scalable/apps/com.Quarnix.VelmoraMenu.svg"));
    std::string entry = zrtest::readFile(prefix / "share/applications/com.Quarnix.VelmoraMenu.desktop");
    // The search adds a line break to each expected line, so a value that goes on after the
    // expected text fails, and so does a last line without its break.
    for (const std::string& line : std::vector<std::string>{"[Desktop Entry]", "Type=Application", "Name=Velmora Menu",
                                   "Icon=com.Quarnix.VelmoraMenu", "Exec=\"" + program + "\" %u", "Terminal=false",
                                   "NoDisplay=false", "MimeType=x-scheme-handler/velmoraofflinemenu;"})
        EXPECT_NE(entry.find(line + "\n"), std::string::npos) << line << "\n" << entry;
}

}  // namespace
