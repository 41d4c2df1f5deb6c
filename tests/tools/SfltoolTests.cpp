/*
 * Runs sfltool over a prepared set of autostart entries and user units and compares its listing,
 * first as a whole and then filtered through awk. SetUp writes the whole set, with config as the
 * user's folder and xdg as the system's, and the tests only read it. Each expected item can
 * therefore be traced to a file written there.
 */
#include <gtest/gtest.h>

#include "ToolTestSupport.h"

namespace {

class Sfltool : public ::testing::Test {
protected:
    void SetUp() override {
        sandbox_.setEnv("XDG_CONFIG_HOME", sandbox_.path("config"));
        sandbox_.setEnv("XDG_CONFIG_DIRS", sandbox_.path("xdg"));
        // An application that carries its login item inside its bundle.
        const std::string app = sandbox_.path("My Apps/Foo.app");
        writePlist(app, "com.example.foo");
        writePlist(helper_, "com.example.foo.helper");
        zrtest::writeFile(helper_ + "/Contents/MacOS/FooHelper", "#!/bin/sh\n", 0755);
        const std::string helperEntry = "[Desktop Entry]\nType=Application\nName=Foo Helper\nExec=\"" + helper_ +
                                        "/Contents/MacOS/FooHelper\" --background\n";
        zrtest::writeFile(sandbox_.path("config/autostart/helper.desktop"), helperEntry);
        // The same entry name in a system folder counts once, from the user's.
        zrtest::writeFile(sandbox_.path("xdg/autostart/helper.desktop"),
                          "[Desktop Entry]\nType=Application\nName=System Copy\nExec=true\n");
        // The disabled flag does not hide the entry: it is still listed, but as disabled.
        zrtest::writeFile(sandbox_.path("xdg/autostart/tray.desktop"),
                          "[Desktop Entry]\nType=Application\nName=Tray\nExec=true\nX-GNOME-Autostart-enabled=false\n");
        // Lying in default.target.wants is what makes the unit count as enabled.
        zrtest::writeFile(sandbox_.path("config/systemd/user/default.target.wants/sync.service"), "[Service]\n");
    }
    static void writePlist(const std::string& bundle, const std::string& identifier) {
        zrtest::writeFile(bundle + "/Contents/Info.plist",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                          "<key>CFBundleIdentifier</key><string>" + identifier + "</string></dict></plist>\n");
    }

    zrtest::ToolSandbox sandbox_;
    // The helper's bundle sits inside Foo.app, and that enclosing bundle supplies the parent
    // identifier in the dump. Initialised from sandbox_, so it must be declared after it.
    const std::string helper_ = sandbox_.path("My Apps/Foo.app/Contents/Library/LoginItems/FooHelper.app");
};

TEST_F(Sfltool, DumpsAutostartEntriesAndEnabledUserUnits) {
    auto run = sandbox_.run("sfltool", {"dumpbtm"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Written already escaped, and with the closing slash of a folder: the URL names the bundle,
    // not the program that Exec starts.
    const std::string helperURL = "file://" + sandbox_.path("My%20Apps/Foo.app/Contents/Library/LoginItems/FooHelper.app/");
    // Foo Helper is matched to its bundle through the Exec path, so its identifier comes from
    // Info.plist. Tray has no bundle: true is resolved to /usr/bin/true and the entry's file name
    // gives the identifier. The dispositions 0xb and 0xa differ in the lowest bit, which stands
    // for enabled.
    EXPECT_EQ(run.out,
              " Items:\n\n"
              " #1:\n"
              "                 Name: Foo Helper\n"
              "                 Type: login item (0x4)\n"
              "          Disposition: [enabled, allowed, visible, notified] (0xb)\n"
              "                  URL: " + helperURL + "\n"
              "    Bundle Identifier: com.example.foo.helper\n"
              "    Parent Identifier: com.example.foo\n\n"
              " #2:\n"
              "                 Name: Tray\n"
              "                 Type: login item (0x4)\n"
              "          Disposition: [disabled, allowed, visible, notified] (0xa)\n"
              "                  URL: file:///usr/bin/true\n"
              "    Bundle Identifier: tray\n\n"
              " #3:\n"
              "                 Name: sync\n"
              "                 Type: agent (0x8)\n"
              "          Disposition: [enabled, allowed, visible, notified] (0xb)\n"
              "                  URL: file://" + sandbox_.path("config/systemd/user/default.target.wants/sync.service") + "\n"
              "    Bundle Identifier: sync\n\n");
}

TEST_F(Sfltool, TheLoginItemListingsPipelineKeepsTheLoginItems) {
    // With two line breaks as the record separator, awk sees each item as one record, and the
    // heading, followed by a blank line, as a record of its own. The pattern keeps type 0x4, so
    // the heading and the agent, 0x8, drop out.
    auto run = sandbox_.runShell(
        "sfltool dumpbtm | /usr/bin/awk 'BEGIN {RS=\"\\n\\n\"} "
        "/Type: login item \\(0x4\\)/ {print $0 \"\\n\"}'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Name: Foo Helper"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Name: Tray"), std::string::npos);
    EXPECT_EQ(run.out.find("Name: sync"), std::string::npos);
    EXPECT_EQ(run.out.find("Items:"), std::string::npos);
}

TEST_F(Sfltool, KnowsOnlyItsDump) {
    // A verb other than dumpbtm is a usage error.
    EXPECT_EQ(sandbox_.run("sfltool", {"resetbtm"}).status, 64);
}

}  // namespace
