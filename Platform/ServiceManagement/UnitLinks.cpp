/*
 * Makes and removes the symbolic links that attach units to the targets wanting them, working on
 * the file system alone. Linking takes the targets from each unit's own text, while unlinking
 * knows only the label and so searches each .wants folder. Both stop at the first failure they
 * report and leave earlier changes in place.
 */
#include "ServiceManagement/UnitLinks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

// The targets a unit's text names in "WantedBy=" lines.
std::vector<std::string> wantedBy(const std::string& text) {
    std::vector<std::string> targets;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // Only a line that begins with exactly this key counts; "WantedBy=a.target b.target"
        // yields both targets.
        if (!line.starts_with("WantedBy=")) continue;
        std::istringstream words(line.substr(9));
        for (std::string word; words >> word;) targets.push_back(word);
    }
    return targets;
}

// Reads errno, so it must be called straight after the failing call.
bool fail(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
    return false;
}

}  // namespace

bool linkWantedSystemdUnits(const std::string& folder, const std::string& seenFolder, const SystemdJobUnits& units,
                            const std::vector<std::string>& names, std::string* error) {
    for (const auto& unit : units.all()) {
        // A unit not asked for is skipped, and one without a WantedBy= line gets no link.
        if (std::find(names.begin(), names.end(), unit.name) == names.end()) continue;
        for (const auto& target : wantedBy(unit.text)) {
            const std::string wants = folder + "/" + target + ".wants";
            // Creates one level only, so `folder` must exist already.
            if (::mkdir(wants.c_str(), 0755) != 0 && errno != EEXIST) return fail(error, wants);
            const std::string link = wants + "/" + unit.name;
            // A link there already (ours, or the package's) is replaced.
            if (::unlink(link.c_str()) != 0 && errno != ENOENT) return fail(error, link);
            // symlink fails on an existing name, hence the unlink before it.
            if (::symlink((seenFolder + "/" + unit.name).c_str(), link.c_str()) != 0) return fail(error, link);
        }
    }
    return true;
}

bool unlinkWantedSystemdUnits(const std::string& folder, const std::string& label, std::string* error) {
    std::error_code ec;
    // With `ec`, a missing folder gives an empty loop instead of an exception, and the call
    // succeeds.
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".wants")) continue;
        for (const auto& unit : {socketUnitName(label), serviceUnitName(label)}) {
            const std::string link = entry.path().string() + "/" + unit;
            struct stat info {};
            // Only links are removed; a regular file under the unit's name stays.
            if (::lstat(link.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) continue;
            if (::unlink(link.c_str()) != 0) return fail(error, link);
        }
        // A folder it made and that is empty now goes too.
        ::rmdir(entry.path().c_str());
    }
    return true;
}
