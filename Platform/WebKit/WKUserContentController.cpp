/*
 * Keeps scripts and handlers in its own containers and repeats each change to the engine side once
 * there is one. Until then changes are only stored, and engineContent() replays them when it makes
 * the engine side. Posted messages come back through deliver(), which finds the handler by name.
 */
#include "WebKit/WKUserContentController.h"

#include "WebKit/WebEngine.h"

std::shared_ptr<WKUserContentController> WKUserContentController::create() {
    return std::make_shared<WKUserContentController>();
}

WKUserContentController::WKUserContentController() = default;
// Defined here, where WebEngineContent is a complete type; the header only declares it, and the
// unique_ptr could not destroy it there.
WKUserContentController::~WKUserContentController() = default;

void WKUserContentController::addUserScript(const std::shared_ptr<WKUserScript>& script) {
    if (!script) return;
    scripts_.push_back(script);
    if (engine_) engine_->addScript(*script);
}

void WKUserContentController::removeAllUserScripts() {
    scripts_.clear();
    if (engine_) engine_->removeAllScripts();
}

bool WKUserContentController::addScriptMessageHandler(const std::shared_ptr<WKScriptMessageHandler>& handler,
                                                      const std::string& name) {
    if (!handler || handlers_.count(name)) return false;
    handlers_.emplace(name, handler);
    if (engine_) engine_->registerName(name);
    return true;
}

void WKUserContentController::removeScriptMessageHandlerForName(const std::string& name) {
    if (!handlers_.erase(name)) return;
    if (engine_) engine_->unregisterName(name);
}

void WKUserContentController::removeAllScriptMessageHandlers() {
    // Works on a copy of the names, since each removal erases from handlers_ and would invalidate
    // an iterator walking that map.
    auto names = scriptMessageHandlerNames();
    for (const auto& name : names) removeScriptMessageHandlerForName(name);
}

std::vector<std::string> WKUserContentController::scriptMessageHandlerNames() const {
    std::vector<std::string> names;
    for (const auto& [name, handler] : handlers_) names.push_back(name);
    return names;
}

void WKUserContentController::deliver(const std::shared_ptr<WKScriptMessage>& message) {
    auto it = handlers_.find(message->name());
    if (it == handlers_.end()) return;
    // The handler stays alive through its own call even when it removes
    // its name from there.
    auto handler = it->second;
    // The cast needs the controller to be owned by a shared_ptr, as one from create() is.
    handler->userContentControllerDidReceive(
        std::static_pointer_cast<WKUserContentController>(shared_from_this()), message);
}

WebEngineContent& WKUserContentController::engineContent() {
    if (!engine_) {
        engine_ = std::make_unique<WebEngineContent>(*this);
        for (const auto& script : scripts_) engine_->addScript(*script);
        for (const auto& [name, handler] : handlers_) engine_->registerName(name);
    }
    return *engine_;
}
