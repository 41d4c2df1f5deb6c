// The program's bundle carries its texts in all nine interface languages,
// every key in every language, and the package's module bundles.

#include <gtest/gtest.h>

#include <filesystem>

#include "Foundation/NSBundle.h"
#include "Support/TestSupport.h"

namespace {

// Checks the texts and module bundles of the program bundle in the build folder. The English
// table, read as plain text, supplies the keys; each is then looked up through the bundle in each
// of these languages, so the lookup is tested together with the tables. A language added to the
// program is covered only once it is listed here.
const char* const kLanguages[] = {"zh-Hans", "zh-Hant", "en", "ja", "ko", "fr", "es", "pt-PT", "de"};

// The keys of the English table, read line by line ("key" = "text";).
std::vector<std::string> englishKeys() {
    std::vector<std::string> keys;
    std::string text =
        zrtest::readFile(zrtest::binaryDir() + "/bin/Velmora Menu.app/Contents/Resources/en.lproj/Localizable.strings");
    // Each round takes the text up to the next line break; whatever follows the last break is not
    // read.
    for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = text.substr(start, end - start);
        // Finds the quote that ends the key. In "Quit" = "Quit"; it stands at position 5, so the 4
        // characters from position 1 are the key. Comments and blank lines are skipped, and
        // escapes in a key stay as the file writes them.
        auto close = line.find("\" = \"");
        if (line.empty() || line[0] != '"' || close == std::string::npos) continue;
        keys.push_back(line.substr(1, close - 1));
    }
    return keys;
}

std::shared_ptr<NSBundle> programBundle() { return NSBundle::bundleWithPath(zrtest::binaryDir() + "/bin/Velmora Menu.app"); }

TEST(ProgramTexts, EveryLanguageHasEveryKeyOfTheEnglishTable) {
    auto bundle = programBundle();
    ASSERT_TRUE(bundle);
    auto keys = englishKeys();
    // Without a lower bound, an empty or unreadable table would let the loops below pass without
    // checking anything.
    EXPECT_GE(keys.size(), 40u);
    // The fallback for a key that is not found. Its leading control character keeps it apart from
    // real texts, so getting it back means the key is absent.
    const std::string missing = "\x01missing";
    for (const char* language : kLanguages) {
        SCOPED_TRACE(language);
        for (const auto& key : keys) {
            std::string text = bundle->localizedStringForKey(key, missing, "Localizable", {language});
            EXPECT_NE(text, missing) << key;
            EXPECT_FALSE(text.empty()) << key;
            // The English table maps each key to itself, so rewording an English text means
            // renaming its key in all languages.
            if (std::string(language) == "en") {
                EXPECT_EQ(text, key);
            }
            // Placeholders survive translation.
            for (const char* placeholder : {"%@", "%d"})
                EXPECT_EQ(key.find(placeholder) != std::string::npos, text.find(placeholder) != std::string::npos)
                    << key;
        }
    }
}

TEST(ProgramTexts, LookedUpByLanguage) {
    auto bundle = programBundle();
    ASSERT_TRUE(bundle);
    struct Case {
        const char* language;
        const char* key;
        const char* text;
    } cases[] = {
        {"zh-Hans", "Quit", "退出"},
        {"zh-Hant", "Check Update", "檢查更新"},
        {"ja", "Charging", "充電中"},
        {"de", "Run Smart Scan", "Intelligente Prüfung starten"},
        {"pt-PT", "Free Up Memory", "Libertar memória"},
        {"fr", "Total: %@", "Total : %@"},
        {"en", "Freeing Up…", "Freeing Up…"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bundle->localizedStringForKey(c.key, "", "Localizable", {c.language}), c.text) << c.language;
}

TEST(ProgramBundle, CarriesEveryModuleBundleThatTheBuildMakes) {
    namespace fs = std::filesystem;
    const fs::path out = zrtest::binaryDir() + "/bin";
    int modules = 0;
    for (const auto& entry : fs::directory_iterator(out)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("ZrCategory-MacOS_", 0) != 0) continue;
        // Counted so that the test can't pass on a folder where no name matched the prefix.
        ++modules;
        EXPECT_TRUE(fs::exists(out / "Velmora Menu.app/Contents/Resources" / name / "Contents/Info.plist")) << name;
    }
    EXPECT_GE(modules, 2);
}

}  // namespace
