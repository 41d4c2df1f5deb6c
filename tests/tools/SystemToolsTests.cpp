/*
 * Runs the built command-line tools as processes of their own and checks their exit status, their
 * output and the programs they call in turn. A test first fills a ToolSandbox with the files or
 * fake programs it needs, then starts the tool, which gets the sandbox's folder as its platform
 * root through the environment. The system_profiler tests lay out power supply and firmware files
 * under that root, so the results do not depend on the machine running them. The networksetup
 * tests put a fake nmcli first on PATH and compare the calls it recorded.
 */
#include <gtest/gtest.h>

#include "ToolTestSupport.h"

namespace {

using zrtest::ToolSandbox;

// Lays out one supply as Linux sysfs does: a folder per supply, a file per attribute, each value
// ended by a newline. Calls with different names add further supplies to the same sandbox.
void addSupply(const ToolSandbox& sandbox, const std::string& name, const std::map<std::string, std::string>& files) {
    for (const auto& [file, value] : files)
        zrtest::writeFile(sandbox.root() + "/sys/class/power_supply/" + name + "/" + file, value + "\n");
}

TEST(SystemProfiler, ReportsTheBatteryAndCharger) {
    ToolSandbox sandbox;
    addSupply(sandbox, "AC", {{"type", "Mains"}, {"online", "1"}});
    // The capacity expected below is rounded, not cut: 45030000 / 50040000 is 89.99 percent and
    // shows as 90%. The state of charge is the capacity file's 81 as it stands.
    addSupply(sandbox, "BAT0", {{"type", "Battery"}, {"present", "1"}, {"status", "Charging"}, {"capacity", "81"},
                                {"energy_full", "45030000"}, {"energy_full_design", "50040000"}, {"cycle_count", "312"},
                                {"manufacturer", "SMP"}, {"model_name", "5B10W13930"}, {"serial_number", "1234"}});
    auto run = sandbox.run("system_profiler", {"SPPowerDataType"});
    EXPECT_EQ(run.status, 0);
    // The whole report is compared, so the indentation, the blank lines and the order of the
    // sections are all part of what is tested.
    EXPECT_EQ(run.out,
              "Power:\n\n"
              "    Battery Information:\n\n"
              "      Model Information:\n"
              "          Serial Number: 1234\n"
              "          Manufacturer: SMP\n"
              "          Device Name: 5B10W13930\n"
              "      Charge Information:\n"
              "          Fully Charged: No\n"
              "          Charging: Yes\n"
              "          State of Charge (%): 81\n"
              "      Health Information:\n"
              "          Cycle Count: 312\n"
              "          Maximum Capacity: 90%\n\n"
              "    AC Charger Information:\n\n"
              "      Connected: Yes\n"
              "      Charging: Yes\n\n");
}

// Checks the one line that a pipeline of grep and awk picks out. In "Maximum Capacity: 50%" awk's
// third word is the percentage, so a change to the label's word count would break such a reader.
TEST(SystemProfiler, MaximumCapacityFeedsTheBatteryReadersPipeline) {
    // The first two cases show that either the charge or the energy pair of files will do, and
    // that 4999 of 5000 rounds to 100%. The last three must print no capacity line at all: a
    // design capacity of zero, a battery marked absent, and a supply that is no battery.
    struct Case {
        std::map<std::string, std::string> battery;
        std::string health;  // what the reader's pipeline prints
    } cases[] = {
        {{{"type", "Battery"}, {"charge_full", "4999"}, {"charge_full_design", "5000"}}, "100%\n"},
        {{{"type", "Battery"}, {"energy_full", "2500"}, {"energy_full_design", "5000"}}, "50%\n"},
        {{{"type", "Battery"}, {"energy_full", "2500"}, {"energy_full_design", "0"}}, ""},
        {{{"type", "Battery"}, {"present", "0"}, {"energy_full", "1"}, {"energy_full_design", "1"}}, ""},
        {{{"type", "Mains"}, {"online", "0"}}, ""},
    };
    for (const auto& c : cases) {
        // A new sandbox for each case keeps the supply of the case before from being found as
        // well.
        ToolSandbox sandbox;
        addSupply(sandbox, "X", c.battery);
        auto run = sandbox.runShell("system_profiler SPPowerDataType | grep \"Maximum Capacity\" | awk '{print $3}'");
        // A pipeline's status is that of its last command unless pipefail is set, so awk gives 0
        // even when grep finds nothing. Only the output tells the cases apart.
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.health);
    }
}

TEST(SystemProfiler, OtherReportsAreNotAvailable) {
    ToolSandbox sandbox;
    // Another report, no report and two reports at once must each fail, the last although both
    // names work alone. The error text has to name a report that does work.
    for (const auto& args : std::vector<std::vector<std::string>>{{"SPDisplaysDataType"}, {}, {"SPHardwareDataType", "SPPowerDataType"}}) {
        auto run = sandbox.run("system_profiler", args);
        EXPECT_NE(run.status, 0);
        EXPECT_NE(run.err.find("SPHardwareDataType"), std::string::npos);
    }
}

// Writes firmware fields where Linux shows them, one file per field. A field left out of the map
// has no file, as on a machine that does not report it.
void addFirmware(const ToolSandbox& sandbox, const std::map<std::string, std::string>& files) {
    for (const auto& [file, value] : files) zrtest::writeFile(sandbox.root() + "/sys/class/dmi/id/" + file, value + "\n");
}

