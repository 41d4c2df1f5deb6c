#pragma once
// The resource bundle of one of the package's modules,
// "ZrCategory-MacOS_<Module>.bundle", found beside the program.

#include <memory>
#include <string>

class NSBundle;

namespace zr {
// The bundle of `module`, looked up now. The bundle ships with the program,
// so its absence means a damaged installation: the program stops with
// "unable to find bundle named ZrCategory-MacOS_<Module>". Callers keep
// the result for the life of the process.
std::shared_ptr<NSBundle> requireModuleBundle(const std::string& module);
}  // namespace zr
