/*
 * Compares the MD5, SHA-256 and Base64 helpers with known answers. All of them work on the UTF-8
 * bytes of a string, digests come back as hexadecimal text, and Base64 decoding is strict, with an
 * empty string as its sign of failure.
 */
#include <gtest/gtest.h>

#include "NSString/StringBase64.h"
#include "NSString/StringDigest.h"

namespace {

TEST(Digest, MD5KnownAnswers) {
    EXPECT_EQ(zr::md5Lower(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(zr::md5Upper(""), "D41D8CD98F00B204E9800998ECF8427E");
    EXPECT_EQ(zr::md5Lower("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(zr::md5Lower("message digest"), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(zr::md5Lower("\u4E2D\u6587"), "a7bac2239fcdcb3a067903d8077c4a07");
}

TEST(Digest, SHA256KnownAnswers) {
    EXPECT_EQ(zr::sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(zr::sha256("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // At 56 bytes, this text leaves no room in its 64-byte block for the end mark and the 8-byte
    // length, so the padding runs into a second block.
    EXPECT_EQ(zr::sha256("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
    EXPECT_EQ(zr::sha256(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
    EXPECT_EQ(zr::sha256("\u4E2D\u6587"), "72726d8818f693066ceb69afa364218b692e62ea92b385782363780f47529c21");
}

TEST(Base64, RFC4648Vectors) {
    // Lengths from 0 to 6 cover each remainder by three: one byte left over gives two "=", two
    // give one, none gives no padding.
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(zr::base64Encode(plain), encoded);
        EXPECT_EQ(zr::base64Decode(encoded), plain);
    }
}

TEST(Base64, TextIsItsUTF8Bytes) {
    EXPECT_EQ(zr::base64Encode("\u4E2D"), "5Lit");
    EXPECT_EQ(zr::base64Decode("5Lit"), "\u4E2D");
    EXPECT_EQ(zr::base64Encode("\xFF\xFE"), "//4=");  // both alphabet extras, no URL-safe forms
}

TEST(Base64, StrictDecodingFailsToEmpty) {
    // Line breaks, spaces, missing, surplus or misplaced padding and the URL-safe alphabet are all
    // refused, not skipped.
    for (const char* bad : {"Zm9v\nYmFy", "Zm9v YmFy", "Zm9vYg", "Zm9vYg=", "Zm9vYg===", "Zm=9", "====", "Z===",
                            "Zm9v_-Fy", "Zm9vYmFy\n", " Zm9v"}) {
        EXPECT_EQ(zr::base64Decode(bad), "") << bad;
    }
    // Well-formed Base64 whose bytes are not UTF-8.
    EXPECT_EQ(zr::base64Decode("//4="), "");
    EXPECT_EQ(zr::base64Decode("wIA="), "");  // overlong NUL
}

TEST(Base64, LongTextsStayOnOneLine) {
    std::string text;
    for (int i = 0; text.size() < 100'001; ++i) text += "line " + std::to_string(i) + " \u4E2D\n";
    std::string encoded = zr::base64Encode(text);
    // Each group of three bytes, full or not, becomes four characters. Integer division rounds up
    // here: 4 bytes give 6 / 3 * 4 = 8, as with "foob".
    EXPECT_EQ(encoded.size(), (text.size() + 2) / 3 * 4);
    EXPECT_EQ(encoded.find('\n'), std::string::npos);
    EXPECT_EQ(zr::base64Decode(encoded), text);
}

}  // namespace
