/*
 * Signs small ELF images built in memory and checks which changes the signature check notices. An
 * image has a section reserved for the signature block and a second section of data; signing fills
 * the block in place, and checking reads the identity back from it. The fixture makes a new key
 * pair on disk for each test and loads both halves, so the key file functions are exercised on the
 * way. The last test looks at the files themselves.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "Security/CodeSignature.h"
#include "Foundation/ElfSections.h"
#include "Support/ElfImage.h"
#include "Support/TestSupport.h"

namespace {

// A signature block followed by other bytes the signature covers.
std::vector<std::uint8_t> imageWithBlock() {
    std::vector<std::uint8_t> after(100);
    // The bytes run from 1 to 100, so the data differs from the zero-filled block next to it.
    for (std::size_t i = 0; i < after.size(); ++i) after[i] = static_cast<std::uint8_t>(i + 1);
    return zrtest::elfImage({{".velmora.codesign", std::vector<std::uint8_t>(kCodeSignatureBlockSize, 0)},
                             {".data", after}})
        .bytes;
}

std::size_t blockOffset(const std::vector<std::uint8_t>& image) {
    // A missing section gives offset 0, so callers need an image that has the block.
    auto section = findElfSection(image, kCodeSignatureSection);
    return section ? section->offset : 0;
}

class CodeSignatureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fatal assertion ends the setup when no key pair could be written, before the results
        // of reading the files are dereferenced.
        ASSERT_TRUE(writeNewKeyPair(dir_ / "key", dir_ / "key.pub"));
        secret_ = *readSecretKeyFile(dir_ / "key");
        publicKey_ = *readPublicKeyFile(dir_ / "key.pub");
    }
    zrtest::TempDir dir_;
    Ed25519SecretKey secret_{};
    Ed25519PublicKey publicKey_{};
};

TEST_F(CodeSignatureTest, SignedImagesVerifyAndCarryTheirIdentity) {
    auto image = imageWithBlock();
    EXPECT_EQ(checkCodeSignature(image), CodeSignatureState::unsigned_);
    ASSERT_TRUE(signCodeImage(image, "com.Quarnix.VelmoraOffline", "K5W2N8R1T6", "Developer ID Application: Quarnix",
                              secret_, nullptr));
    CodeIdentity identity;
    EXPECT_EQ(checkCodeSignature(image, &identity), CodeSignatureState::valid);
    EXPECT_EQ(identity.identifier, "com.Quarnix.VelmoraOffline");
    EXPECT_EQ(identity.teamIdentifier, "K5W2N8R1T6");
    EXPECT_EQ(identity.authority, "Developer ID Application: Quarnix");
    EXPECT_EQ(identity.signerKey, publicKey_);
    // Signing again replaces the identity.
    ASSERT_TRUE(signCodeImage(image, "other", "", "", secret_, nullptr));
    EXPECT_EQ(checkCodeSignature(image, &identity), CodeSignatureState::valid);
    EXPECT_EQ(identity.identifier, "other");
    EXPECT_EQ(identity.teamIdentifier, "");
}

TEST_F(CodeSignatureTest, AnyChangedByteAfterSigningFailsTheSignature) {
    auto signedImage = imageWithBlock();
    ASSERT_TRUE(signCodeImage(signedImage, "id", "TEAM", "auth", secret_, nullptr));
    std::size_t block = blockOffset(signedImage);
    // Offsets count from the start of the block: the identifier is at 8, the signer key at 8 + 128
    // + 32 + 128 = 296 and the signature at 296 + 32 = 328. A changed byte in the reserved tail is
    // reported as malformed, not as a failed signature, so callers can tell the two apart.
    struct Case {
        const char* name;
        std::size_t offset;
        CodeSignatureState state;
    } cases[] = {
        {"header", 0x20, CodeSignatureState::signatureFailed},
        {"after the block", block + kCodeSignatureBlockSize + 3, CodeSignatureState::signatureFailed},
        {"identifier", block + 8, CodeSignatureState::signatureFailed},
        {"signer key", block + 8 + 128 + 32 + 128, CodeSignatureState::signatureFailed},
        {"signature", block + 8 + 128 + 32 + 128 + 32, CodeSignatureState::signatureFailed},
        {"reserved tail", block + kCodeSignatureBlockSize - 1, CodeSignatureState::malformed},
    };
    for (const auto& c : cases) {
        // Each case starts from a new copy, so exactly one bit differs from the signed image.
        auto image = signedImage;
        image[c.offset] ^= 0x01;
        EXPECT_EQ(checkCodeSignature(image), c.state) << c.name;
    }
    auto longer = signedImage;
    longer.push_back(0);
    // Appended data must stop the image from being valid; which of the other states is reported is
    // left open.
    EXPECT_NE(checkCodeSignature(longer), CodeSignatureState::valid);
}

TEST_F(CodeSignatureTest, SigningNeedsABlockAndFittingTexts) {
    std::vector<std::uint8_t> notElf(2000, 0);
    std::string error;
    EXPECT_FALSE(signCodeImage(notElf, "id", "", "", secret_, &error));
    EXPECT_FALSE(error.empty());
    auto image = imageWithBlock();
    // The identifier is required, while team and authority may be empty, as the signing with
    // "other" above shows.
    EXPECT_FALSE(signCodeImage(image, "", "", "", secret_, nullptr));
    EXPECT_FALSE(signCodeImage(image, std::string(kCodeIdentifierMax + 1, 'a'), "", "", secret_, nullptr));
    EXPECT_FALSE(signCodeImage(image, "id", std::string(kCodeTeamMax + 1, 'T'), "", secret_, nullptr));
    // The explicit length keeps the zero byte in the string; built from the bare literal it would
    // end after "a". A text with an embedded zero is refused.
    EXPECT_FALSE(signCodeImage(image, "id", "", std::string("a\0b", 3), secret_, nullptr));
    // The limits are inclusive: texts of exactly the maximum length are signed, and one character
    // more was refused above. The image also has to remain signable after those refusals.
    EXPECT_TRUE(signCodeImage(image, std::string(kCodeIdentifierMax, 'a'), std::string(kCodeTeamMax, 'T'),
                              std::string(kCodeAuthorityMax, 'x'), secret_, nullptr));
    EXPECT_EQ(checkCodeSignature(image), CodeSignatureState::valid);
}

TEST_F(CodeSignatureTest, KeyFilesHaveExactSizesAndTheSecretIsPrivate) {
    struct stat info;
    ASSERT_EQ(stat((dir_ / "key").c_str(), &info), 0);
    // The mask strips the file type bits, leaving the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // An Ed25519 public key has 32 bytes, so this file is one short.
    zrtest::writeFile(dir_ / "short.pub", std::string(31, 'k'));
    std::string error;
    EXPECT_FALSE(readPublicKeyFile(dir_ / "short.pub", &error).has_value());
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(readSecretKeyFile(dir_ / "key.pub").has_value());
    EXPECT_FALSE(readPublicKeyFile(dir_ / "missing").has_value());
}

}  // namespace
