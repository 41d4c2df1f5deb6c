/*
 * Checks the codec that turns a text into base64 and back, and the build tool that does the same
 * packing. The decoded bytes are one version byte (1), a sixteen-byte key, then the text's UTF-8
 * bytes XORed with key and position. Unpacking reports trouble through an empty result and a log
 * line, so the failure tests check both. The last two tests compare build output with the codec
 * itself, which keeps tool and library in step.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "EncodedSample.h"
#include "Lib/ZrResourceCodec.h"
#include "NSString/StringBase64.h"
#include "Sources/ZrKitRunner/RunnerTestSupport.h"
#include "ZrKit/ProcessRunner.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using zrtest::CapturedLog;

std::string encodeBytes(const Bytes& bytes) { return zr::base64Encode(std::string(bytes.begin(), bytes.end())); }

ZrResourceCodec::Key sequentialKey() {
    ZrResourceCodec::Key key;
    // Gives A0, A1 up to AF: sixteen different bytes, so a wrong key index shows up in the result.
    std::iota(key.begin(), key.end(), std::uint8_t{0xA0});
    return key;
}

TEST(ZrResourceCodec, EachFailureLogsOneLineAndGivesTheEmptyText) {
    // One byte short of the 17-byte header, with a good version, so the length alone is at fault.
    Bytes sixteen(16, 0x55);
    sixteen[0] = 1;
    // Long enough for a header, so only the version byte can be refused.
    Bytes version2(20, 0);
    version2[0] = 2;
    Bytes badUTF8(17, 0);
    badUTF8[0] = 1;
    badUTF8.push_back(0xFF);  // key 0 and position 0 leave it as it is
    // The line break lands between two whole groups of four characters; the decoder does not skip
    // it.
    const std::string split = ZrResourceCodec::pack("abc", sequentialKey()).insert(8, "\n");
    struct Case {
        std::string input;
        std::string line;
    };
    const Case cases[] = {
        {"", "❌ ZrResourceCodec 读取算法版本 失败"},
        {encodeBytes(version2), "❌ ZrResourceCodec 读取算法版本 失败"},
        {encodeBytes(sixteen), "❌ ZrResourceCodec 格式不正确 失败"},
        {split, "❌ ZrResourceCodec base64字符串:" + split + " 转 data 失败"},
        {"AQ", "❌ ZrResourceCodec base64字符串:AQ 转 data 失败"},
        {"@@@@", "❌ ZrResourceCodec base64字符串:@@@@ 转 data 失败"},
        {encodeBytes(badUTF8), "❌ ZrResourceCodec 无效的 UTF-8 内容"},
    };
    for (const auto& c : cases) {
        // A fresh log for each case, since the whole list of messages must equal the one expected
        // line.
        CapturedLog log;
        EXPECT_EQ(ZrResourceCodec::unpack(c.input), "") << c.input;
        EXPECT_EQ(log.messages(), std::vector<std::string>{c.line}) << c.input;
    }
}

TEST(ZrResourceCodec, VersionAndKeyAloneGiveTheEmptyTextSilently) {
    // A valid header with no body decodes to an empty text, which differs from a failure only by
    // the silent log.
    Bytes header(17, 0x33);
    header[0] = 1;
    CapturedLog log;
    EXPECT_EQ(ZrResourceCodec::unpack(encodeBytes(header)), "");
    EXPECT_TRUE(log.messages().empty());
}

TEST(ZrResourceCodec, PositionsWrapAt256AndKeyBytesAt16) {
    const ZrResourceCodec::Key key = sequentialKey();
    Bytes zeros(300, 0);
    // Zero input makes the output the bare mask. For i = 299 that is 43 (0x2B) ^ key[11] (0xAB) =
    // 0x80.
    Bytes out = ZrResourceCodec::combine(zeros.data(), zeros.size(), key);
    for (std::size_t i : {0u, 16u, 32u, 255u, 256u, 257u, 299u})
        EXPECT_EQ(out[i], static_cast<std::uint8_t>((i % 256) ^ key[i % 16])) << i;
    EXPECT_EQ(out[256], out[0]);  // position 256 enters as 0, key byte 0 again
    // XOR undoes itself, so a second pass with the same key restores the input.
    EXPECT_EQ(ZrResourceCodec::combine(out.data(), out.size(), key), zeros);
}

TEST(ZrResourceCodec, PackedTextsUnpackToThemselves) {
    std::string long300(300, 'x');
    for (const std::string& plain : {std::string("anchor apple generic"), std::string("签名要求 ✅"), long300}) {
        std::string packed = ZrResourceCodec::pack(plain, sequentialKey());
        EXPECT_EQ(ZrResourceCodec::unpack(packed), plain);
        std::optional<NSData> bytes = zr::base64DecodeData(packed);
        ASSERT_TRUE(bytes);
        // Sizes count UTF-8 bytes, not characters: the 20 bytes of the first text give 37.
        EXPECT_EQ(bytes->length(), 17 + plain.size());
        EXPECT_EQ(bytes->bytes()[0], 1);
    }
}

TEST(ZrResourcePack, TheBuildEncodedTheResourceText) {
    std::string text = zrtest::readFile(ZR_SAMPLE_RESOURCE);
    text.pop_back();  // the file's final line break is not part of the resource
    EXPECT_EQ(ZrResourceCodec::unpack(kEncodedSample), text);
}

TEST(ZrResourcePack, AGivenKeyGivesThePackedTextAndBadArgumentsFail) {
    zrtest::TempDir dir;
    ASSERT_TRUE(zrtest::writeFile(dir / "in.txt", "签名\n"));
    auto key = sequentialKey();
    std::string hex;
    // High half first, so A0 becomes "a0" and the key 32 digits.
    for (auto byte : key) hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
    ASSERT_TRUE(ExecuteCustomCMD(ZR_RESOURCE_PACK, {"--key", hex, dir / "in.txt", dir / "out.txt"}, false));
    // The tool drops the input's final line break before packing and ends its output with one.
    EXPECT_EQ(zrtest::readFile(dir / "out.txt"), ZrResourceCodec::pack("签名", key) + "\n");

    // Four digits make two key bytes where sixteen are needed.
    EXPECT_FALSE(ExecuteCustomCMD(ZR_RESOURCE_PACK, {"--key", "abcd", dir / "in.txt", dir / "x"}, false));
    EXPECT_FALSE(ExecuteCustomCMD(ZR_RESOURCE_PACK, {dir / "missing.txt", dir / "x"}, false));
    ASSERT_TRUE(zrtest::writeFile(dir / "bad.txt", "\xff\xfe"));
    EXPECT_FALSE(ExecuteCustomCMD(ZR_RESOURCE_PACK, {dir / "bad.txt", dir / "x"}, false));
}

}  // namespace
