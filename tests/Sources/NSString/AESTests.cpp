/*
 * Tests AES encryption and decryption of text in GCM, CBC and ECB mode, against known answers, by
 * round trips and with damaged or malformed input. The encrypting helpers give an optional NSData
 * and the AESCrypt functions turn data back into an optional string, which is empty when the key,
 * the data or the UTF-8 check fails. A GCM box is laid out as nonce, cipher text and tag, whereas
 * the CBC helper leaves its vector out and the decrypting side expects it in front. The block
 * modes also write a line to standard output for many failures, so those tests capture and compare
 * the output.
 */
#include <gtest/gtest.h>

#include "NSString/AESCrypt.h"

namespace {

// Reads two digits per byte, so "2b7e" gives 0x2b and 0x7e. A single digit left over at the end is
// dropped, and empty input gives empty data.
NSData hex(std::string_view digits) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(std::string(digits.substr(i, 2)), nullptr, 16)));
    return NSData(std::move(bytes));
}

// Works on a copy, so neither argument changes.
NSData concat(const NSData& a, const NSData& b) {
    NSData out = a;
    out.append(b.bytes(), b.length());
    return out;
}

// Copies `length` bytes starting at `from`. The range is not checked, so callers must keep it
// within the data.
NSData slice(const NSData& data, std::size_t from, std::size_t length) {
    return NSData(data.bytes() + from, length);
}

// Runs `body` and gives what it wrote to standard output.
template <class F>
std::string stdoutOf(F body) {
    ::testing::internal::CaptureStdout();
    // Output is collected only between the two calls around this line. The framework allows one
    // capture at a time, so `body` must not start another.
    body();
    return ::testing::internal::GetCapturedStdout();
}

const NSData kKey128 = hex("2b7e151628aed2a6abf7158809cf4f3c");
const NSData kKey192 = hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
const NSData kKey256 = hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const NSData kIV = hex("000102030405060708090a0b0c0d0e0f");
// The four plain-text blocks of the block-cipher mode examples.
const std::string kBlocks = hex("6bc1bee22e409f96e93d7e117393172a"
                                "ae2d8a571e03ac9c9eb76fac45af8e51"
                                "30c81c46a35ce411e5fbc1191a0a52ef"
                                "f69f2445df4f9b17ad2b417be66c3710")
                                .string();

// --- GCM ------------------------------------------------------------------

TEST(AESGCM, OpensKnownSealedBoxes) {
    // Zero key, zero nonce, 16 zero bytes, for each key size.
    const NSData zeroNonce = hex("000000000000000000000000");
    // Only opening can be tested against fixed boxes, since the sealing helper picks a new nonce
    // on each call. Each string holds 16 bytes of cipher text followed by the 16-byte tag; the
    // nonce is put in front below.
    struct {
        std::size_t keyBytes;
        const char* sealed;
    } vectors[] = {
        {16, "0388dace60b6a392f328c2b971b2fe78ab6e47d42cec13bdf53a67b21257bddf"},
        {24, "98e7247c07f0fe411c267e4384b0f6002ff58d80033927ab8ef4d4587514f0fb"},
        {32, "cea7403d4d606b6e074ec5d3baf39d18d0d1c8a799996bf0265b98b5d48ab919"},
    };
    for (const auto& v : vectors) {
        SymmetricKey key(NSData(std::vector<std::uint8_t>(v.keyBytes, 0)));
        auto text = AESCrypt::decrypt(concat(zeroNonce, hex(v.sealed)), key);
        ASSERT_TRUE(text.has_value()) << v.keyBytes;
        // Zero bytes are valid UTF-8 and come back as text. The length is given explicitly because
        // a string built from a literal would end at its first zero.
        EXPECT_EQ(*text, std::string(16, '\0'));
    }
    // The empty text: nonce and tag alone.
    auto empty = AESCrypt::decrypt(concat(zeroNonce, hex("58e2fccefa7e3061367f1d57a4e7455a")),
                                   SymmetricKey(NSData(std::vector<std::uint8_t>(16, 0))));
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(*empty, "");
    // A UTF-8 text under a non-zero key and nonce.
    auto text = AESCrypt::decrypt(hex("cafebabefacedbaddecaf888dcc0ef5b1a6c17edcecf90e4ccb07e456136cb8bcf1b961f10fb"
                                      "9335583e5d"),
                                  SymmetricKey(hex("feffe9928665731c6d6a8f9467308308")));
    ASSERT_TRUE(text.has_value());
    // The text takes 15 bytes in UTF-8, so the box above is 12 + 15 + 16 = 43 bytes long.
    EXPECT_EQ(*text, "Gr\u00FC\u00DFe, \u4E16\u754C");
}

