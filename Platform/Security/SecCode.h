#pragma once
// Code objects of running processes and their validity check.
//
// A guest is found from a connection's audit token (never from a bare
// process id); its executable is the file the process runs, opened through
// /proc while the process is pinned, and never looked up by path again.
// SecCodeCheckValidity confirms the process is still that run of that
// program and that its code cannot have been changed in memory (see
// ProcessIntegrity.h), refuses an executable that anyone but root can write,
// verifies the embedded signature and, when given, the requirement.
//
// Thread-safe: code objects are immutable after creation.

#include <memory>

#include "CoreFoundation/CFBase.h"
#include "Foundation/NSObject.h"
#include "Security/AuditToken.h"
#include "Security/SecBase.h"
#include "Security/SecRequirement.h"

inline constexpr const char* kSecGuestAttributeAudit = "audit";

class SecCode : public NSObject {
public:
    SecCode(AuditToken token, PinnedProcess process) : token_(token), process_(std::move(process)) {}
    const AuditToken& auditToken() const { return token_; }
    int executableDescriptor() const { return process_.executable.get(); }
    int pidDescriptor() const { return process_.pidfd.get(); }
    std::string className() const override { return "SecCode"; }

private:
    AuditToken token_;
    PinnedProcess process_;
};

using SecCodeRef = std::shared_ptr<SecCode>;

// The guest described by `attributes` ({kSecGuestAttributeAudit: the audit
// token's data}); `host` must be null (the system is the only host here).
OSStatus SecCodeCopyGuestWithAttributes(const SecCodeRef& host, const CFDictionaryRef& attributes, SecCSFlags flags,
                                        SecCodeRef* guest);

// errSecSuccess when the code is valid and satisfies `requirement` (none:
// only validity); errSecCSGuestInvalid when the process ended, executed
// another program or runs code that can have been changed in memory,
// errSecCSBadResource for an executable others can write, errSecCSUnsigned,
// errSecCSSignatureFailed, errSecCSReqFailed.
OSStatus SecCodeCheckValidity(const SecCodeRef& code, SecCSFlags flags, const SecRequirementRef& requirement);

// The identity embedded in the executable behind `fd`, verified (shared with
// the tools that look at files rather than processes).
OSStatus SecVerifyExecutable(int fd, RequirementSubject* subject);
