/*
 * Copies fixture trees into a temporary folder, points the platform root variable at it and
 * reloads PlatformSettings; the destructor puts the variable back and reloads again.
 */
#include "Support/MachineFixture.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "Foundation/PlatformSettings.h"

namespace zrtest {

ScopedMachine::ScopedMachine(std::initializer_list<const char*> trees) {
    namespace fs = std::filesystem;
    for (const char* tree : trees) {
        std::error_code error;
        fs::copy(fixturePath(std::string("hardware/") + tree), root_.path(),
                 fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing,
                 error);
        // A failed copy fails the test, but construction goes on with the next tree.
        EXPECT_FALSE(error) << tree << ": " << error.message();
    }
    env_.emplace(kPlatformRootVariable, root_.path().c_str());
    PlatformSettings::reload();
}

ScopedMachine::~ScopedMachine() {
    // Reset before the reload, so that the settings are not read again from the folder that root_
    // then removes.
    env_.reset();
    PlatformSettings::reload();
}

void ScopedMachine::write(const std::string& path, const std::string& contents) {
    ASSERT_TRUE(writeFile(root_.path() + path, contents)) << path;
}

void ScopedMachine::remove(const std::string& path) { std::filesystem::remove_all(root_.path() + path); }

}  // namespace zrtest