TEST(AESGCM, SealsAndOpensWithEveryKeySize) {
    for (auto size : {SymmetricKey::Size::bits128, SymmetricKey::Size::bits192, SymmetricKey::Size::bits256}) {
        SymmetricKey key(size);
        // The enumerator's own value is the number of bits, so it can be compared directly.
        ASSERT_EQ(key.bitCount(), static_cast<std::size_t>(size));
        std::string text = "Free Memory \u91CA\u653E\u5185\u5B58 \U0001F680";
        auto sealed = zr::aesEncrypt(text, key);
        ASSERT_TRUE(sealed.has_value());
        // GCM does not pad: the cipher text is as long as the text in bytes, not characters. Here
        // that is 29 bytes, and 12 + 29 + 16 = 57 with the nonce and tag.
        EXPECT_EQ(sealed->length(), 12 + text.size() + 16);
        EXPECT_EQ(AESCrypt::decrypt(*sealed, key), text);
    }
}

TEST(AESGCM, EmptyTextGivesNonceAndTagOnly) {
    SymmetricKey key(SymmetricKey::Size::bits256);
    auto sealed = zr::aesEncrypt("", key);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->length(), 28u);
    EXPECT_EQ(AESCrypt::decrypt(*sealed, key), "");
    // One byte less than a nonce and a tag need together, so there can be no valid box.
    EXPECT_EQ(AESCrypt::decrypt(slice(*sealed, 0, 27), key), std::nullopt);
    EXPECT_EQ(AESCrypt::decrypt(NSData(), key), std::nullopt);
}

TEST(AESGCM, EveryEncryptionHasAFreshNonce) {
    SymmetricKey key(SymmetricKey::Size::bits128);
    auto a = zr::aesEncrypt("same text", key);
    auto b = zr::aesEncrypt("same text", key);
    ASSERT_TRUE(a && b);
    // Key and text are the same, so only the nonce can make the two boxes differ. GCM depends on
    // this: a nonce must not be used twice under one key.
    EXPECT_NE(slice(*a, 0, 12), slice(*b, 0, 12));
    EXPECT_NE(*a, *b);
}

TEST(AESGCM, AnyChangedByteFailsAuthentication) {
    SymmetricKey key(SymmetricKey::Size::bits256);
    auto sealed = zr::aesEncrypt("attack at dawn", key);
    ASSERT_TRUE(sealed.has_value());
    // Covers every part of the box. With 14 bytes of text it has 42 bytes: the nonce at 0 to 11,
    // the cipher text at 12 to 25 and the tag at 26 to 41.
    for (std::size_t i = 0; i < sealed->length(); ++i) {
        // A new copy each time, so exactly one bit differs from the sealed box.
        NSData tampered = *sealed;
        tampered.mutableVector()[i] ^= 0x01;
        EXPECT_EQ(AESCrypt::decrypt(tampered, key), std::nullopt) << "byte " << i;
    }
    NSData longer = *sealed;
    // An extra byte at the end shifts which sixteen bytes are read as the tag, so this must fail
    // as well.
    longer.append("x", 1);
    EXPECT_EQ(AESCrypt::decrypt(longer, key), std::nullopt);
}

TEST(AESGCM, WrongKeysFailCleanly) {
    SymmetricKey key(SymmetricKey::Size::bits128);
    auto sealed = zr::aesEncrypt("secret", key);
    ASSERT_TRUE(sealed.has_value());
    std::string out = stdoutOf([&] {
        EXPECT_EQ(AESCrypt::decrypt(*sealed, SymmetricKey(SymmetricKey::Size::bits128)), std::nullopt);
        EXPECT_EQ(AESCrypt::decrypt(*sealed, SymmetricKey(SymmetricKey::Size::bits256)), std::nullopt);
        // AES takes keys of 16, 24 or 32 bytes. With 20 bytes, sealing and opening both give no
        // value.
        SymmetricKey odd(NSData(std::vector<std::uint8_t>(20, 7)));
        EXPECT_EQ(zr::aesEncrypt("secret", odd), std::nullopt);
        EXPECT_EQ(AESCrypt::decrypt(*sealed, odd), std::nullopt);
        EXPECT_EQ(zr::aesEncrypt("secret", SymmetricKey(NSData())), std::nullopt);
    });
    // The GCM functions fail without a word, unlike the block modes tested further down.
    EXPECT_EQ(out, "");
}

TEST(AESGCM, PlainTextThatIsNotUTF8GivesNoText) {
    SymmetricKey key(SymmetricKey::Size::bits128);
    // These two bytes are an overlong form of NUL, which UTF-8 forbids. Sealing takes the bytes as
    // they are; opening passes the tag check and then refuses to make text of them.
    auto sealed = zr::aesEncrypt("\xC0\x80", key);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(AESCrypt::decrypt(*sealed, key), std::nullopt);
}