TEST(SystemProfiler, HardwareOverviewNamesTheMachinesKindAndItsFirmwareModel) {
    ToolSandbox sandbox;
    // The vendor and product name are joined by a space to make the model identifier, while the
    // model name comes from the chassis type.
    addFirmware(sandbox, {{"chassis_type", "10"}, {"sys_vendor", "LENOVO"}, {"product_name", "21F8CTO1WW"}});
    auto run = sandbox.run("system_profiler", {"SPHardwareDataType"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "Hardware:\n\n"
              "    Hardware Overview:\n\n"
              "      Model Name: MacBook\n"
              "      Model Identifier: LENOVO 21F8CTO1WW\n\n");
}

// The chassis number picks the model name, and a battery that belongs to the system overrides it
// with MacBook. A chassis type that is missing or not a number falls back to Mac Studio, unless
// such a battery is found.
TEST(SystemProfiler, TheKindFollowsTheChassisAndASystemBattery) {
    struct Case {
        std::string chassis;
        std::map<std::string, std::string> supply;  // one power supply's files, none when empty
        std::string model;
    } cases[] = {
        {"3", {}, "Mac Studio"},
        {"13", {}, "iMac"},
        {"35", {}, "Mac mini"},
        {"7", {}, "Mac Pro"},
        {"9", {}, "MacBook"},
        {"", {}, "Mac Studio"},
        {"junk", {}, "Mac Studio"},
        // A desktop reporting a battery is a notebook in a dock; a mouse's
        // battery or an absent one does not count.
        {"3", {{"type", "Battery"}}, "MacBook"},
        {"3", {{"type", "Battery"}, {"scope", "Device"}}, "Mac Studio"},
        {"13", {{"type", "Battery"}, {"present", "0"}}, "iMac"},
        {"", {{"type", "Battery"}, {"present", "1"}}, "MacBook"},
    };
    for (const auto& c : cases) {
        ToolSandbox sandbox;
        // An empty chassis means that no file is written, so those cases test a missing file and
        // not an empty one.
        if (!c.chassis.empty()) addFirmware(sandbox, {{"chassis_type", c.chassis}});
        if (!c.supply.empty()) addSupply(sandbox, "BAT0", c.supply);
        auto run = sandbox.run("system_profiler", {"SPHardwareDataType"});
        EXPECT_EQ(run.status, 0);
        // The newline after the name makes the match exact: "MacBook" would otherwise also be
        // found in a longer name that starts with it.
        EXPECT_NE(run.out.find("      Model Name: " + c.model + "\n"), std::string::npos) << c.chassis << ": " << run.out;
        // No firmware names, no identifier line.
        EXPECT_EQ(run.out.find("Model Identifier"), std::string::npos);
    }
}

TEST(Mdutil, SaysThereIsNoIndexAndFails) {
    ToolSandbox sandbox;
    for (const auto& args : std::vector<std::vector<std::string>>{{"-E", "/"}, {"-i", "on", "/"}}) {
        // Standard output must stay empty, so the refusal can only be on standard error.
        auto run = sandbox.run("mdutil", args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("no Spotlight index"), std::string::npos);
    }
}

TEST(Networksetup, ForgetsTheSavedWifiNetworksOfThatName) {
    ToolSandbox sandbox;
    // The fake answers only calls with "show" among their arguments. A delete matches no pattern,
    // prints nothing and succeeds. The list holds two wireless networks named Home, a wired one of
    // the same name that must survive, and a name whose colon is escaped with a backslash, as
    // nmcli does in terse output.
    sandbox.addProgram("nmcli",
                       "case \"$*\" in *show*) printf '%s\\n' 'u-1:802-11-wireless:Home' 'u-2:802-3-ethernet:Home' "
                       "'u-3:802-11-wireless:Cafe\\: Free' 'u-4:802-11-wireless:Home';; esac");
    auto run = sandbox.run("networksetup", {"-removepreferredwirelessnetwork", "en0", "Home"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Comparing the full record proves that u-2 was left alone, and that deletion goes by UUID,
    // which stays unambiguous when names repeat.
    EXPECT_EQ(sandbox.calls(), (std::vector<std::string>{"nmcli --terse --fields UUID,TYPE,NAME connection show",
                                                         "nmcli connection delete uuid u-1",
                                                         "nmcli connection delete uuid u-4"}));

    run = sandbox.run("networksetup", {"-removepreferredwirelessnetwork", "en0", "Cafe: Free"});
    EXPECT_EQ(run.status, 0) << "escaped separators in names";
    // The record keeps growing over the runs in one sandbox, so only its last entry belongs to
    // this run.
    EXPECT_EQ(sandbox.calls().back(), "nmcli connection delete uuid u-3");

    run = sandbox.run("networksetup", {"-removepreferredwirelessnetwork", "en0", "Nowhere"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("\"Nowhere\" was not found"), std::string::npos);
}

TEST(Networksetup, FailsClearlyWithoutNetworkManager) {
    ToolSandbox sandbox;
    // PATH now holds just the sandbox's bin folder, to which nothing was added, so an nmcli
    // installed on the machine cannot be found. The tool itself still starts, because run gives
    // its full path.
    sandbox.setEnv("PATH", sandbox.path("bin"));
    auto run = sandbox.run("networksetup", {"-removepreferredwirelessnetwork", "en0", "Home"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("NetworkManager is not available"), std::string::npos);
    // An option the tool does not handle ends with 64, which callers can tell from the 1 of a
    // removal that failed.
    EXPECT_EQ(sandbox.run("networksetup", {"-listallhardwareports"}).status, 64);
}

}  // namespace
