/*
 * Parses requirement texts and evaluates the results against signing identities made up here. The
 * first two tests cover what the parser takes and refuses, including the status it returns and
 * whether it hands back an object. The last one parses a single requirement and asks it about
 * several subjects, each an identity together with a flag for the anchor.
 */
#include <gtest/gtest.h>

#include "Security/SecRequirement.h"

namespace {

// The authority is fixed and the signer key left empty, so the three arguments are all that varies
// between subjects.
RequirementSubject subject(std::string identifier, std::string team, bool anchored) {
    return {{std::move(identifier), std::move(team), "Developer ID Application: Quarnix", {}}, anchored};
}

TEST(SecRequirement, ParsesTheLanguageAndRefusesEverythingElse) {
    // The accepted rows cover each kind of clause, both operators, parentheses, loose white space
    // and an escaped quote. In the refused row with "a\\n" the parser sees a backslash and the
    // letter n, an escape it does not accept.
    struct Case {
        const char* text;
        OSStatus status;
    } cases[] = {
        {"anchor apple generic", errSecSuccess},
        {"identifier \"com.Quarnix.VelmoraOffline\"", errSecSuccess},
        {"certificate leaf[subject.OU] = \"K5W2N8R1T6\"", errSecSuccess},
        {"anchor apple generic and identifier \"com.Quarnix.VelmoraOffline\" and certificate leaf[subject.OU] = "
         "\"K5W2N8R1T6\"",
         errSecSuccess},
        {"(identifier \"a\" or identifier \"b\") and anchor apple generic", errSecSuccess},
        {"  identifier\t\"a \\\" b\"\n", errSecSuccess},
        {"", errSecCSReqInvalid},
        {"   ", errSecCSReqInvalid},
        {"anchor apple", errSecCSReqInvalid},
        {"anchor trusted", errSecCSReqInvalid},
        {"identifier com.Quarnix.VelmoraOffline", errSecCSReqInvalid},
        {"identifier \"unterminated", errSecCSReqInvalid},
        {"identifier \"a\" and", errSecCSReqInvalid},
        {"identifier \"a\" identifier \"b\"", errSecCSReqInvalid},
        {"(identifier \"a\"", errSecCSReqInvalid},
        {"identifier \"a\")", errSecCSReqInvalid},
        {"certificate leaf[subject.CN] = \"x\"", errSecCSReqInvalid},
        {"certificate leaf[subject.OU] \"x\"", errSecCSReqInvalid},
        {"! identifier \"a\"", errSecCSReqInvalid},
        {"identifier \"a\\n\"", errSecCSReqInvalid},
        {"AND", errSecCSReqInvalid},
    };
    for (const auto& c : cases) {
        // A new reference for each case starts out null, so the second check shows that a refused
        // text left nothing behind.
        SecRequirementRef requirement;
        EXPECT_EQ(SecRequirementCreateWithString(c.text, kSecCSDefaultFlags, &requirement), c.status) << c.text;
        EXPECT_EQ(requirement != nullptr, c.status == errSecSuccess) << c.text;
    }
    SecRequirementRef requirement;
    EXPECT_EQ(SecRequirementCreateWithString(nullptr, kSecCSDefaultFlags, &requirement), errSecCSReqInvalid);
    // The text is good in this call and the next, so the status comes from the argument: an
    // unsupported flag here, no place for the result there. A null text counts as an invalid
    // requirement instead.
    EXPECT_EQ(SecRequirementCreateWithString("anchor apple generic", 1, &requirement), errSecParam);
    EXPECT_EQ(SecRequirementCreateWithString("anchor apple generic", kSecCSDefaultFlags, nullptr), errSecParam);
}

TEST(SecRequirement, DeepNestingIsRefusedNotRecursedInto) {
    // The parentheses balance, so nothing but the depth of 10000 can be the reason for refusal. A
    // parser that recursed once per level without a limit could run out of stack here.
    std::string text(10000, '(');
    text += "anchor apple generic" + std::string(10000, ')');
    SecRequirementRef requirement;
    EXPECT_EQ(SecRequirementCreateWithString(text, kSecCSDefaultFlags, &requirement), errSecCSReqInvalid);
}

TEST(SecRequirement, EvaluatesAgainstTheVerifiedIdentity) {
    const char* text =
        "anchor apple generic and (identifier \"com.Quarnix.VelmoraOffline\" or identifier \"com.Quarnix.Velmora\") "
        "and certificate leaf[subject.OU] = \"K5W2N8R1T6\"";
    SecRequirementRef requirement;
    ASSERT_EQ(SecRequirementCreateWithString(text, kSecCSDefaultFlags, &requirement), errSecSuccess);
    EXPECT_EQ(requirement->text(), text);
    // The refused rows each change one thing in an accepted subject: the anchor, the identifier or
    // the team. Each clause is thereby shown to be needed on its own.
    struct Case {
        RequirementSubject subject;
        bool satisfied;
    } cases[] = {
        {subject("com.Quarnix.VelmoraOffline", "K5W2N8R1T6", true), true},
        {subject("com.Quarnix.Velmora", "K5W2N8R1T6", true), true},
        {subject("com.Quarnix.VelmoraOffline", "K5W2N8R1T6", false), false},
        {subject("com.Quarnix.Other", "K5W2N8R1T6", true), false},
        {subject("com.Quarnix.VelmoraOffline", "OTHER", true), false},
        {subject("com.Quarnix.VelmoraOffline", "", true), false},
    };
    for (const auto& c : cases) EXPECT_EQ(requirement->isSatisfiedBy(c.subject), c.satisfied) << c.subject.identity.identifier;

    // Compared as plain strings, the empty team in the text and in the subject would be equal. The
    // parser accepts this requirement, so evaluation has to be what treats an empty team as no
    // match.
    ASSERT_EQ(SecRequirementCreateWithString("certificate leaf[subject.OU] = \"\"", kSecCSDefaultFlags, &requirement),
              errSecSuccess);
    EXPECT_FALSE(requirement->isSatisfiedBy(subject("x", "", true))) << "an absent team matches no team";
}

}  // namespace