// --- CBC and ECB ----------------------------------------------------------

TEST(AESBlockModes, CBCEncryptionKnownAnswers) {
    struct {
        NSData key;
        const char* cipherText;
    } vectors[] = {
        {kKey128, "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                  "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7"},
        {kKey192, "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a"
                  "571b242012fb7ae07fa9baac3df102e008b0e27988598881d920a9e64f5615cd"},
        {kKey256, "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"
                  "39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda6c19078c6a9d1b"},
    };
    for (const auto& v : vectors) {
        auto cipherText = zr::aesCBCEncrypt(kBlocks, v.key, kIV);
        ASSERT_TRUE(cipherText.has_value());
        // Four blocks of text and one whole block of padding; no vector in front.
        ASSERT_EQ(cipherText->length(), 80u);
        // The expected strings cover just the four text blocks. In CBC a block depends only on
        // those before it, so the padding block cannot alter the first 64 bytes.
        EXPECT_EQ(slice(*cipherText, 0, 64), hex(v.cipherText)) << v.key.length();
    }
}

TEST(AESBlockModes, ECBEncryptionKnownAnswers) {
    auto cipherText = zr::aesECBEncrypt(kBlocks, kKey128);
    ASSERT_TRUE(cipherText.has_value());
    ASSERT_EQ(cipherText->length(), 80u);
    // ECB takes no vector and enciphers each block by itself, so these bytes depend on nothing but
    // the text and the key.
    EXPECT_EQ(slice(*cipherText, 0, 64), hex("3ad77bb40d7a3660a89ecaf32466ef97f5d3d58503b9699de785895a96fdbaaf"
                                             "43b1cd7f598ece23881b00e3ed0306887b0c785e27e8ad3f8223207104725dd4"));
    // The padding block is sixteen bytes of 16, enciphered alone.
    EXPECT_EQ(slice(*cipherText, 64, 16), hex("a254be88e037ddd9d79fb6411c3f9df8"));
}

TEST(AESBlockModes, PaddingAddsOneToSixteenBytes) {
    // Pairs of text length and cipher text length. Padding fills up to the next multiple of 16 and
    // is never absent: 15 bytes become 16, but 16 become 32.
    const std::pair<std::size_t, std::size_t> lengths[] = {{0, 16}, {1, 16}, {15, 16}, {16, 32}, {17, 32}, {31, 32}};
    for (const auto& [textLength, expected] : lengths) {
        std::string text(textLength, 'a');
        EXPECT_EQ(zr::aesCBCEncrypt(text, kKey128, kIV)->length(), expected) << textLength;
        EXPECT_EQ(zr::aesECBEncrypt(text, kKey256)->length(), expected) << textLength;
    }
}

TEST(AESBlockModes, RoundTripsWithEveryKeySize) {
    const std::string text = "\u5185\u5B58\u6E05\u7406 - memory cleaned \U0001F9F9";
    for (const NSData& key : {kKey128, kKey192, kKey256}) {
        auto cbc = zr::aesCBCEncrypt(text, key, kIV);
        ASSERT_TRUE(cbc.has_value());
        // Encryption returns the cipher text without its vector, while decryption takes the first
        // 16 bytes of its input as the vector, so the two have to be joined first.
        EXPECT_EQ(AESCrypt::cbcDecrypt(concat(kIV, *cbc), key), text);
        auto ecb = zr::aesECBEncrypt(text, key);
        ASSERT_TRUE(ecb.has_value());
        EXPECT_EQ(AESCrypt::ecbDecrypt(*ecb, key), text);
    }
    // An empty text still yields one block of padding, so the decrypting side gets 32 bytes and
    // takes them back to an empty string.
    EXPECT_EQ(AESCrypt::cbcDecrypt(concat(kIV, *zr::aesCBCEncrypt("", kKey128, kIV)), kKey128), "");
}

TEST(AESBlockModes, BadKeyOrVectorLengthsAreRefusedBeforeEncrypting) {
    NSData key20(std::vector<std::uint8_t>(20, 1));
    // Declared outside the lambda so that they can be checked after the capture. The framework
    // reports failures on standard output, where a report would otherwise mix with the captured
    // lines.
    std::optional<NSData> cbc, ecb, shortIV;
    std::string out = stdoutOf([&] {
        cbc = zr::aesCBCEncrypt("text", key20, kIV);
        ecb = zr::aesECBEncrypt("text", key20);
        // The key is valid here, so it is the vector, one byte short, that gets refused.
        shortIV = zr::aesCBCEncrypt("text", kKey128, slice(kIV, 0, 15));
    });
    EXPECT_EQ(cbc, std::nullopt);
    EXPECT_EQ(ecb, std::nullopt);
    EXPECT_EQ(shortIV, std::nullopt);
    EXPECT_EQ(out,
              "aesCBCEncrypt invalid aes key size\n"
              "aesECBEncrypt invalid aes key size\n"
              "aesCBCEncrypt invalid iv size\n");
}

TEST(AESBlockModes, DecryptionFailuresWriteTheirLines) {
    // Serves in three roles below: as data too short to hold a vector, as cipher text that is not
    // a whole number of blocks, and as a key of invalid length.
    NSData fifteen(std::vector<std::uint8_t>(15, 0));
    std::string out = stdoutOf([&] {
        EXPECT_EQ(AESCrypt::cbcDecrypt(fifteen, kKey128), std::nullopt);
        // 17 bytes are enough to hold a vector, so the 8-byte key is what is refused, before any
        // decryption is tried.
        EXPECT_EQ(AESCrypt::cbcDecrypt(concat(kIV, hex("00")), NSData(std::vector<std::uint8_t>(8, 0))), std::nullopt);
        EXPECT_EQ(AESCrypt::ecbDecrypt(fifteen, kKey128), std::nullopt);
        EXPECT_EQ(AESCrypt::ecbDecrypt(NSData(std::vector<std::uint8_t>(16, 0)), fifteen), std::nullopt);
        // Once the vector is taken off, 15 bytes remain. That passes the parameter check and fails
        // in the decryption itself, which is why its line carries a status number.
        EXPECT_EQ(AESCrypt::cbcDecrypt(concat(kIV, fifteen), kKey128), std::nullopt);
    });
    // One line per call, in the order of the calls; the third and fifth come from the decryption,
    // the others from the parameter checks.
    EXPECT_EQ(out,
              "AESCrypt cbcDecrypt invalid params\n"
              "AESCrypt cbcDecrypt invalid params\n"
              "AESCrypt ecbDecrypt failed : -4303\n"
              "AESCrypt ecbDecrypt invalid params\n"
              "AESCrypt cbcDecrypt failed : -4303\n");
}

TEST(AESBlockModes, BadPaddingUnderAWrongKeyFails) {
    // Enciphered text whose last block cannot unpad under the other key.
    auto ecb = zr::aesECBEncrypt("sixteen bytes!!!", kKey128);
    ASSERT_TRUE(ecb.has_value());
    // Has a valid length, so the failure must come from what the decryption yields and not from
    // the key check.
    NSData otherKey = hex("000102030405060708090a0b0c0d0e0f");
    std::optional<std::string> text;
    std::string out = stdoutOf([&] { text = AESCrypt::ecbDecrypt(*ecb, otherKey); });
    EXPECT_EQ(text, std::nullopt);
    // Either the padding fails (and says so) or it happens to pass and the
    // bytes are no UTF-8 (silently); no key bytes are ever printed.
    EXPECT_TRUE(out.empty() || out == "AESCrypt ecbDecrypt failed : -4304\n") << out;
}

TEST(AESBlockModes, AChangedVectorOnlyChangesTheFirstBlock) {
    const std::string text = "0123456789abcdef" "ghijklmnopqrstuv" "wxyzABCDEFGHIJKL";
    auto cbc = zr::aesCBCEncrypt(text, kKey128, kIV);
    ASSERT_TRUE(cbc.has_value());
    NSData data = concat(kIV, *cbc);
    // Index 3 lies in the vector. CBC xors the vector into the first deciphered block, so only
    // byte 3 of the text changes: 0x33 ^ 0x04 is 0x37. Later blocks are combined with cipher text,
    // which is untouched.
    data.mutableVector()[3] ^= 0x04;  // '3' becomes '7'
    auto opened = AESCrypt::cbcDecrypt(data, kKey128);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(*opened, "0127456789abcdef" "ghijklmnopqrstuv" "wxyzABCDEFGHIJKL");
}

TEST(AESBlockModes, PlainTextThatIsNotUTF8GivesNoTextAndNoLine) {
    // The second byte of kBlocks is 0xc1, which never occurs in UTF-8. Key and padding are right,
    // so the decryption succeeds and only the conversion to text fails.
    auto ecb = zr::aesECBEncrypt(kBlocks, kKey128);
    ASSERT_TRUE(ecb.has_value());
    std::optional<std::string> text;
    std::string out = stdoutOf([&] { text = AESCrypt::ecbDecrypt(*ecb, kKey128); });
    EXPECT_EQ(text, std::nullopt);
    EXPECT_EQ(out, "");
}

}  // namespace
