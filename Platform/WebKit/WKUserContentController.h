#pragma once
// The scripts and script-message handlers shared by the web views of one
// configuration. As on the platform, the controller retains its handlers
// until their names are removed. The engine side (WebKitGTK's content
// manager) is made with the first web view that has an engine, and takes
// every script and name added before or after. Main thread only.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"
#include "WebKit/WKScriptMessage.h"
#include "WebKit/WKUserScript.h"

class WebEngineContent;

class WKUserContentController : public NSObject {
public:
    static std::shared_ptr<WKUserContentController> create();
    WKUserContentController();
    ~WKUserContentController() override;
    std::string className() const override { return "WKUserContentController"; }

    const std::vector<std::shared_ptr<WKUserScript>>& userScripts() const { return scripts_; }
    void addUserScript(const std::shared_ptr<WKUserScript>& script);
    void removeAllUserScripts();

    // Pages can post to `name` once it is added. A name already taken is
    // refused (false), as the platform does (it raises).
    bool addScriptMessageHandler(const std::shared_ptr<WKScriptMessageHandler>& handler, const std::string& name);
    void removeScriptMessageHandlerForName(const std::string& name);
    void removeAllScriptMessageHandlers();
    std::vector<std::string> scriptMessageHandlerNames() const;

    // Hands a message to the handler of its name; none, nothing happens.
    void deliver(const std::shared_ptr<WKScriptMessage>& message);

    // The engine side, made on first request (GTK must be up).
    WebEngineContent& engineContent();
    bool hasEngineContent() const { return static_cast<bool>(engine_); }

private:
    std::vector<std::shared_ptr<WKUserScript>> scripts_;
    std::map<std::string, std::shared_ptr<WKScriptMessageHandler>> handlers_;
    std::unique_ptr<WebEngineContent> engine_;
};
