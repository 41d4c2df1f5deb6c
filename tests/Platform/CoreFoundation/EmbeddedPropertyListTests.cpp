/*
 * Reads property lists back out of the sections of a built probe executable and checks the
 * signature that executable carries. The probe file is reached by separate routes: the bundle call
 * for its information dictionary, the section reader for its launchd job, and a plain byte read
 * for the signature. Another test feeds in files and URLs that hold no such list and expects null.
 * The expected strings have to match what the build puts into the probe.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "CoreFoundation/CFBundle.h"
#include "Security/CodeSignature.h"
#include "Support/TestSupport.h"

namespace {

std::string text(const Any& value) { return value.asString() ? *value.asString() : "<none>"; }

TEST(EmbeddedPropertyLists, TheInfoDictionaryOfABareExecutableIsItsEmbeddedList) {
    Any info = CFBundleCopyInfoDictionaryForURL(NSURL::fileURLWithPath(ZR_EMBEDDED_PROBE));
    ASSERT_TRUE(info.asDictionary());
    EXPECT_EQ(text(info["CFBundleIdentifier"]), "com.Quarnix.Velmora.EmbeddedProbe");
    EXPECT_EQ(text(info["CFBundleShortVersionString"]), "1.0.0");
    EXPECT_EQ(text(info["CFBundleVersion"]), "2026110801");
    const AnyArray* clients = info["SMAuthorizedClients"].asArray();
    // Stops the test here when the list is absent or empty, because the next check indexes its
    // first element.
    ASSERT_TRUE(clients && clients->size() == 1);
    EXPECT_EQ(text((*clients)[0]),
              "anchor apple generic and identifier \"com.Quarnix.VelmoraOffline\" and certificate leaf[subject.OU] = "
              "\"K5W2N8R1T6\"");
}

TEST(EmbeddedPropertyLists, TheLaunchdJobSitsInItsOwnSection) {
    auto job = CopyEmbeddedPropertyList(ZR_EMBEDDED_PROBE, kLaunchdPlistSection);
    ASSERT_TRUE(job.has_value());
    Any list(*job);
    EXPECT_EQ(text(list["Label"]), "com.Quarnix.Velmora.EmbeddedProbe");
    EXPECT_EQ(list["MachServices"]["com.Quarnix.Velmora.EmbeddedProbe"], Any(true));
    EXPECT_EQ(text(list["Program"]), "/Library/PrivilegedHelperTools/com.Quarnix.Velmora.EmbeddedProbe");
    // A key the job does not hold reads as null, not as false.
    EXPECT_TRUE(list["RunAtLoad"].isNull());
}

TEST(EmbeddedPropertyLists, WhatHasNoListGivesNull) {
    zrtest::TempDir dir;
    // Executable by its mode but not ELF, so the refusal has to come from the contents.
    zrtest::writeFile(dir / "script", "#!/bin/sh\n", 0755);
    zrtest::writeFile(dir / "Tool.app/Contents/Info.plist",
                      "<plist version=\"1.0\"><dict><key>CFBundleVersion</key><string>7</string></dict></plist>");
    struct Case {
        const char* name;
        NSURLPtr url;
    } cases[] = {
        {"not ELF", NSURL::fileURLWithPath(dir / "script")},
        {"missing", NSURL::fileURLWithPath(dir / "missing")},
        {"ELF without the section", NSURL::fileURLWithPath(ZR_TEST_BINARY_DIR "/tools/codesign")},
        {"not a file URL", NSURL::URLWithString("https://example.com/x")},
        {"no URL", nullptr},
    };
    for (const auto& c : cases) EXPECT_TRUE(CFBundleCopyInfoDictionaryForURL(c.url).isNull()) << c.name;
    // A bundle folder's information is its Info.plist.
    EXPECT_EQ(text(CFBundleCopyInfoDictionaryForURL(NSURL::fileURLWithPath(dir / "Tool.app"))["CFBundleVersion"]), "7");
}

TEST(EmbeddedPropertyLists, TheBuildSignsTheProgramWithItsOwnKey) {
    std::ifstream in(ZR_EMBEDDED_PROBE, std::ios::binary);
    std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    CodeIdentity identity;
    ASSERT_EQ(checkCodeSignature(image, &identity), CodeSignatureState::valid);
    EXPECT_EQ(identity.identifier, "com.Quarnix.Velmora.EmbeddedProbe");
    EXPECT_EQ(identity.teamIdentifier, "K5W2N8R1T6");
    EXPECT_EQ(identity.authority, "Developer ID Application: Quarnix (K5W2N8R1T6)");
    auto buildKey = readPublicKeyFile(ZR_SIGNING_PUBLIC_KEY);
    ASSERT_TRUE(buildKey.has_value());
    // The names above are text carried in the signature. Comparing the signer's key with the
    // build's public key file ties the signature to that key.
    EXPECT_EQ(identity.signerKey, *buildKey);
}

}  // namespace
