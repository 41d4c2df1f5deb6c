/*
 * Turns process table entries into application objects and signals them on request. An entry is
 * matched first to the bundle around its executable, then to the desktop applications that declare
 * an identifier; a process that fits neither is left out. The facts are gathered once at creation,
 * so names and paths are not looked up again later. Process id and start time together identify
 * the process, because the system can reuse an id.
 */
#include "AppKit/NSRunningApplication.h"

#include <csignal>
#include <strings.h>

#include "AppKit/ApplicationDirectory.h"
#include "AppKit/MimeApps.h"
#include "AppKit/ProcessTable.h"
#include "Foundation/NSBundle.h"

namespace {

std::optional<std::string> bundleName(const std::shared_ptr<NSBundle>& bundle, const std::string& path) {
    Any info(bundle->localizedInfoDictionary());
    // The display name wins over the plain name; a missing or empty value falls through to the
    // next key, then to the folder name.
    for (const char* key : {"CFBundleDisplayName", "CFBundleName"})
        if (auto* name = info[key].asString(); name && !name->empty()) return *name;
    // For "/Apps/Foo.app" this takes "Foo.app", and the next line cuts it to "Foo". It relies on
    // the path ending in ".app" with no slash after it.
    std::string folder = path.substr(path.rfind('/') + 1);
    return folder.substr(0, folder.size() - 4);  // without ".app"
}

// The programs of the desktop-file applications that declare an identifier.
std::vector<ApplicationDirectory::Application> desktopApplications() {
    std::vector<ApplicationDirectory::Application> apps;
    for (const auto& entry : MimeApps::allDesktopEntries()) {
        // Entries without an identifier are skipped before the lookup; those without a program are
        // dropped after it, as there would be no path to match.
        if (entry.bundleIdentifier().empty()) continue;
        if (auto app = ApplicationDirectory::applicationAt(entry.path()); app && !app->executable.empty())
            apps.push_back(std::move(*app));
    }
    return apps;
}

NSRunningApplicationPtr make(const ProcessTable::Entry& entry,
                             const std::vector<ApplicationDirectory::Application>& desktopApps) {
    NSRunningApplication::Facts facts;
    facts.pid = entry.pid;
    facts.startTime = entry.startTime;
    facts.executablePath = entry.executablePath;
    if (auto bundlePath = ProcessTable::bundleOfExecutable(entry.executablePath)) {
        auto bundle = NSBundle::bundleWithPath(*bundlePath);
        // A bundle that cannot be opened ends the search here; the desktop applications are not
        // tried for it.
        if (!bundle) return nullptr;
        facts.bundlePath = *bundlePath;
        facts.bundleIdentifier = bundle->bundleIdentifier();
        facts.localizedName = bundleName(bundle, *bundlePath);
        return std::make_shared<NSRunningApplication>(std::move(facts));
    }
    for (const auto& app : desktopApps) {
        // Paths have to match exactly, and the first application with this program wins.
        // bundlePath stays empty on this route, so bundleURL answers null.
        if (app.executable != entry.executablePath) continue;
        facts.bundleIdentifier = app.bundleIdentifier;
        facts.localizedName = app.name;
        return std::make_shared<NSRunningApplication>(std::move(facts));
    }
    return nullptr;
}

}  // namespace

std::vector<NSRunningApplicationPtr> NSRunningApplication::runningApplications() {
    std::vector<NSRunningApplicationPtr> apps;
    // Collected once for the whole listing, so the desktop entries are not gathered again for each
    // process.
    auto desktopApps = desktopApplications();
    for (const auto& entry : ProcessTable::list())
        if (auto app = make(entry, desktopApps)) apps.push_back(std::move(app));
    return apps;
}

std::vector<NSRunningApplicationPtr> NSRunningApplication::runningApplicationsWithBundleIdentifier(
    const std::string& bundleIdentifier) {
    std::vector<NSRunningApplicationPtr> apps;
    for (auto& app : runningApplications()) {
        auto id = app->bundleIdentifier();
        // An application without an identifier never matches, not even an empty one. Moving out is
        // fine because the list being walked is a temporary.
        if (id && strcasecmp(id->c_str(), bundleIdentifier.c_str()) == 0) apps.push_back(std::move(app));
    }
    return apps;
}

NSRunningApplicationPtr NSRunningApplication::runningApplicationWithProcessIdentifier(pid_t pid) {
    auto entry = ProcessTable::entry(pid);
    if (!entry) return nullptr;
    return make(*entry, desktopApplications());
}

bool NSRunningApplication::isEqual(const NSObject* other) const {
    // The cast gives null for a null pointer or an object of another class, and both compare as
    // unequal.
    auto* app = dynamic_cast<const NSRunningApplication*>(other);
    return app && app->facts_.pid == facts_.pid && app->facts_.startTime == facts_.startTime;
}

// Equal objects share a process id, so their hashes agree; leaving out the start time only lets
// two processes that had the same id collide.
std::size_t NSRunningApplication::hash() const { return std::hash<pid_t>{}(facts_.pid); }

NSURLPtr NSRunningApplication::bundleURL() const {
    return facts_.bundlePath.empty() ? nullptr : NSURL::fileURLWithPath(facts_.bundlePath, true);
}

NSURLPtr NSRunningApplication::executableURL() const {
    return facts_.executablePath.empty() ? nullptr : NSURL::fileURLWithPath(facts_.executablePath, false);
}

// The start time goes along with the id because the id alone could by now name a different
// process.
bool NSRunningApplication::terminate() { return ProcessTable::sendSignal(facts_.pid, facts_.startTime, SIGTERM); }

bool NSRunningApplication::forceTerminate() {
    return ProcessTable::sendSignal(facts_.pid, facts_.startTime, SIGKILL);
}

bool NSRunningApplication::isTerminated() const { return ProcessTable::hasEnded(facts_.pid, facts_.startTime); }
