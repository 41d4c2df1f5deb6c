/*
 * Covers the inputs an update check depends on: comparing version texts, reading expiry dates,
 * naming the running system's version and parsing the XML description into optional fields. Most
 * tests walk a table of inputs, and the XML ones go through a small helper that turns text into
 * data for the parser. A document that cannot be used gives no model, while a missing field only
 * leaves that field empty.
 */
#include <gtest/gtest.h>

#include <string>

#include "Sources/ZrKit/KitTestSupport.h"
#include "ZrUpdateManager/UpdateVersions.h"
#include "ZrUpdateManager/ZrUpdateXMLModel.h"

namespace {

using namespace zr::update;

// Runs of digits count as numbers, so 1.10 is above 1.9, and 1.01 equals 1.1. When one text is the
// start of the other, the longer is higher, as with 26.0.0 and 26.0.
TEST(UpdateVersions, DigitRunsCompareByValue) {
    struct Case {
        const char *a, *b;
        int order;
    } cases[] = {{"1.10", "1.9", 1},   {"1.9", "1.10", -1}, {"2.0", "2.0", 0},      {"26.0.0", "26.0", 1},
                 {"26.0", "26.0.0", -1}, {"10", "9", 1},    {"1.0a", "1.0b", -1},   {"1.01", "1.1", 0},
                 {"", "1", -1},          {"2.3.1", "2.3.1", 0}, {"100.0", "99.99", 1}};
    for (const auto& c : cases) EXPECT_EQ(compareVersions(c.a, c.b), c.order) << c.a << " vs " << c.b;
}

TEST(UpdateVersions, ExpiryDatesAreTheStartOfTheDayInShanghai) {
    auto date = parseExpiredDate("2020-01-01");
    ASSERT_TRUE(date);
    // Shanghai is eight hours ahead of UTC, so its midnight comes 28800 seconds before midnight
    // UTC.
    EXPECT_DOUBLE_EQ(date->timeIntervalSince1970(), 1577836800.0 - 8 * 3600);
    for (const char* bad : {"2020/01/01", "", "2020-01-01 00:00:00", "01-01-2020", "tomorrow"})
        EXPECT_FALSE(parseExpiredDate(bad)) << bad;
    EXPECT_TRUE(hasPassed(*date));
    EXPECT_FALSE(hasPassed(*parseExpiredDate("2999-01-01")));
}

TEST(UpdateVersions, SystemVersionTextFollowsTheEmulatedSystem) {
    for (const char* version : {"10.14", "14.7", "14.8", "15.0", "15.2", "15.3", "15.6", "15.7", "26.0"}) {
        zrtest::ScopedMacOSVersion scoped(version);
        std::string expected = std::string(version) + ".0";
        EXPECT_EQ(systemVersionText(), expected);
    }
}

std::optional<ZrUpdateXMLModel> parse(const std::string& xml) { return parseUpdateXML(NSData::fromString(xml)); }

// Of the two MiniVersion elements the first counts. The nested BundleId is ignored because only
// direct children of the root are read.
TEST(UpdateDescription, FieldsAreTheFirstChildElementsTrimmed) {
    auto model = parse(
        "<?xml version=\"1.0\"?><Update><Name> Notes </Name><BundleId>\n com.example.notes\n</BundleId>"
        "<MiniVersion>2.0</MiniVersion><MiniVersion>9.9</MiniVersion><ExpiredOSVersion>26.0</ExpiredOSVersion>"
        "<ExpiredDate>2030-01-01</ExpiredDate><ForceUpdateToTheLatest>TRUE</ForceUpdateToTheLatest>"
        "<Nested><BundleId>other</BundleId></Nested></Update>");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->Name, "Notes");
    EXPECT_EQ(model->BundleId, "com.example.notes");
    EXPECT_EQ(model->MiniVersion, "2.0");
    EXPECT_EQ(model->ExpiredOSVersion, "26.0");
    EXPECT_EQ(model->ExpiredDate, "2030-01-01");
    EXPECT_EQ(model->ForceUpdateToTheLatest, true);
}

// Space around the text is trimmed before matching. An unknown word such as yes gives no value,
// which is not the same as false.
TEST(UpdateDescription, ForceFlagSpellings) {
    struct Case {
        const char* text;
        std::optional<bool> value;
    } cases[] = {{"TRUE", true}, {"true", true}, {"1", true},  {"False", false},  {"0", false},
                 {"yes", std::nullopt}, {"", std::nullopt}, {" 1 ", true}};
    for (const auto& c : cases) {
        auto model = parse(std::string("<r><ForceUpdateToTheLatest>") + c.text + "</ForceUpdateToTheLatest></r>");
        ASSERT_TRUE(model);
        EXPECT_EQ(model->ForceUpdateToTheLatest, c.value) << c.text;
    }
}

TEST(UpdateDescription, MissingFieldsStayAbsentAndTextIsGatheredFromBelow) {
    // The pieces 1., 2 and .3 come from plain text, a child element and a CDATA section, and are
    // joined in document order.
    auto model = parse("<any><MiniVersion>1.<b>2</b><![CDATA[.3]]></MiniVersion></any>");
    ASSERT_TRUE(model);
    EXPECT_EQ(model->MiniVersion, "1.2.3");
    EXPECT_FALSE(model->BundleId);
    EXPECT_FALSE(model->ForceUpdateToTheLatest);
}

// The last document is well formed, but its tags take it 7 bytes over the limit, so size alone
// must rule it out.
TEST(UpdateDescription, BrokenEmptyAndOversizeDocumentsGiveNothing) {
    for (const std::string& bad : {std::string("not xml"), std::string(""), std::string("<r><unclosed></r>"),
                                   std::string("<?xml version=\"1.0\"?>"), std::string("<r>") +
                                   std::string(kUpdateDescriptionMaximumSize, ' ') + "</r>"})
        EXPECT_FALSE(parse(bad)) << bad.substr(0, 40);
}

// The parser may refuse these documents or return a model without the entity's text, hence the
// checks on model. Fully expanded, the second name would have 8 * 8 * 10 = 640 characters, far
// above the 16 allowed here.
TEST(UpdateDescription, EntitiesAreNeverExpanded) {
    zrtest::TempDir dir;
    zrtest::writeFile(dir / "secret", "SECRET-CONTENT");
    const std::string external = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + dir / "secret" +
                                 "\">]><r><BundleId>&x;</BundleId></r>";
    const std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;\">"
        "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;\">]><r><Name>&c;</Name><MiniVersion>2.0</MiniVersion></r>";
    auto model = parse(external);
    if (model) {
        EXPECT_EQ(model->BundleId.value_or("").find("SECRET"), std::string::npos);
    }
    model = parse(laughs);
    if (model) {
        EXPECT_LT(model->Name.value_or("").size(), 16u);
    }
}

}  // namespace
