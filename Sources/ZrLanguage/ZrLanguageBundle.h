#pragma once
// The language module's own resource bundle, "ZrCategory-MacOS_ZrLanguage.bundle",
// with the texts of the language list and the restart prompt.

#include <memory>
#include <string>

class NSBundle;

namespace zr {
// Found on first use beside the program (its resource folder, the folder of
// its executable, its own folder) and kept. The bundle ships with the
// program, so its absence means a damaged installation: the program stops.
const std::shared_ptr<NSBundle>& languageModuleBundle();
// The text of `key` in the bundle's default table for the process's
// language; the key itself when the table lacks it.
std::string languageModuleText(const std::string& key);
}  // namespace zr
