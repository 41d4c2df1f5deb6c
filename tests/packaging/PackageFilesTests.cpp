// The package as built: its control fields and maintainer scripts, lintian's
// verdict, and every file it installs lying where the programs look for it.

#include <algorithm>
#include <filesystem>
#include <set>

#include "Foundation/DistributedNotificationMessage.h"
#include "Foundation/MachServicePath.h"
#include "Foundation/NSDataFile.h"
#include "Foundation/NSPropertyListSerialization.h"
#include "Foundation/PlatformSettings.h"
#include "PackageTestSupport.h"
#include "ServiceManagement/LaunchdJob.h"
#include "Security/CodeSignature.h"
#include "ServiceManagement/SystemdUnits.h"
#include "Sources/ZrKitRunner/RunnerTestSupport.h"
#include "AppKit/DesktopEntry.h"
#include "AppManager/AppManager.h"
#include "helper/AgentPaths.h"

namespace {

using packagetest::shellQuoted;
using packagetest::runCommand;

// Where systemd and the system bus read what a package gives them.
constexpr const char* kSystemUnitFolder = "/lib/systemd/system";
constexpr const char* kSystemBusPolicyFolder = "/usr/share/dbus-1/system.d";
constexpr const char* kApplicationsFolder = "/usr/share/applications";
constexpr const char* kScalableIconFolder = "/usr/share/icons/hicolor/scalable/apps";

std::string field(const std::string& deb, const std::string& name) {
    auto shown = runCommand("dpkg-deb -f " + shellQuoted(deb) + " " + name);
    return shown.status == 0 && !shown.output.empty() ? shown.output.substr(0, shown.output.find('\n')) : "";
}

Any readPlist(const std::string& path) {
    auto data = NSDataFile::dataWithContentsOfFile(path);
    if (!data) return Any();
    return NSPropertyListSerialization::propertyListWithData(*data).value_or(Any());
}

unsigned modeOf(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The identity of an installed program when it is stripped (no symbol
// table, as lintian asks) and its signature holds, by the installed anchor.
std::optional<CodeIdentity> strippedSignedIdentity(const std::string& program, const std::string& anchor) {
    if (runCommand("readelf -S " + shellQuoted(program)).output.find(".symtab") != std::string::npos) return std::nullopt;
    std::string text = zrtest::readFile(program);
    std::vector<std::uint8_t> image(text.begin(), text.end());
    CodeIdentity identity;
    auto key = readPublicKeyFile(anchor);
    if (checkCodeSignature(image, &identity) != CodeSignatureState::valid || !key || identity.signerKey != *key)
        return std::nullopt;
    return identity;
}

std::string plistString(const Any& plist, const std::string& key) {
    auto value = plist[key].asString();
    return value ? *value : "";
}

TEST(Package, ControlFieldsNameThePackageAndTheLibrariesItsProgramsLink) {
    std::string deb = packagetest::packageFile();
    ASSERT_FALSE(deb.empty());
    EXPECT_EQ(field(deb, "Package"), "velmora");
    EXPECT_EQ(field(deb, "Architecture"), runCommand("dpkg --print-architecture").output.substr(0, 5));
    std::string depends = field(deb, "Depends");

    // Every shared library an installed program needs comes from a package
    // the control file depends on.
    zrtest::TempDir root;
    ASSERT_EQ(runCommand("dpkg-deb -x " + shellQuoted(deb) + " " + shellQuoted(root.path())).status, 0);
    std::set<std::string> needed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
        if (!entry.is_regular_file() || (entry.status().permissions() & std::filesystem::perms::owner_exec) ==
                                            std::filesystem::perms::none)
            continue;
        auto dynamic = runCommand("readelf -d " + shellQuoted(entry.path().string()));
        for (const auto& line : packagetest::lines(dynamic.output)) {
            auto open = line.find("(NEEDED)");
            if (open == std::string::npos) continue;
            auto start = line.find('[', open), end = line.find(']', open);
            if (start != std::string::npos && end != std::string::npos) needed.insert(line.substr(start + 1, end - start - 1));
        }
    }
    ASSERT_FALSE(needed.empty());
    for (const auto& library : needed) {
        auto path = runCommand("ldconfig -p | awk '$1 == \"" + library + "\" && /x86-64|x86_64|AArch64|aarch64/ {print $NF; exit}'");
        std::string file = path.output.substr(0, path.output.find('\n'));
        ASSERT_FALSE(file.empty()) << library;
        auto owner = runCommand("dpkg -S " + shellQuoted(file) + " || dpkg -S " + shellQuoted(std::filesystem::canonical(file).string()));
        ASSERT_EQ(owner.status, 0) << library << ": " << owner.output;
        std::string package = owner.output.substr(0, owner.output.find(':'));
        EXPECT_NE((", " + depends + ",").find(", " + package), std::string::npos) << library << " from " << package;
    }

    // The maintainer scripts are there, executable and well-formed; the
    // trust anchor is the administrator's file.
    zrtest::TempDir control;
    ASSERT_EQ(runCommand("dpkg-deb -e " + shellQuoted(deb) + " " + shellQuoted(control.path())).status, 0);
    for (const char* script : {"postinst", "prerm", "postrm"}) {
        EXPECT_EQ(modeOf(control / script), 0755) << script;
        EXPECT_EQ(runCommand("sh -n " + shellQuoted(control / script)).status, 0) << script;
    }
    EXPECT_EQ(zrtest::readFile(control / "conffiles"), std::string(kDefaultTrustAnchor) + "\n");
}

TEST(Package, LintianFindsNoErrors) {
    std::string deb = packagetest::packageFile();
    ASSERT_FALSE(deb.empty());
    auto verdict = runCommand("lintian --fail-on error --no-tag-display-limit " + shellQuoted(deb));
    EXPECT_EQ(verdict.status, 0) << verdict.output;
}

class PackageFiles : public packagetest::UnpackedPackage {
protected:
    // Paths of the installed system that this test found a reader for.
    void account(const std::string& path) {
        EXPECT_TRUE(std::filesystem::exists(installed(path))) << path;
        accounted_.insert(path);
    }
    void accountTree(const std::string& folder) { trees_.push_back(folder + "/"); }

    std::set<std::string> accounted_;
    std::vector<std::string> trees_;
};

TEST_F(PackageFiles, EveryFileLiesWhereTheProgramsLookForIt) {
    // The helper, where its launchd job names it, and the job itself.
    account(agent::kInstalledExecutable);
    account(agent::kInstalledJob);
    auto job = LaunchdJob::fromFile(installed(agent::kInstalledJob));
    ASSERT_TRUE(job);
    EXPECT_EQ(job->label, agent::kLabel);
    EXPECT_EQ(job->program, agent::kInstalledExecutable);

    // Its units as launchctl would load the installed job on the real root.
    {
        zrtest::ScopedPlatformSetting realRoot(kPlatformRootVariable, "/");
        auto units = systemdUnitsForJob(*job, LaunchdDomain::system);
        ASSERT_TRUE(units && units->socket);
        for (const auto& unit : units->all()) {
            std::string path = std::string(kSystemUnitFolder) + "/" + unit.name;
            account(path);
            EXPECT_EQ(zrtest::readFile(installed(path)), unit.text) << unit.name;
        }
        EXPECT_NE(units->socket->text.find("ListenStream=" + machServiceSocketPath(agent::kLabel, true) + "\n"),
                  std::string::npos);
    }

    // The anchor the caller check trusts by default, and the bus policy that
    // lets distributed notifications through.
    account(kDefaultTrustAnchor);
    bool policyFound = false;
    for (const auto& entry : std::filesystem::directory_iterator(installed(kSystemBusPolicyFolder))) {
        std::string path = std::string(kSystemBusPolicyFolder) + "/" + entry.path().filename().string();
        account(path);
        policyFound |= zrtest::readFile(entry.path().string()).find(DistributedNotificationWire::kInterface) !=
                       std::string::npos;
    }
    EXPECT_TRUE(policyFound);

    // Every tool stand-in the platform runs, in the installed tools folder.
    for (auto macPath : PlatformProvidedToolPaths()) {
        std::string path = std::string(kInstalledToolsFolder) + "/" + std::string(macPath.substr(macPath.rfind('/') + 1));
        account(path);
        EXPECT_EQ(modeOf(installed(path)) & 0111, 0111u) << path;
    }

    // The desktop entry: found under the program's bundle identifier, it
    // starts the installed program and takes the URLs of its scheme.
    std::vector<std::string> entries;
    for (const auto& entry : std::filesystem::directory_iterator(installed(kApplicationsFolder)))
        entries.push_back(entry.path().filename().string());
    ASSERT_EQ(entries.size(), 1u);
    std::string entryPath = std::string(kApplicationsFolder) + "/" + entries.front();
    account(entryPath);
    auto entry = DesktopEntry::load(installed(entryPath), entries.front());
    ASSERT_TRUE(entry);
    EXPECT_NE(std::find(entry->mimeTypes().begin(), entry->mimeTypes().end(),
                        std::string("x-scheme-handler/") + kMenuScheme),
              entry->mimeTypes().end());
    auto command = entry->commandLine();
    ASSERT_TRUE(command && !command->empty());
    const std::string program = command->front();
    const std::string suffix = "/Contents/MacOS/";
    auto cut = program.rfind(suffix);
    ASSERT_NE(cut, std::string::npos) << program;
    const std::string bundle = program.substr(0, cut);
    Any info = readPlist(installed(bundle + "/Contents/Info.plist"));
    EXPECT_EQ(program.substr(cut + suffix.size()), plistString(info, "CFBundleExecutable"));
    EXPECT_EQ(entries.front(), plistString(info, "CFBundleIdentifier") + ".desktop");
    account(program);
    accountTree(bundle);
    // The bundle carries every module bundle the build lays out beside the program.
    for (const auto& built : std::filesystem::directory_iterator(std::string(ZR_TEST_BINARY_DIR) + "/bin")) {
        if (built.path().extension() != ".bundle") continue;
        EXPECT_TRUE(std::filesystem::is_directory(installed(bundle + "/Contents/Resources/" +
                                                            built.path().filename().string())))
            << built.path().filename();
    }

    // Its icon in the theme, under the name the entry gives.
    std::string icon = std::string(kScalableIconFolder) + "/" + plistString(info, "CFBundleIdentifier") + ".svg";
    account(icon);
    EXPECT_NE(zrtest::readFile(installed(entryPath)).find("\nIcon=" + plistString(info, "CFBundleIdentifier") + "\n"),
              std::string::npos);

    // What Debian asks of every package.
    accountTree("/usr/share/doc/velmora");
    accountTree("/usr/share/lintian/overrides");

    // Both programs come stripped, their signatures by the installed anchor intact.
    auto helper = strippedSignedIdentity(installed(agent::kInstalledExecutable), installed(kDefaultTrustAnchor));
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->identifier, agent::kLabel);
    auto menu = strippedSignedIdentity(installed(program), installed(kDefaultTrustAnchor));
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->identifier, plistString(info, "CFBundleIdentifier"));

    // Nothing else.
    for (const auto& file : std::filesystem::recursive_directory_iterator(root_.path())) {
        if (file.is_directory()) continue;
        std::string path = file.path().string().substr(root_.path().size());
        bool known = accounted_.count(path) > 0 ||
                     std::any_of(trees_.begin(), trees_.end(), [&](const std::string& tree) { return path.rfind(tree, 0) == 0; });
        EXPECT_TRUE(known) << path << " is installed, but nothing looks for it there";
    }
}

}  // namespace
