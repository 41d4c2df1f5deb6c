/*
 * Exercises the property list reader and writer in three forms: XML, binary and the old
 * brace-style text, which can be read but not written. The read helper leaves it to the reader to
 * recognise the form and passes back which one was found. XML output is compared as exact text and
 * also read back. For the binary form, a builder assembles files from raw object bytes, so that
 * damaged references, counts and sizes can be fed to the reader one at a time.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Foundation/NSPropertyListSerialization.h"
#include "Support/TestSupport.h"

namespace {

std::optional<Any> read(const std::string& bytes, NSPropertyListFormat* format = nullptr, std::string* error = nullptr) {
    return NSPropertyListSerialization::propertyListWithData(NSData::fromString(bytes), 0, format, error);
}

// A failed write records its error as a test failure and returns an empty string, so the caller's
// comparison fails as well instead of unwrapping nothing.
std::string writeXML(const Any& value) {
    std::string error;
    auto data = NSPropertyListSerialization::dataWithPropertyList(value, NSPropertyListXMLFormat_v1_0, 0, &error);
    EXPECT_TRUE(data) << error;
    return data ? data->string() : "";
}

// 2024-02-29T12:34:56Z in seconds since 2001.
const NSDate kLeapDay = NSDate::dateWithTimeIntervalSince1970(1709210096);

// Yields the bytes 0, 1, 2 up to n - 1. They repeat from 0 once n exceeds 256.
NSData bytesUpTo(int n) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
    return NSData(std::move(bytes));
}

TEST(PropertyListXML, WritesThePlatformLayout) {
    // The members are listed out of order on purpose of the comparison below, which expects them
    // sorted by key.
    Any value(Any::Dictionary{
        {"name", Any("a <b> & c \"d\"")},
        {"count", Any(3)},
        {"ratio", Any(0.1)},
        {"whole", Any(2.0)},
        {"on", Any(true)},
        {"off", Any(false)},
        {"when", Any(kLeapDay)},
        {"empty", Any(Any::Array{})},
        {"none", Any(Any::Dictionary{})},
        {"list", Any(Any::Array{Any(-1), Any(Any::Array{Any("x")})})},
        {"blob", Any(bytesUpTo(3))},
    });
    // Reals carry up to 17 significant digits, so 0.1 appears as 0.10000000000000001, while 2.0 is
    // just 2 because the element name already says it is a real. Double quotes stay unescaped in
    // text, and empty containers become a single closed element. AAEC is base64 for the bytes 0,
    // 1, 2, indented like its tag.
    EXPECT_EQ(writeXML(value),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
              "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
              "<plist version=\"1.0\">\n"
              "<dict>\n"
              "\t<key>blob</key>\n\t<data>\n\tAAEC\n\t</data>\n"
              "\t<key>count</key>\n\t<integer>3</integer>\n"
              "\t<key>empty</key>\n\t<array/>\n"
              "\t<key>list</key>\n\t<array>\n\t\t<integer>-1</integer>\n\t\t<array>\n\t\t\t<string>x</string>\n"
              "\t\t</array>\n\t</array>\n"
              "\t<key>name</key>\n\t<string>a &lt;b&gt; &amp; c \"d\"</string>\n"
              "\t<key>none</key>\n\t<dict/>\n"
              "\t<key>off</key>\n\t<false/>\n"
              "\t<key>on</key>\n\t<true/>\n"
              "\t<key>ratio</key>\n\t<real>0.10000000000000001</real>\n"
              "\t<key>when</key>\n\t<date>2024-02-29T12:34:56Z</date>\n"
              "\t<key>whole</key>\n\t<real>2</real>\n"
              "</dict>\n"
              "</plist>\n");
}

TEST(PropertyListXML, DataLinesShortenWithDepth) {
    // 76 characters at the top level, 68 one level down, 60 two levels down.
    std::string top = writeXML(Any(bytesUpTo(60)));
    // The expected line is cut from the output itself, 7 being the length of the tag with its line
    // break. What this verifies is that a line break follows exactly 76 characters.
    EXPECT_NE(top.find("<data>\n" + std::string(76, 'x').replace(0, 76, top.substr(top.find("<data>\n") + 7, 76)) + "\n"),
              std::string::npos);
    // Collects the length of each base64 line between the data tags, leaving out the indentation.
    auto lineLengths = [](const std::string& xml) {
        std::vector<std::size_t> lengths;
        std::size_t start = xml.find("<data>\n") + 7;
        std::size_t end = xml.find("</data>");
        while (start < end) {
            std::size_t nl = xml.find('\n', start);
            std::string line = xml.substr(start, nl - start);
            line.erase(0, line.find_first_not_of('\t'));
            // Inside an array the closing tag is indented, so its line starts before the end
            // position and still enters the loop. It has to be skipped here.
            if (line.find("</data>") == std::string::npos) lengths.push_back(line.size());
            start = nl + 1;
        }
        return lengths;
    };
    // 60 bytes make 80 base64 characters, which split as 76 + 4 at the top, 68 + 12 inside one
    // array and 60 + 20 inside two.
    EXPECT_EQ(lineLengths(top), (std::vector<std::size_t>{76, 4}));
    EXPECT_EQ(lineLengths(writeXML(Any(Any::Array{Any(bytesUpTo(60))}))), (std::vector<std::size_t>{68, 12}));
    EXPECT_EQ(lineLengths(writeXML(Any(Any::Array{Any(Any::Array{Any(bytesUpTo(60))})}))),
              (std::vector<std::size_t>{60, 20}));
    std::string nested = writeXML(Any(Any::Array{Any(bytesUpTo(1))}));
    EXPECT_NE(nested.find("\t<data>\n\tAA==\n\t</data>\n"), std::string::npos);
}

TEST(PropertyListXML, RoundTripKeepsEveryKind) {
    // The smallest Int64 is written as a subtraction because its positive counterpart does not fit
    // in a long long literal. The "old" date lies 36500 days before 1970, in January 1870, so it
    // tests negative times on both scales. The blank and empty texts must survive as they are,
    // without trimming.
    Any::Dictionary original{
        {"text", Any("中文 & <tags> \t with  spaces ")},
        {"blank", Any(" ")},
        {"empty", Any("")},
        {"int", Any(-9223372036854775807LL - 1)},
        {"uint", Any(18446744073709551615ull)},
        {"real", Any(0.1)},
        {"whole", Any(3.0)},
        {"inf", Any(-HUGE_VAL)},
        {"bool", Any(true)},
        {"date", Any(kLeapDay)},
        {"old", Any(NSDate::dateWithTimeIntervalSince1970(-86400.0 * 365 * 100))},
        {"data", Any(bytesUpTo(200))},
        {"nothing", Any(NSData())},
        {"nested", Any(Any::Array{Any(Any::Dictionary{{"k", Any(Any::Array{})}})})},
    };
    NSPropertyListFormat format = 0;
    auto back = read(writeXML(Any(original)), &format);
    ASSERT_TRUE(back);
    EXPECT_EQ(format, NSPropertyListXMLFormat_v1_0);
    EXPECT_EQ(*back, Any(original));
    // The whole real is the risky one: 3.0 must not come back as the integer 3.
    EXPECT_EQ((*back)["whole"].kind(), Any::Kind::real);
    EXPECT_EQ((*back)["uint"].kind(), Any::Kind::unsignedInteger);
    EXPECT_EQ((*back)["date"].asDate()->timeIntervalSinceReferenceDate(), kLeapDay.timeIntervalSinceReferenceDate());
}

TEST(PropertyListXML, ReadsHandWrittenForms) {
    // Input the writer would not produce: a byte order mark, a short document type, a comment,
    // character references, a CDATA section, a hexadecimal integer, a plus sign and base64 split
    // over indented lines.
    auto value = read(
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE plist SYSTEM \"x\">\n"
        "<plist version=\"1.0\"><!-- a comment --><dict>\n"
        "<key>quote</key><string>&quot;q&quot; &#x4E2D; <![CDATA[<raw>]]></string>\n"
        "<key>hex</key><integer> 0x1F </integer>\n"
        "<key>plus</key><real>+1.5e2</real>\n"
        "<key>spaces</key><string>  </string>\n"
        "<key>date</key><date>2001-01-01T00:00:01Z</date>\n"
        "<key>data</key><data>\n  AAEC\n  Aw==\n</data>\n"
        "<key>dup</key><integer>1</integer><key>dup</key><integer>2</integer>\n"
        "</dict></plist>");
    ASSERT_TRUE(value);
    // Named entities, the numeric reference and the CDATA section all join into one text.
    EXPECT_EQ(*(*value)["quote"].asString(), "\"q\" 中 <raw>");
    // Blanks around a number are ignored, and 0x1F is 31. In a string element blanks are content,
    // as the "spaces" entry shows.
    EXPECT_EQ(*(*value)["hex"].asInteger(), 31);
    EXPECT_EQ(*(*value)["plus"].asReal(), 150.0);
    EXPECT_EQ(*(*value)["spaces"].asString(), "  ");
    EXPECT_EQ((*value)["date"].asDate()->timeIntervalSinceReferenceDate(), 1.0);
    EXPECT_EQ(*(*value)["data"].asData(), bytesUpTo(4));
    // When a key occurs twice, the later value wins.
    EXPECT_EQ(*(*value)["dup"].asInteger(), 2);
}

TEST(PropertyListXML, MalformedDocumentsFail) {
    // Each document breaks one rule. The integers overflow at both ends: one has twenty nines,
    // above 2^64 - 1, and the other is one below the smallest Int64. Others have a month 13,
    // padding in the middle of base64, no value or two values at the top, and loose text between
    // array elements.
    const char* cases[] = {
        "<plist><dict><key>a</key></dict></plist>",
        "<plist><dict><string>a</string></dict></plist>",
        "<plist><integer>12x</integer></plist>",
        "<plist><integer>99999999999999999999</integer></plist>",
        "<plist><integer>-9223372036854775809</integer></plist>",
        "<plist><real>abc</real></plist>",
        "<plist><date>2024-13-01T00:00:00Z</date></plist>",
        "<plist><date>yesterday</date></plist>",
        "<plist><data>AA=A</data></plist>",
        "<plist><data>A*==</data></plist>",
        "<plist><unknown/></plist>",
        "<plist></plist>",
        "<plist><true/><false/></plist>",
        "<plist><array><string>open</array></plist>",
        "<plist><string><b>x</b></string></plist>",
        "<plist><array>text<true/></array></plist>",
    };
    for (const char* text : cases) {
        std::string error;
        EXPECT_FALSE(read(text, nullptr, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

TEST(PropertyListXML, WriterRefusesNullAndObjects) {
    // Nulls are refused at the top and inside an array alike, as are plain objects and text that
    // is not valid UTF-8.
    for (const Any& value : {Any(), Any(Any::Array{Any()}), Any(Any::Dictionary{{"o", Any(std::make_shared<NSObject>())}}),
                             Any(Any::Array{Any(std::string("\xff"))})}) {
        std::string error;
        EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(value, NSPropertyListXMLFormat_v1_0, 0, &error));
        EXPECT_FALSE(error.empty());
        // The yes-or-no check has to agree with the writer, so a caller may ask before writing.
        EXPECT_FALSE(NSPropertyListSerialization::propertyList(value, NSPropertyListXMLFormat_v1_0));
    }
    // A bare number is acceptable at the top level, unlike in JSON without its fragments option.
    EXPECT_TRUE(NSPropertyListSerialization::propertyList(Any(1), NSPropertyListBinaryFormat_v1_0));
    EXPECT_FALSE(NSPropertyListSerialization::propertyList(Any(1), NSPropertyListOpenStepFormat));
}

// No XML document can carry a NUL character; the binary form can.
TEST(PropertyListXML, TextsWithANulCharacterGoOnlyIntoTheBinaryForm) {
    // The length is given because construction from a C string would stop at the zero character
    // and leave just "a".
    const std::string nul("a\0b", 3);
    // The character is tried as the value itself, inside an array and as a dictionary key, since
    // keys are written as text too.
    for (const Any& value : {Any(nul), Any(Any::Array{Any(nul)}), Any(Any::Dictionary{{nul, Any(1)}})}) {
        std::string error;
        EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(value, NSPropertyListXMLFormat_v1_0, 0, &error));
        EXPECT_NE(error.find("NUL"), std::string::npos);
        EXPECT_FALSE(NSPropertyListSerialization::propertyList(value, NSPropertyListXMLFormat_v1_0));
        ASSERT_TRUE(NSPropertyListSerialization::propertyList(value, NSPropertyListBinaryFormat_v1_0));
        auto binary = NSPropertyListSerialization::dataWithPropertyList(value, NSPropertyListBinaryFormat_v1_0);
        ASSERT_TRUE(binary.has_value());
        EXPECT_EQ(NSPropertyListSerialization::propertyListWithData(*binary), value);
    }
}

// Bytes that did not come from this writer reveal a misreading that the reader and writer might
// share, which a round trip cannot show.
TEST(PropertyListBinary, ReadsTheFixtureWrittenByAnotherImplementation) {
    std::string bytes = zrtest::readFile(zrtest::fixturePath("data/plist/sample.bplist"));
    ASSERT_FALSE(bytes.empty());
    NSPropertyListFormat format = 0;
    std::string error;
    auto value = read(bytes, &format, &error);
    ASSERT_TRUE(value) << error;
    EXPECT_EQ(format, NSPropertyListBinaryFormat_v1_0);
    const Any& v = *value;
    EXPECT_EQ(*v["text"].asString(), "plain");
    EXPECT_EQ(*v["unicode"].asString(), "中文 ✓");
    EXPECT_EQ(*v["small"].asInteger(), 7);
    EXPECT_EQ(*v["negative"].asInteger(), -42);
    // 2^40 needs more than 32 bits, so it takes an eight-byte integer. The next value exceeds the
    // signed range and is therefore read as unsigned.
    EXPECT_EQ(*v["large"].asInteger(), 1LL << 40);
    EXPECT_EQ(*v["max"].asUnsigned(), 18446744073709551615ull);
    EXPECT_EQ(*v["real"].asReal(), 0.5);
    EXPECT_EQ(*v["yes"].asBool(), true);
    EXPECT_EQ(*v["no"].asBool(), false);
    EXPECT_EQ(v["date"].asDate()->timeIntervalSince1970(), kLeapDay.timeIntervalSince1970());
    EXPECT_EQ(*v["data"].asData(), bytesUpTo(20));
    // In the binary form, a count of 15 or more does not fit in the marker byte and follows as a
    // separate integer. The 20 elements here and the 20 data bytes above both take that path.
    ASSERT_EQ(v["list"].asArray()->size(), 20u);
    EXPECT_EQ(*v["list"].asArray()->at(19).asInteger(), 19);
    EXPECT_EQ(v["shared"], Any(Any::Array{Any("plain"), Any("plain")}));
    EXPECT_EQ(v["nested"], Any(Any::Dictionary{{"empty", Any(Any::Dictionary{})}, {"none", Any(Any::Array{})}}));
}

TEST(PropertyListBinary, WriterRoundTrips) {
    Any::Array many;
    // An array of 300 needs a count wider than one byte. The even positions hold 0, 2000 and so on
    // up to 298000, which spans integers of one, two and four bytes, while the odd ones repeat a
    // single text.
    for (int i = 0; i < 300; ++i) {
        if (i % 2)
            many.emplace_back("same");
        else
            many.emplace_back(i * 1000);
    }
    Any::Dictionary members;
    members["many"] = Any(many);
    members["unicode"] = Any("😀 中文");
    members["uint"] = Any(18446744073709551615ull);
    members["neg"] = Any(-1);
    members["real"] = Any(1.0);
    members["date"] = Any(kLeapDay);
    members["data"] = Any(bytesUpTo(100));
    members["flags"] = Any(Any::Array{Any(true), Any(false)});
    const Any original(members);
    std::string error;
    auto data = NSPropertyListSerialization::dataWithPropertyList(original, NSPropertyListBinaryFormat_v1_0, 0, &error);
    ASSERT_TRUE(data) << error;
    // The first eight bytes are the signature with its version.
    EXPECT_EQ(data->string().substr(0, 8), "bplist00");
    auto back = NSPropertyListSerialization::propertyListWithData(*data);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, original);
    EXPECT_EQ((*back)["real"].kind(), Any::Kind::real);
}

// A binary property list from raw object encodings, one-byte offsets and
// references unless told otherwise.
std::string bplist(const std::vector<std::string>& objects, std::uint64_t top = 0, int refSize = 1) {
    std::string out = "bplist00";
    std::vector<std::size_t> offsets;
    for (const auto& object : objects) {
        // An object's offset is the length of the output just before it is appended, so the eight
        // signature bytes count and the first object sits at 8.
        offsets.push_back(out.size());
        out += object;
    }
    std::size_t table = out.size();
    // Offsets are cut to one byte, so the objects must start below 256, and so must the table,
    // whose position also gets one byte in the trailer.
    for (auto offset : offsets) out += static_cast<char>(offset);
    // The trailer is the last 32 bytes: the offset size at 6, the reference size at 7, then three
    // big-endian eight-byte numbers for the object count, the top object and the table position.
    // Setting the last byte of each is enough for small values.
    std::string trailer(32, '\0');
    trailer[6] = 1;
    trailer[7] = static_cast<char>(refSize);
    trailer[15] = static_cast<char>(objects.size());
    trailer[23] = static_cast<char>(top);
    trailer[31] = static_cast<char>(table);
    return out + trailer;
}

TEST(PropertyListBinary, MalformedInputsFailCleanly) {
    // An array (A2) refers to objects 1 and 2, the integer 5 and the text "x". The objects start
    // at 8, 11 and 13, the table at 15, and the file is 50 bytes long. Reading it first proves the
    // builder right, so the failures below come from the damage.
    std::string good = bplist({std::string("\xA2\x01\x02", 3), "\x10\x05", "\x51x"});
    ASSERT_TRUE(read(good));
    EXPECT_EQ(*read(good), Any(Any::Array{Any(5), Any("x")}));

    // A marker's high half gives the type and its low half a size or count. A1 00 as object 0 is
    // an array containing itself, AE promises 14 references, 15 an integer of 2^5 = 32 bytes, and
    // 4F 13 a data length of 2^63 - 1. Explicit string lengths appear where zero bytes occur.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cycle", bplist({std::string("\xA1\x00", 2)})},
        {"indirect cycle", bplist({std::string("\xA1\x01", 2), std::string("\xA1\x00", 2)})},
        {"reference out of range", bplist({std::string("\xA1\x07", 2)})},
        {"top out of range", bplist({"\x10\x01"}, 5)},
        {"count past the end", bplist({"\x5Fx"})},
        {"long count past the end", bplist({std::string("\x4F\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", 10)})},
        {"array count past the end", bplist({std::string("\xAE\x00", 2)})},
        {"integer size", bplist({"\x15\x01"})},
        {"real size", bplist({"\x21\x01\x02"})},
        {"truncated date", bplist({"\x33\x01"})},
        {"key not text", bplist({std::string("\xD1\x01\x01", 3), "\x10\x01"})},
        {"non-ASCII in ASCII text", bplist({"\x51\xC3"})},
        {"unpaired surrogate", bplist({std::string("\x61\xD8\x00", 3)})},
        {"reference size zero", bplist({"\x10\x01"}, 0, 0)},
        {"unknown marker", bplist({"\x70"})},
        {"null marker", bplist({std::string("\x00", 1)})},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(read(c.bytes, nullptr, &error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }

    std::string badOffset = good;
    // The three one-byte offsets end where the trailer begins, so two bytes before it is the
    // middle one. 0xF0 is 240, well past the 50 bytes.
    badOffset[good.size() - 32 - 2] = static_cast<char>(0xF0);  // second object's offset
    EXPECT_FALSE(read(badOffset));
    std::string badTable = good;
    badTable[good.size() - 1] = static_cast<char>(0xF0);  // offset table beyond the file
    EXPECT_FALSE(read(badTable));
    std::string hugeCount = good;
    // Byte 8 of the trailer is the highest byte of the object count, so a size calculated from it
    // must not be trusted before it is compared with the file length.
    hugeCount[good.size() - 32 + 8] = 0x7F;  // 2^62-ish objects
    EXPECT_FALSE(read(hugeCount));
}

// The trailer is found from the end of the file, so any cut makes other bytes take its place. The
// loop starts at 6, which also covers signatures cut short to "bplist" and "bplist0".
TEST(PropertyListBinary, EveryTruncationOfTheFixtureFails) {
    std::string bytes = zrtest::readFile(zrtest::fixturePath("data/plist/sample.bplist"));
    // Shorter prefixes than the signature read as old-style bare text.
    for (std::size_t n = 6; n < bytes.size(); ++n) EXPECT_FALSE(read(bytes.substr(0, n))) << n;
}

TEST(PropertyListBinary, SharedReferencesCannotExplode) {
    // Each level is an array that refers twice to the level below: 2^60
    // copies if expanded naively.
    std::vector<std::string> objects;
    // Object i holds two references to object i + 1, and object 60 is the integer 1. The objects
    // take 182 bytes, which puts the offset table at 190 and within the builder's one-byte limit.
    for (int i = 0; i < 60; ++i) objects.push_back(std::string("\xA2") + static_cast<char>(i + 1) + static_cast<char>(i + 1));
    objects.push_back("\x10\x01");
    std::string error;
    EXPECT_FALSE(read(bplist(objects), nullptr, &error));
    // There is no cycle here and each reference is valid, so the message has to show that the
    // number of values was the reason.
    EXPECT_NE(error.find("too many"), std::string::npos) << error;
}

TEST(PropertyListOpenStep, ReadsOldStyleText) {
    NSPropertyListFormat format = 0;
    // Combines both comment styles, escapes in a quoted string, a trailing comma in a list, a
    // space within hexadecimal data and a key in single quotes.
    auto value = read("// comment\n{ name = \"A \\\"b\\\"\\n\"; list = (1, two, \"3\",); data = <0001 ff>; "
                      "nested = { k = v; }; /* c */ 'single' = x; }",
                      &format);
    ASSERT_TRUE(value);
    EXPECT_EQ(format, NSPropertyListOpenStepFormat);
    EXPECT_EQ(*(*value)["name"].asString(), "A \"b\"\n");
    // This form has no number type, so an unquoted 1 arrives as the text "1".
    EXPECT_EQ((*value)["list"], Any(Any::Array{Any("1"), Any("two"), Any("3")}));
    EXPECT_EQ(*(*value)["data"].asData(), NSData(std::vector<std::uint8_t>{0, 1, 0xff}));
    EXPECT_EQ(*(*value)["nested"]["k"].asString(), "v");
    EXPECT_EQ(*(*value)["single"].asString(), "x");
    // The first lacks the semicolon that is required even after the last entry, and the second
    // lacks a comma. The last has two bare words where one value is expected.
    for (const char* bad : {"{ a = b }", "( a b )", "<0g>", "\"open", "{ a = b; ", "/* open", "a b"})
        EXPECT_FALSE(read(bad)) << bad;
    EXPECT_FALSE(NSPropertyListSerialization::dataWithPropertyList(Any(1), NSPropertyListOpenStepFormat));
}

}  // namespace
