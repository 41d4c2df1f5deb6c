#pragma once
// Test applications for the workspace tests: bundle folders with an
// Info.plist and a real program.

#include <filesystem>
#include <map>
#include <string>

#include "Dispatch/DispatchQueue.h"
#include "MainLoopWait.h"
#include "Support/TestSupport.h"

namespace zrtest {

// Writes <folder>/<name>.app with Contents/Info.plist holding `info` (texts
// only) and, when `program` is given, a copy of it as the bundle's executable.
inline std::string makeBundle(const std::string& folder, const std::string& name,
                              const std::map<std::string, std::string>& info, const std::string& program = {}) {
    const std::string bundle = folder + "/" + name + ".app";
    std::string plist =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n";
    for (const auto& [key, value] : info) plist += "  <key>" + key + "</key>\n  <string>" + value + "</string>\n";
    plist += "</dict>\n</plist>\n";
    writeFile(bundle + "/Contents/Info.plist", plist);
    if (!program.empty()) {
        auto it = info.find("CFBundleExecutable");
        const std::string executable = bundle + "/Contents/MacOS/" + (it != info.end() ? it->second : name);
        std::filesystem::create_directories(std::filesystem::path(executable).parent_path());
        std::filesystem::copy_file(program, executable);
    }
    return bundle;
}

}  // namespace zrtest
