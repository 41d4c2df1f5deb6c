/*
 * Checks how bundles are found, how their resources and translated strings are looked up, and how
 * the language is chosen from user defaults and the environment. Most tests copy a sample
 * application into a temporary folder and open the copy. A bundle keeps its choice of language, so
 * the environment and defaults have to be in place before it is first asked for a string. The last
 * test starts a separate program, because a process finds its own bundle from where its executable
 * lies.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "DataTestSupport.h"
#include "Foundation/NSLocale.h"

namespace {

namespace fs = std::filesystem;
using datatest::Environment;

// Copies the sample under the given name and opens the copy. Opening a path again gives the same
// bundle object, language choice included, so a test that needs a new choice must pass a new name.
std::shared_ptr<NSBundle> freshSample(const zrtest::TempDir& dir, const std::string& name = "Fresh.app") {
    datatest::copyTree(zrtest::fixturePath("data/Sample.app"), dir / name);
    return NSBundle::bundleWithPath(dir / name);
}

TEST(Bundle, InformationAndPaths) {
    Environment env;
    // The space in the name makes the path and the URL differ, as the URL needs %20.
    auto bundle = freshSample(env.dir, "Sample Copy.app");
    ASSERT_TRUE(bundle);
    // These compare pointers: a trailing slash or the URL form must lead to the very same object,
    // not to an equal second one.
    EXPECT_EQ(bundle, NSBundle::bundleWithPath(env.dir / "Sample Copy.app/"));
    EXPECT_EQ(bundle, NSBundle::bundleWithURL("file://" + (env.dir / "Sample%20Copy.app/")));
    EXPECT_EQ(bundle->bundleIdentifier(), "com.example.sample");
    EXPECT_EQ(*bundle->infoDictionary().at("CFBundleShortVersionString").asString(), "2.1");
    EXPECT_EQ(*bundle->infoDictionary().at("CFBundleVersion").asString(), "210");
    EXPECT_EQ(*bundle->infoDictionary().at("LSUIElement").asBool(), true);
    EXPECT_EQ(bundle->bundlePath(), env.dir / "Sample Copy.app");
    EXPECT_EQ(bundle->bundleURL(), "file://" + (env.dir / "Sample%20Copy.app/"));
    EXPECT_EQ(bundle->resourcePath(), env.dir / "Sample Copy.app/Contents/Resources");
    EXPECT_EQ(bundle->executablePath(), env.dir / "Sample Copy.app/Contents/MacOS/Sample");
    EXPECT_EQ(bundle->developmentLocalization(), "en");
    EXPECT_EQ(bundle->localizations(), (std::vector<std::string>{"Base", "de", "en", "zh-Hans", "zh-Hant"}));
    auto byIdentifier = NSBundle::bundleWithIdentifier("com.example.sample");
    ASSERT_TRUE(byIdentifier);
    EXPECT_EQ(byIdentifier->bundleIdentifier(), "com.example.sample");
    EXPECT_EQ(NSBundle::bundleWithIdentifier("com.example.none"), nullptr);

    EXPECT_EQ(NSBundle::bundleWithPath(env.dir / "missing.app"), nullptr);
    EXPECT_EQ(NSBundle::bundleWithPath(env.dir / "home"), nullptr);  // a path that is not there
    // Any existing folder will do as a bundle. Without an information file its dictionary is
    // empty, its identifier and executable are absent, and the folder itself serves as the
    // resource path.
    fs::create_directories(env.dir / "plain");
    auto plain = NSBundle::bundleWithPath(env.dir / "plain");
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->infoDictionary().empty());
    EXPECT_EQ(plain->bundleIdentifier(), std::nullopt);
    EXPECT_EQ(plain->resourcePath(), env.dir / "plain");
    EXPECT_EQ(plain->executablePath(), std::nullopt);
}

TEST(Bundle, ResourcesAreFoundOutsideThenInsideLocalisations) {
    Environment env;
    zrtest::ScopedEnv language("LANGUAGE", "de");
    auto bundle = freshSample(env.dir);
    std::string resources = bundle->resourcePath();
    EXPECT_EQ(bundle->pathForResource("icon", "png"), resources + "/icon.png");
    // The extension may be part of the name, and the ".json" below shows that a leading dot in the
    // type makes no difference.
    EXPECT_EQ(bundle->pathForResource("icon.png", ""), resources + "/icon.png");
    EXPECT_EQ(bundle->pathForResource("data", ".json", "sub"), resources + "/sub/data.json");
    // An empty name accepts a file of the given type whatever it is called.
    EXPECT_EQ(bundle->pathForResource("", "png"), resources + "/icon.png");
    // The folder de.lproj follows from LANGUAGE; naming a localisation in the call, as in the next
    // check, overrides that choice.
    EXPECT_EQ(bundle->pathForResource("flag", "png"), resources + "/de.lproj/flag.png");
    EXPECT_EQ(bundle->pathForResource("flag", "png", "", "en"), resources + "/en.lproj/flag.png");
    EXPECT_EQ(bundle->pathForResource("missing", "png"), std::nullopt);
    EXPECT_EQ(bundle->URLForResource("icon", "png"), "file://" + resources + "/icon.png");
    // A folder can be found as a resource too, and its URL ends in a slash.
    EXPECT_EQ(bundle->URLForResource("sub", ""), "file://" + resources + "/sub/");
    // One path is listed, although icon.png and the German flag.png can both be found by name.
    EXPECT_EQ(bundle->pathsForResourcesOfType("png").size(), 1u);
}

TEST(Bundle, StringsFilesWithEscapesCommentsAndUTF16) {
    Environment env;
    auto bundle = freshSample(env.dir);
    // Languages are passed explicitly, so the environment has no part in these checks. The empty
    // value makes a missing key come back as the key itself.
    auto in = [&](const std::string& language, const std::string& key, const std::string& table = "") {
        return bundle->localizedStringForKey(key, "", table, {language});
    };
    EXPECT_EQ(in("en", "hello"), "Hello");
    EXPECT_EQ(in("en", "escaped"), "Quote \" backslash \\ newline \n tab \t accent é han 中");
    EXPECT_EQ(in("en", "emoji"), "😀");
    EXPECT_EQ(in("en", "bare_key"), "bare.value");
    EXPECT_EQ(in("en", "same"), "same");
    EXPECT_EQ(in("zh-Hans", "hello"), "你好");  // UTF-16 little-endian with byte-order mark
    EXPECT_EQ(in("zh-Hans", "escaped"), "引号 \" 和 é");
    EXPECT_EQ(in("de", "escaped"), "Grüße");
    EXPECT_EQ(in("en", "hello", "Errors"), "Hello from Errors");
    // Missing keys fall back to Base, the development localisation and the
    // table outside the localisation folders, then to the value or the key.
    EXPECT_EQ(in("de", "base.only"), "From Base");
    EXPECT_EQ(in("de", "en.only"), "Only in English");
    EXPECT_EQ(in("de", "root.only"), "From the unlocalised table");
    // A value given by the caller is preferred to the key when no table has an entry; the next
    // check gives none and gets the key.
    EXPECT_EQ(bundle->localizedStringForKey("nowhere", "fallback", "", {"de"}), "fallback");
    EXPECT_EQ(in("de", "nowhere"), "nowhere");
    EXPECT_EQ(in("de", "hello", "NoSuchTable"), "hello");
    // A table name cannot lead into another folder: the English Errors table does have "hello",
    // yet only the key comes back.
    EXPECT_EQ(in("de", "hello", "../en.lproj/Errors"), "hello");
}

TEST(Bundle, PreferredLocalizationMatching) {
    const std::vector<std::string> available{"Base", "de", "en", "pt-PT", "zh-Hans", "zh-Hant"};
    // Chinese regions are matched by script: zh_CN takes zh-Hans, while zh-TW and zh-HK take
    // zh-Hant. A shared language is enough when the region differs, so pt-BR takes pt-PT.
    // Preferences are tried in order: "fr" finds nothing, so "de-AT" decides and gives de. With no
    // match at all the first entry other than Base is used, here de.
    struct Case {
        std::vector<std::string> preferences;
        std::string expected;
    } cases[] = {
        {{"zh-Hans-CN"}, "zh-Hans"}, {{"zh_CN"}, "zh-Hans"},  {{"zh-TW"}, "zh-Hant"},  {{"zh-HK"}, "zh-Hant"},
        {{"zh-Hant"}, "zh-Hant"},    {{"en-GB"}, "en"},       {{"pt-BR"}, "pt-PT"},    {{"fr", "de-AT"}, "de"},
        {{"ja", "en"}, "en"},        {{"fr"}, "de"},          {{}, "de"},              {{"English"}, "en"},
        {{"C", "en_US.UTF-8"}, "en"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NSBundle::preferredLocalizationsFromArray(available, c.preferences),
                  std::vector<std::string>{c.expected})
            << (c.preferences.empty() ? "(none)" : c.preferences.front());
    // An exact match wins even though en-US stands earlier in the list.
    EXPECT_EQ(NSBundle::preferredLocalizationsFromArray({"en-US", "en-GB", "en"}, std::vector<std::string>{"en-GB"}),
              std::vector<std::string>{"en-GB"});
    // Without an exact match plain en is preferred to en-US, the same language with another
    // region, though en-US is listed first.
    EXPECT_EQ(NSBundle::preferredLocalizationsFromArray({"en-US", "en"}, std::vector<std::string>{"en-AU"}),
              std::vector<std::string>{"en"});
    EXPECT_TRUE(NSBundle::preferredLocalizationsFromArray({}, std::vector<std::string>{"en"}).empty());
}

TEST(Bundle, LanguageComesFromAppleLanguagesThenTheSystem) {
    Environment env;
    {
        // LANGUAGE is a colon-separated list in order of preference. Only the best match is
        // returned, so the en further back does not appear in the result.
        zrtest::ScopedEnv language("LANGUAGE", "zh_CN.UTF-8:en");
        auto bundle = freshSample(env.dir, "One.app");
        EXPECT_EQ(bundle->preferredLocalizations(), std::vector<std::string>{"zh-Hans"});
        EXPECT_EQ(bundle->localizedStringForKey("hello"), "你好");
        // This lookup prefers the translated value, whereas infoDictionary() below keeps the text
        // of the information file as it stands.
        EXPECT_EQ(*bundle->objectForInfoDictionaryKey("CFBundleDisplayName")->asString(), "示例");
        EXPECT_EQ(*bundle->localizedInfoDictionary().at("CFBundleDisplayName").asString(), "示例");
        EXPECT_EQ(*bundle->infoDictionary().at("CFBundleDisplayName").asString(), "Sample App");
        EXPECT_EQ(*bundle->objectForInfoDictionaryKey("CFBundleName")->asString(), "Sample");
    }
    {
        // The program's own "AppleLanguages" comes first.
        zrtest::ScopedEnv language("LANGUAGE", "zh_CN");
        NSUserDefaults::standardUserDefaults()->setObject(Any(Any::Array{Any("de")}), "AppleLanguages");
        auto bundle = freshSample(env.dir, "Two.app");
        // The first question fixes the bundle's language, so the default has to be stored before
        // it.
        EXPECT_EQ(bundle->preferredLocalizations(), std::vector<std::string>{"de"});
        EXPECT_EQ(bundle->localizedStringForKey("hello"), "Hallo");
        // Chosen once: a later change waits for the next start.
        NSUserDefaults::standardUserDefaults()->setObject(Any(Any::Array{Any("en")}), "AppleLanguages");
        EXPECT_EQ(bundle->localizedStringForKey("hello"), "Hallo");
    }
    {
        // An "AppleLanguages" that the bundle cannot serve gives way to the
        // system's languages.
        zrtest::ScopedEnv language("LANGUAGE", "zh_TW");
        // The sample has no Korean, so zh_TW from the environment decides and leads to the zh-Hant
        // strings.
        NSUserDefaults::standardUserDefaults()->setObject(Any(Any::Array{Any("ko")}), "AppleLanguages");
        auto bundle = freshSample(env.dir, "Three.app");
        EXPECT_EQ(bundle->localizedStringForKey("hello"), "您好");
    }
    {
        // Nothing matches: the development localisation.
        zrtest::ScopedEnv language("LANGUAGE", "ja");
        // LANG is consulted after LANGUAGE, so the machine's own setting could otherwise supply a
        // match.
        zrtest::ScopedEnv lang("LANG", "C");
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("AppleLanguages");
        auto bundle = freshSample(env.dir, "Four.app");
        // A bundle falls back to its development localisation, en; the bare list matching tested
        // above would have taken the first entry, de.
        EXPECT_EQ(bundle->preferredLocalizations(), std::vector<std::string>{"en"});
    }
}

TEST(Locale, PreferredLanguagesFromTheEnvironment) {
    // The fields are the values of LANGUAGE, LC_ALL, LC_MESSAGES and LANG. The entries of LANGUAGE
    // come first, then one locale from the first of the other three that is set: ja_JP.UTF-8,
    // de_DE and en_US together give ja-JP alone. C and POSIX name no language, and en stands in
    // when nothing else is left. Repeated and malformed entries are dropped, so
    // "pt_BR:pt_BR:nonsense!" gives just pt-BR.
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        std::vector<std::string> expected;
    } cases[] = {
        {nullptr, nullptr, nullptr, "zh_CN.UTF-8", {"zh-Hans-CN"}},
        {nullptr, nullptr, nullptr, "zh_TW.Big5", {"zh-Hant-TW"}},
        {nullptr, nullptr, nullptr, "en_GB.UTF-8", {"en-GB"}},
        {"de:fr_FR", nullptr, nullptr, "zh_CN.UTF-8", {"de", "fr-FR", "zh-Hans-CN"}},
        {nullptr, "ja_JP.UTF-8", "de_DE", "en_US", {"ja-JP"}},
        {nullptr, nullptr, "de_DE", "en_US", {"de-DE"}},
        {nullptr, nullptr, nullptr, "sr_RS@latin", {"sr-Latn-RS"}},
        {nullptr, nullptr, nullptr, "C", {"en"}},
        {nullptr, nullptr, nullptr, nullptr, {"en"}},
        {"", nullptr, nullptr, "C.UTF-8", {"en"}},
        {"pt_BR:pt_BR:nonsense!", nullptr, nullptr, "POSIX", {"pt-BR"}},
    };
    for (const auto& c : cases) {
        // All four variables are covered in every pass, so that the settings of the machine
        // running the test cannot slip into the result.
        zrtest::ScopedEnv a("LANGUAGE", c.language), b("LC_ALL", c.all), m("LC_MESSAGES", c.messages),
            l("LANG", c.lang);
        EXPECT_EQ(NSLocale::preferredLanguages(), c.expected) << (c.lang ? c.lang : "(unset)");
    }
    zrtest::ScopedEnv a("LC_ALL", "zh_CN.UTF-8");
    EXPECT_EQ(NSLocale::currentLocale()->localeIdentifier(), "zh_CN");
    EXPECT_EQ(NSLocale::currentLocale()->languageCode(), "zh");
    // A language identifier gains the script that the region implies, here Hant for Hong Kong; the
    // locale form below joins its parts with underscores.
    EXPECT_EQ(NSLocale::canonicalLanguageIdentifierFromString("zh_HK"), "zh-Hant-HK");
    EXPECT_EQ(NSLocale::canonicalLocaleIdentifierFromString("zh-Hans-CN"), "zh_Hans_CN");
    // Replaces the LC_ALL set above. The current locale must follow at once, so it cannot be kept
    // from the earlier calls.
    zrtest::ScopedEnv c("LC_ALL", "C");
    EXPECT_EQ(NSLocale::currentLocale()->localeIdentifier(), "en_US_POSIX");
}

TEST(Bundle, ExecutableInsideAnAppFolderNamesItsBundle) {
    // Only the shape of the path is judged: an .app folder, then Contents/MacOS, then the program.
    // The last two paths each lack one part, first the .app folder and then Contents, and give
    // nothing.
    EXPECT_EQ(NSBundle::bundlePathForExecutable("/opt/X.app/Contents/MacOS/x"), "/opt/X.app");
    EXPECT_EQ(NSBundle::bundlePathForExecutable("/opt/My App.app/Contents/MacOS/My App"), "/opt/My App.app");
    EXPECT_EQ(NSBundle::bundlePathForExecutable("/usr/bin/x"), std::nullopt);
    EXPECT_EQ(NSBundle::bundlePathForExecutable("/opt/Contents/MacOS/x"), std::nullopt);
    EXPECT_EQ(NSBundle::bundlePathForExecutable("/opt/X.app/MacOS/x"), std::nullopt);
}

TEST(Bundle, ModuleBundlesAreFoundInResourcesThenBesideTheProgramThenOnTheResourcePath) {
    Environment env;
    EXPECT_EQ(NSBundle::moduleBundleName("ZrLanguage"), "ZrCategory-MacOS_ZrLanguage.bundle");
    // Asked before the bundle exists. The same name is found further down, so a miss must not be
    // remembered.
    EXPECT_EQ(NSBundle::moduleBundle("Fixture"), nullptr);
    EXPECT_EQ(NSBundle::moduleBundle("../x"), nullptr);

    std::string extra = env.dir / "extra";
    std::string viaPath = extra + "/ZrCategory-MacOS_Fixture.bundle";
    zrtest::writeFile(viaPath + "/en.lproj/Localizable.strings", "\"k\" = \"from the path\";\n");
    // The variable is a colon-separated list of folders; the first one does not exist and has to
    // be passed over.
    zrtest::ScopedEnv path("ZR_RESOURCE_PATH", (env.dir / "nothing:" + extra).c_str());
    auto found = NSBundle::moduleBundle("Fixture");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->bundlePath(), viaPath);
    EXPECT_EQ(found->localizedStringForKey("k", "", "", {"en"}), "from the path");

    std::string inResources = env.dir / "Sample.app/Contents/Resources/ZrCategory-MacOS_Fixture.bundle";
    // An empty folder tree is enough to be found. It takes precedence over the bundle on
    // ZR_RESOURCE_PATH, which also shows that the earlier find is not simply returned again.
    fs::create_directories(inResources + "/Contents/Resources");
    EXPECT_EQ(NSBundle::moduleBundle("Fixture")->bundlePath(), inResources);
}

// Runs a program with the environment of the test and returns its output as
// name=value pairs.
std::map<std::string, std::string> runProbe(const std::string& program) {
    std::map<std::string, std::string> facts;
    // The quotes keep a path with spaces, such as "Data Probe.app", together as one word for the
    // shell. Error output is merged in, so it is read from the same pipe.
    std::string command = "'" + program + "' 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    // With no pipe the map stays empty, and the caller's comparisons then fail against empty
    // strings.
    if (!pipe) return facts;
    char line[4096];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text(line);
        if (!text.empty() && text.back() == '\n') text.pop_back();
        // Splits at the first equals sign, so a value may contain more of them. Lines without one
        // are ignored, and a repeated name keeps its last value.
        auto eq = text.find('=');
        if (eq != std::string::npos) facts[text.substr(0, eq)] = text.substr(eq + 1);
    }
    ::pclose(pipe);
    return facts;
}

TEST(Bundle, ARunningProgramFindsItsBundleAndModuleBundles) {
    Environment env;
    // The probe inherits this process's environment through popen, so the German setting reaches
    // it as well.
    zrtest::ScopedEnv language("LANGUAGE", "de");
    std::string app = std::string(ZR_PROBE_BUNDLES) + "/Data Probe.app";
    auto facts = runProbe(app + "/Contents/MacOS/DataProbe");
    // Indexing the map yields an empty string for a fact the probe did not print, so a missing
    // line shows up as a mismatch.
    EXPECT_EQ(facts["bundlePath"], app);
    EXPECT_EQ(facts["identifier"], "com.example.dataprobe");
    EXPECT_EQ(facts["executable"], app + "/Contents/MacOS/DataProbe");
    EXPECT_EQ(facts["greeting"], "Hallo");
    EXPECT_EQ(facts["defaultsDomain"], "com.example.dataprobe");
    EXPECT_EQ(facts["moduleBundle"], app + "/Contents/Resources/ZrCategory-MacOS_ProbeKit.bundle");
    EXPECT_EQ(facts["moduleGreeting"], "Kit hallo");

    // Outside an .app the program's folder is its bundle, without
    // information, and module bundles beside the program are found.
    std::string bin = env.dir / "bin";
    fs::create_directories(bin);
    // Only the executable is copied, without the information file or strings around it, so the
    // differences below come from its location alone.
    fs::copy_file(app + "/Contents/MacOS/DataProbe", bin + "/DataProbe");
    datatest::copyTree(std::string(ZR_PROBE_BUNDLES) + "/ZrCategory-MacOS_ProbeKit.bundle",
                       bin + "/ZrCategory-MacOS_ProbeKit.bundle");
    facts = runProbe(bin + "/DataProbe");
    EXPECT_EQ(facts["bundlePath"], bin);
    EXPECT_EQ(facts["identifier"], "<none>");
    EXPECT_EQ(facts["executable"], bin + "/DataProbe");
    // With no strings table beside the program the key itself comes back. The defaults domain
    // likewise falls back, from the identifier to the program's name.
    EXPECT_EQ(facts["greeting"], "greeting");
    EXPECT_EQ(facts["defaultsDomain"], "DataProbe");
    EXPECT_EQ(facts["moduleBundle"], bin + "/ZrCategory-MacOS_ProbeKit.bundle");
    // The module bundle brings its own strings, so its greeting is still German although the main
    // bundle has none.
    EXPECT_EQ(facts["moduleGreeting"], "Kit hallo");
}

}  // namespace
