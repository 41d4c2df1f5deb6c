/*
 * Looks keys up through zr::local and compares the answer with the text of the chosen interface
 * language, or with the key itself where no entry exists. A test builds its LocalTexts before the
 * first lookup, because the bundle and the language must both be in place by then.
 */
#include <gtest/gtest.h>

#include "NSString/StringLocal.h"
#include "Platform/Foundation/Data/DataTestSupport.h"

namespace {

// A fresh copy of the strings fixture as the main bundle, with the user's
// language set: a bundle picks its language once, at first use.
class LocalTexts {
public:
    explicit LocalTexts(const char* language)
        : env_(bundlePath()), language_("LANGUAGE", language) {}

private:
    static std::string bundlePath() {
        // One directory holds the copies, and the counter gives each its own path, Menu1.app, then
        // Menu2.app, so no test meets a bundle whose language is already chosen.
        static zrtest::TempDir dir;
        static int copies = 0;
        std::string path = dir / ("Menu" + std::to_string(++copies) + ".app");
        datatest::copyTree(zrtest::fixturePath("strings/Menu.app"), path);
        return path;
    }
    datatest::Environment env_;
    zrtest::ScopedEnv language_;
};

TEST(Local, LooksTheKeyUpInTheInterfaceLanguage) {
    LocalTexts texts("zh_CN.UTF-8");
    EXPECT_EQ(zr::local("Free Memory"), "\u91CA\u653E\u5185\u5B58");
    EXPECT_EQ(zr::local("Quit"), "\u9000\u51FA");
}

TEST(Local, TheCommentChangesNothing) {
    LocalTexts texts("zh_CN.UTF-8");
    EXPECT_EQ(zr::local("Quit", "Menu item that ends the program"), "\u9000\u51FA");
    EXPECT_EQ(zr::local("Quit", ""), zr::local("Quit"));
}

TEST(Local, AMissingKeyComesBackUnchanged) {
    LocalTexts texts("zh_CN.UTF-8");
    EXPECT_EQ(zr::local("No such key"), "No such key");
    EXPECT_EQ(zr::local("No such key", "comment"), "No such key");
    EXPECT_EQ(zr::local(""), "");
}

TEST(Local, OtherLanguageOtherText) {
    LocalTexts texts("en");
    // The text differs from its key, which proves that the English table was read; "Free Memory"
    // alone would also pass by falling back to the key.
    EXPECT_EQ(zr::local("Quit"), "Quit Menu");
    EXPECT_EQ(zr::local("Free Memory"), "Free Memory");
}

}  // namespace
