#pragma once
// Code requirements: the small requirement language our callers are judged
// by, parsed into a tree and evaluated against a verified code identity.
//
//   requirement := term ("or" term)*
//   term        := factor ("and" factor)*
//   factor      := "(" requirement ")"
//                | "anchor" "apple" "generic"        signed by the trust anchor
//                | "identifier" STRING               the signed identifier
//                | "certificate" "leaf" "[" "subject.OU" "]" "=" STRING
//                                                    the signed team identifier
//   STRING      := a double-quoted text, in which a backslash escapes
//                  a double quote or a backslash
//
// Anything else is refused with errSecCSReqInvalid.

#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "CoreFoundation/CFBase.h"
#include "Foundation/NSObject.h"
#include "Security/CodeSignature.h"
#include "Security/SecBase.h"

// What a requirement is evaluated on: a verified identity and whether its
// signer is the trust anchor.
struct RequirementSubject {
    CodeIdentity identity;
    bool signedByTrustAnchor = false;
};

class SecRequirement : public NSObject {
public:
    struct Node;
    explicit SecRequirement(std::shared_ptr<const Node> root, std::string text);

    bool isSatisfiedBy(const RequirementSubject& subject) const;
    // The text it was made from.
    const std::string& text() const { return text_; }
    std::string className() const override { return "SecRequirement"; }

    // The tree, or none with a reason, for a requirement text.
    static std::shared_ptr<const Node> parse(const std::string& text, std::string* error = nullptr);

private:
    std::shared_ptr<const Node> root_;
    std::string text_;
};

using SecRequirementRef = std::shared_ptr<SecRequirement>;

// A requirement object from its text; flags must be kSecCSDefaultFlags.
// A null or unparsable text gives errSecCSReqInvalid and no object.
OSStatus SecRequirementCreateWithString(const CFStringRef& text, SecCSFlags flags, SecRequirementRef* requirement);
