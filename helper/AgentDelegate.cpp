#include "helper/AgentDelegate.h"

#include <string_view>

#include "Security/SecCode.h"
#include "Security/SecRequirement.h"
#include "StoredCallerRequirement.h"
#include "ZrKit/OS.h"
#include "ZrKit/ZrLog.h"
#include "Lib/ZrResourceCodec.h"
#include "helper/XPCProtocolInterface.h"
#include "helper/XPCService.h"

namespace {

constexpr std::string_view kFunction = "listener(_:shouldAcceptNewConnection:)";

void report(const std::string& text, const ZrLogStyle& style, int line) { ZrLog({text}, style, __FILE__, kFunction, line); }

// Before the system could hold a connection to a requirement on every
// message, the caller was judged once, from its audit token.
bool callerSatisfies(const NSXPCConnection& connection, const SecRequirementRef& requirement) {
    pid_t pid = connection.processIdentifier();
    if (pid < 1) {
        report("拒绝 XPC 连接：无效的调用方 PID: " + std::to_string(pid), ZrLogStyle::default_(), __LINE__);
        return false;
    }
    auto token = connection.auditToken();
    SecCodeRef code;
    OSStatus status = errSecCSGuestInvalid;
    if (token)
        status = SecCodeCopyGuestWithAttributes(nullptr, Any(AnyDictionary{{kSecGuestAttributeAudit, token->data()}}),
                                                kSecCSDefaultFlags, &code);
    if (status != errSecSuccess || !code) {
        report("获取调用方代码对象 失败", ZrLogStyle::failure(), __LINE__);
        return false;
    }
    if (SecCodeCheckValidity(code, kSecCSDefaultFlags, requirement) != errSecSuccess) {
        report("校验调用方签名 失败", ZrLogStyle::failure(), __LINE__);
        return false;
    }
    return true;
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
    if (OS::sameOrLater("13.0.0"))
        newConnection->setCodeSigningRequirement(text);
    else if (!callerSatisfies(*newConnection, requirement))
        return false;

    newConnection->setExportedInterface(XPCProtocolInterface());
    newConnection->setExportedObject(XPCService::create());
    newConnection->setInterruptionHandler([] { report("XPC 临时中断", ZrLogStyle::failure(), __LINE__); });
    newConnection->setInvalidationHandler([] { report("XPC 断联", ZrLogStyle::failure(), __LINE__); });
    newConnection->resume();
    return true;
}
