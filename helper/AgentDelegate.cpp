#include "helper/AgentDelegate.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "Security/SecCode.h"
#include "Security/SecRequirement.h"
#include "StoredCallerRequirement.h"
#include "helper/AgentGroup.h"
#include "helper/CallerAccess.h"
#include "ZrKit/OS.h"
#include "ZrKit/ZrLog.h"
#include "Lib/ZrResourceCodec.h"
#include "helper/XPCService.h"

namespace {

constexpr std::string_view kFunction = "listener(_:shouldAcceptNewConnection:)";

void report(const std::string& text, const ZrLogStyle& style, int line) { ZrLog({text}, style, __FILE__, kFunction, line); }

// The identity of the caller's code, verified against `requirement` from
// its audit token: the signed executable the kernel runs for that very run
// of the process. Before the system could hold a connection to a
// requirement on every message, this was the whole check; since then it is
// also what decides which calls the caller is served (CallerAccess.h).
std::optional<std::string> verifiedCallerIdentity(const NSXPCConnection& connection,
                                                  const SecRequirementRef& requirement) {
    pid_t pid = connection.processIdentifier();
    if (pid < 1) {
        report("拒绝 XPC 连接：无效的调用方 PID: " + std::to_string(pid), ZrLogStyle::default_(), __LINE__);
        return std::nullopt;
    }
    auto token = connection.auditToken();
    SecCodeRef code;
    OSStatus status = errSecCSGuestInvalid;
    if (token)
        status = SecCodeCopyGuestWithAttributes(nullptr, Any(AnyDictionary{{kSecGuestAttributeAudit, token->data()}}),
                                                kSecCSDefaultFlags, &code);
    if (status != errSecSuccess || !code) {
        report("获取调用方代码对象 失败", ZrLogStyle::failure(), __LINE__);
        return std::nullopt;
    }
    // The identity comes from the very descriptor the check verified.
    RequirementSubject subject;
    if (SecCodeCheckValidity(code, kSecCSDefaultFlags, requirement) != errSecSuccess ||
        SecVerifyExecutable(code->executableDescriptor(), &subject) != errSecSuccess) {
        report("校验调用方签名 失败", ZrLogStyle::failure(), __LINE__);
        return std::nullopt;
    }
    return subject.identity.identifier;
}

// Says once, on standard error, why nobody is served: the group has a
// member, or who holds it cannot be looked up; again only after that
// changed in between. Called from the listener's queue alone.
void reportGroupHolder(const agent::GroupHolder& holder) {
    using Found = agent::GroupHolder::Found;
    static Found reported = Found::nobody;
    if (holder.found != Found::nobody && holder.found != reported) {
        std::string line = holder.found == Found::user
                               ? "拒绝所有 XPC 连接: 用户 " + holder.detail + " 属于用户组 " +
                                     agent::agentGroupSetting() + "; 该用户组不得有成员"
                               : "拒绝所有 XPC 连接: 无法查明谁属于用户组 " + agent::agentGroupSetting() + ": " +
                                     holder.detail;
        std::fprintf(stderr, "%s\n", line.c_str());
        report(line, ZrLogStyle::failure(), __LINE__);
    }
    reported = holder.found;
}

// A signature vouches for a file, not for what a user's process made of it:
// the caller must also run as the kernel started it from the set-group-id
// program, with the helper's group as its effective group. The kernel grants
// that only to an exec that no unprivileged tracer follows and only in a
// user namespace that maps the group, makes such a process non-dumpable
// from its first instruction and has the loader ignore LD_PRELOAD and
// LD_LIBRARY_PATH. Judged once, here: a client gives the group up once
// admitted (the desktop's libraries refuse to work in a set-group-id
// process), and stays non-dumpable when it does; what the connection checks
// for every message afterwards is that it is still that run, untraced, in
// our namespaces.
//
// The kernel vouches twice: the credentials it recorded at connect() carry
// the group too, so a socket connected before the set-group-id exec (by
// whatever the process ran before) is nobody's; and neither the caller's
// real group nor its supplementary groups (as the kernel recorded them at
// connect()) are that group, so the group came from that exec and not from
// the user holding it (a member, `sg`, `newgrp`, a group module, a
// directory that does not list its users), for whom the kernel would let a
// tracer follow the exec with the group kept. For the same reason nobody is
// served while any user holds the group, or while that cannot be looked up.
bool callerGainedAgentGroup(const NSXPCConnection& connection) {
    auto group = agent::agentGroup();
    if (!group) {
        // A setting that names no group is the system's fault, not the
        // caller's: it is said whether or not the log is on.
        std::string line = "拒绝 XPC 连接: 无法解析调用方用户组 " + agent::agentGroupSetting();
        std::fprintf(stderr, "%s\n", line.c_str());
        report(line, ZrLogStyle::failure(), __LINE__);
        return false;
    }
    auto token = connection.auditToken();
    auto groups = token ? groupsOfProcess(*token) : std::nullopt;
    const auto& supplementary = connection.peerGroups();
    if (!token || token->gid != *group || !groups || groups->effective != *group || groups->real == *group ||
        !supplementary || std::find(supplementary->begin(), supplementary->end(), *group) != supplementary->end()) {
        report("拒绝 XPC 连接: 调用方不以用户组 " + agent::agentGroupSetting() + " 运行", ZrLogStyle::failure(), __LINE__);
        return false;
    }
    auto holder = agent::userHoldingGroup(*group);
    reportGroupHolder(holder);
    return holder.found == agent::GroupHolder::Found::nobody;
}

}  // namespace

std::string AgentDelegate::callerRequirement() { return ZrResourceCodec::unpack(kStoredCallerRequirement); }

bool AgentDelegate::listenerShouldAcceptNewConnection(const std::shared_ptr<NSXPCListener>&,
                                                      const std::shared_ptr<NSXPCConnection>& newConnection) {
    std::string text = callerRequirement();
    SecRequirementRef requirement;
    OSStatus status = SecRequirementCreateWithString(text, kSecCSDefaultFlags, &requirement);
    if (status != errSecSuccess || !requirement) {
        report("拒绝 XPC 连接: 创建签名要求失败， 状态码 " + std::to_string(status), ZrLogStyle::default_(), __LINE__);
        return false;
    }
    if (!callerGainedAgentGroup(*newConnection)) return false;
    auto identity = verifiedCallerIdentity(*newConnection, requirement);
    auto interface = identity ? agent::interfaceServedTo(*identity) : nullptr;
    if (!interface) return false;
    if (OS::sameOrLater("13.0.0")) newConnection->setCodeSigningRequirement(text);

    newConnection->setExportedInterface(std::move(interface));
    newConnection->setExportedObject(XPCService::create());
    newConnection->setInterruptionHandler([] { report("XPC 临时中断", ZrLogStyle::failure(), __LINE__); });
    newConnection->setInvalidationHandler([] { report("XPC 断联", ZrLogStyle::failure(), __LINE__); });
    newConnection->resume();
    return true;
}
