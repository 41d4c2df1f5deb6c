// The desktop's handlers for URL schemes from the XDG MIME associations.

#include <gtest/gtest.h>

#include "AppKit/DesktopEntry.h"
#include "AppKit/KeyFile.h"
#include "AppKit/MimeApps.h"
#include "XDGEnvironment.h"

namespace {

// Gives an empty string when no application handles the scheme, which lets the tables below write
// that case as "".
std::string handlerID(const std::string& scheme) {
    auto entry = MimeApps::defaultApplication("x-scheme-handler/" + scheme);
    return entry ? entry->id() : "";
}

TEST(MimeApps, SchemeHandlersFollowTheAssociationRules) {
    zrtest::XDGEnvironment xdg;
    struct Case {
        const char* scheme;
        const char* handler;
    } cases[] = {
        {"https", "other-browser.desktop"},     // the first installed default of the user's list
        {"HTTPS", "other-browser.desktop"},     // MIME types ignore case
        {"http", "browser.desktop"},            // no default: the desktop file that declares it
        {"mailto", "vendor-mail.desktop"},      // system default, in a vendor folder
        {"velmoraoffline", "velmora-offline.desktop"},  // the user's own application folder
        {"news", "browser.desktop"},            // an added association
        {"ftp", ""},                            // the only candidate is hidden
        {"irc", ""},                            // the association was removed
        {"gopher", ""},                         // TryExec names a missing program
        {"link", ""},                           // not an application
        {"nothing", ""},
    };
    // The scheme is added to the failure message because the loop checks all cases on the same
    // line.
    for (const auto& c : cases) EXPECT_EQ(handlerID(c.scheme), c.handler) << c.scheme;
}

// The same scheme is looked up under two desktop names, so a different answer can only come from
// the lists chosen by the desktop.
TEST(MimeApps, DesktopSpecificListsComeFirst) {
    {
        // The desktop name is a colon-separated list. The block ends this environment before the
        // next one is made, so the two never overlap.
        zrtest::XDGEnvironment xdg("ubuntu:GNOME");
        EXPECT_EQ(handlerID("http"), "other-browser.desktop");
    }
    zrtest::XDGEnvironment xdg("KDE");
    // The same answer as in the test without a desktop name: no default applies, so the desktop
    // file that declares the scheme wins.
    EXPECT_EQ(handlerID("http"), "browser.desktop");
}

TEST(MimeApps, ListFilesInOrder) {
    zrtest::XDGEnvironment xdg("GNOME");
    const std::string root = zrtest::fixturePath("workspace/xdg");
    // The comparison covers the order too. In each folder the desktop's own list, with its name in
    // lower case, comes before the general one; configuration folders come before application
    // folders, and the user's before the system's.
    std::vector<std::string> expected{
        root + "/config/gnome-mimeapps.list",
        root + "/config/mimeapps.list",
        root + "/config-dirs/gnome-mimeapps.list",
        root + "/config-dirs/mimeapps.list",
        root + "/data/applications/gnome-mimeapps.list",
        root + "/data/applications/mimeapps.list",
        root + "/data-dirs/applications/gnome-mimeapps.list",
        root + "/data-dirs/applications/mimeapps.list",
    };
    EXPECT_EQ(MimeApps::listFiles(), expected);
}

TEST(MimeApps, DesktopIdsMayNameVendorFolders) {
    zrtest::XDGEnvironment xdg;
    // The dash in the ID stands for a folder level, so this names mail.desktop inside the folder
    // vendor.
    auto entry = MimeApps::findDesktopEntry("vendor-mail.desktop");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name(), "Mail");
    // An ID is not a path: a slash finds nothing, whether it climbs out of the application folder
    // or names a file that the dashed form does find.
    EXPECT_FALSE(MimeApps::findDesktopEntry("../applications/browser.desktop"));
    EXPECT_FALSE(MimeApps::findDesktopEntry("vendor/mail.desktop"));
}

TEST(DesktopEntry, ExecSplitsByTheQuotingRules) {
    struct Case {
        const char* exec;
        std::optional<std::vector<std::string>> arguments;
    } cases[] = {
        {"browser --new-window %u", std::vector<std::string>{"browser", "--new-window", "%u"}},
        {"\"/opt/other browser/run\"  %U", std::vector<std::string>{"/opt/other browser/run", "%U"}},
        {"sh -c \"echo \\\"hi\\\" \\$HOME\"", std::vector<std::string>{"sh", "-c", "echo \"hi\" $HOME"}},
        {"a \"\" b", std::vector<std::string>{"a", "", "b"}},
        {"broken \"quote", std::nullopt},
    };
    // Several spaces separate like one, and "" stays as an empty argument. Inside quotes a
    // backslash protects the next character, so \$HOME arrives as the plain text $HOME. An
    // unclosed quote gives no list at all, not a partial one.
    for (const auto& c : cases) EXPECT_EQ(DesktopEntry::splitExec(c.exec), c.arguments) << c.exec;
}

TEST(DesktopEntry, CommandLineResolvesFieldCodes) {
    zrtest::TempDir dir;
    const std::string path = dir / "app.desktop";
    zrtest::writeFile(path,
                      "[Desktop Entry]\nType=Application\nName=My App\nIcon=my-icon\n"
                      "Exec=app %U --title=%c --file %k %i 100%% --x=%f\n");
    auto entry = DesktopEntry::load(path, "app.desktop");
    ASSERT_TRUE(entry);
    // %c is filled in within its argument, %i becomes the two arguments --icon and my-icon, and %%
    // becomes one percent sign. With no file to insert, a lone %U vanishes while --x=%f keeps its
    // empty argument. The extra argument goes last and is not split at its space.
    std::vector<std::string> expected{"app", "--title=My App", "--file", path, "--icon", "my-icon", "100%",
                                      "--x=", "extra one"};
    EXPECT_EQ(entry->commandLine({"extra one"}), expected);
}

TEST(KeyFile, ValuesListsAndEscapes) {
    auto file = KeyFile::parse(
        "# comment\n[G]\nName=Line\\sone\\ntwo\nName=second is ignored\nList=a;b\\;c;;d\nYes=true\nOdd=True\n"
        "[Other]\nName=x\n");
    // \s is a space and \n a line break; of two equal keys in a group the first one counts.
    EXPECT_EQ(file.string("G", "Name"), std::optional<std::string>("Line one\ntwo"));
    // The escaped semicolon stays inside its item, and the empty item between the two semicolons
    // is dropped.
    EXPECT_EQ(file.list("G", "List"), (std::vector<std::string>{"a", "b;c", "d"}));
    EXPECT_EQ(file.boolean("G", "Yes"), std::optional<bool>(true));
    // The value must be spelled exactly "true"; "True" counts as no value, not as false.
    EXPECT_EQ(file.boolean("G", "Odd"), std::nullopt);
    EXPECT_EQ(file.raw("Other", "Name"), std::optional<std::string>("x"));
    // A missing group reads like a missing key.
    EXPECT_EQ(file.raw("Missing", "Name"), std::nullopt);
}

}  // namespace
