// The main bundle of every update test: Notes 1.9 (com.example.notes), and
// the module bundle from the build tree, in English.

#include <gtest/gtest.h>

#include "Foundation/NSBundle.h"
#include "Support/TestSupport.h"

namespace {

// The temporary folder and the environment settings are members, so they hold from this object's
// construction until googletest deletes it.
class NotesApplication : public ::testing::Environment {
public:
    void SetUp() override {
        // The property list is written before the bundle path is set, so the identifier, name and
        // version can already be read when the path is first used.
        zrtest::writeFile(dir_ / "Notes.app/Contents/Info.plist",
                          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
                          "<key>CFBundleIdentifier</key><string>com.example.notes</string>\n"
                          "<key>CFBundleName</key><string>Notes</string>\n"
                          "<key>CFBundleShortVersionString</key><string>1.9</string>\n"
                          "</dict></plist>\n");
        NSBundle::setMainBundlePath(dir_ / "Notes.app");
    }
    // Tear-down runs before the object is deleted, so the path is cleared while dir_ still exists.
    void TearDown() override { NSBundle::setMainBundlePath(std::nullopt); }

private:
    zrtest::TempDir dir_;
    // In the usual lookup order LANGUAGE and LC_ALL outrank LANG, and the tests compare English
    // texts.
    zrtest::ScopedEnv language_{"LANGUAGE", nullptr};
    zrtest::ScopedEnv all_{"LC_ALL", nullptr};
    zrtest::ScopedEnv lang_{"LANG", "en_US.UTF-8"};
    zrtest::ScopedEnv resources_{"ZR_RESOURCE_PATH", (zrtest::binaryDir() + "/bin").c_str()};
};

// The initialiser runs before main, which registers the environment in time for the first test.
// Googletest takes ownership of the object and deletes it.
const auto* const kNotes = ::testing::AddGlobalTestEnvironment(new NotesApplication);

}  // namespace
