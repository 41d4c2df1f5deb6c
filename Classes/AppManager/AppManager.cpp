/*
 * Brings the program up in a fixed order and turns the commands of its URL scheme into actions.
 * start() first waits in startXPC(), then starts the sampler and the status item, registers the
 * URL handler and dispatches a URL held since before launch. Replies and errors of the connection
 * arrive through closures that pass their changes of the shared connection state to the main
 * queue. After start-up, commands come in through ZrURLScheme::handle() and end in
 * handleURLScheme().
 */
#include "AppManager/AppManager.h"

#include <source_location>

#include "AppKit/NSApplication.h"
#include "Async/Async.h"
#include "Foundation/NSRunLoop.h"
#include "ZrKit/ProcessRunner.h"
#include "ZrKit/ZrLog.h"
#include "ZrLanguage/ZrLanguage.h"
#include "helper/XPCProtocolProxy.h"

namespace {

// The default argument is evaluated at the call, so each log line carries the file and line of its
// caller. The function name is fixed because the callers are closures, whose own name would not
// read as startXPC.
void logFromStartXPC(std::initializer_list<ZrLogItem> items, const ZrLogStyle& style,
                     std::source_location where = std::source_location::current()) {
    ZrLog(items, style, where.file_name(), "startXPC()", static_cast<int>(where.line()));
}

}  // namespace

namespace zr::detail {

// Looks at the front element alone: a list of a file URL followed by a command URL gives null, not
// the second one. A null front element also gives null.
NSURLPtr firstDispatchableURL(const std::vector<NSURLPtr>& urls) {
    if (urls.empty() || !urls.front() || urls.front()->isFileURL()) return nullptr;
    return urls.front();
}

}  // namespace zr::detail

const std::shared_ptr<AppManager>& AppManager::shared() {
    static const std::shared_ptr<AppManager> manager = [] {
        auto status = StatusManager::create();
        auto hardware = HardwareManager::create();
        return std::make_shared<AppManager>(std::move(status), std::move(hardware));
    }();
    return manager;
}

AppManager::AppManager(std::shared_ptr<StatusManager> status, std::shared_ptr<HardwareManager> hardware)
    : status_(std::move(status)), hardware_(std::move(hardware)) {}

void AppManager::start(std::optional<std::vector<NSURLPtr>> urls) {
    // `urls` is this call's own copy: the delegate drops its list when a URL
    // arrives during the wait.
    startXPC();
    hardware_->start();
    status_->setupStatusItem();
    std::weak_ptr<AppManager> weak = weak_from_this();
    // The block must end before handle() is called below, since handle() runs synchronously on the
    // same serial queue and would deadlock inside it.
    ZrURLScheme::lock()->sync([&] {
        ZrURLScheme::registerScheme(kMenuScheme, [weak](ZrHost host, std::optional<ZrPath> path,
                                                        const std::optional<std::vector<NSURLQueryItem>>& items) {
            if (auto manager = weak.lock()) manager->handleURLScheme(host, path, items);
        });
    });
    // Comes last because handle() drops a URL whose scheme has no handler yet.
    if (urls)
        if (auto url = zr::detail::firstDispatchableURL(*urls)) ZrURLScheme::handle(url);
}

bool AppManager::startXPC() {
    auto connection = NSXPCConnection::initWithMachServiceName(kAgentServiceName, NSXPCConnectionPrivileged);
    connection->setRemoteObjectInterface(XPCProtocolInterface());
    connection->resume();

    // The closures hold the manager weakly, so a late error or reply does not prolong its life.
    // This needs a manager owned by a shared_ptr; otherwise lock() gives null and the closures
    // change nothing.
    std::weak_ptr<AppManager> weak = weak_from_this();
    auto remote = connection->remoteObjectProxyWithErrorHandler([weak](NSErrorPtr error) {
        logFromStartXPC({std::string("xpc error: ") + (error ? error->description() : std::string())},
                        ZrLogStyle::default_());
        DispatchQueue::main()->async([weak] {
            if (auto manager = weak.lock()) manager->disconnectXPC();
        });
    });
    if (remote && remote->conformsToProtocol(XPCProtocolDescriptionOf()))
        proxy_ = std::make_shared<XPCProtocolProxy>(remote);
    else
        proxy_ = nullptr;

    if (proxy_)
        proxy_->startWithReply([weak](const std::optional<std::string>& version, const std::optional<std::string>& build) {
            // The line is written here, before the main thread can see the
            // connection as made, so that it always comes first.
            if (version && build)
                logFromStartXPC({"xpc 连接成功, version: " + *version + ", build number: " + *build},
                                ZrLogStyle::success());
            else
                logFromStartXPC({std::string("xpc 连接成功, 获取版本号异常")}, ZrLogStyle::warning());
            DispatchQueue::main()->async([weak] {
                if (auto manager = weak.lock()) manager->isXpcConnected_ = true;
            });
        });
    // Storing the connection after the request is early enough: a disconnectXPC() queued by the
    // error handler needs the main run loop, which is served again only in the loop below.
    xpc_ = connection;

    const NSDate deadline = NSDate::dateWithTimeIntervalSinceNow(kHelperWaitSeconds);
    auto loop = NSRunLoop::currentRunLoop();
    // The flag is set by a block on the main queue, so the run loop has to be served here; a plain
    // sleep would keep that block from running. With slices of 0.02 seconds the flag is looked at
    // about 500 times in 10 seconds, or more often when a slice returns early.
    while (NSDate::now() < deadline) {
        if (isXpcConnected_) break;
        loop->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::dateWithTimeIntervalSinceNow(kHelperWaitSliceSeconds));
    }
    return isXpcConnected_;
}

void AppManager::disconnectXPC() {
    if (xpc_) {
        xpc_->invalidate();
        xpc_->setInvalidationHandler(nullptr);
    }
    xpc_ = nullptr;
    proxy_ = nullptr;
    isXpcConnected_ = false;
}

void AppManager::handleURLScheme(ZrHost host, std::optional<ZrPath> path,
                                 const std::optional<std::vector<NSURLQueryItem>>& queryItems) {
    // An action ZrPath does not know arrives as an empty optional, which equals no enumerator: it
    // fails this test and is turned away by the next one.
    if (host == ZrHost::app && path == ZrPath::quit) {
        NSApp()->terminate();
        return;
    }
    if (host != ZrHost::config || path != ZrPath::sync || !queryItems) return;
    // A value of 300 exceeds 8 bits and gives none here, while 200 passes here and is left to
    // languageTypeFromRawValue() to judge.
    auto raw = ZrURLScheme::uint8Value("languageType", *queryItems);
    if (!raw) return;
    auto type = zr::languageTypeFromRawValue(*raw);
    if (!type || *type == ZrLanguage::currentLanguageType()) return;
    ZrLanguage::setLanguageType(*type, false);
    Async::after(1.0, [] { RestartApp(); });
}
