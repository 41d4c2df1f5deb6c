#pragma once
// A message a page posted with
// window.webkit.messageHandlers.<name>.postMessage(body), and the handler
// that receives it. The body arrives as the platform's values: numbers
// (integers and floating-point kept apart), booleans, texts, arrays,
// dictionaries and null. Main thread only.

#include <memory>
#include <string>

#include "Foundation/Any.h"
#include "Foundation/NSObject.h"

class WKUserContentController;
class WKWebView;

class WKScriptMessage : public NSObject {
public:
    WKScriptMessage(std::string name, Any body, std::weak_ptr<WKWebView> webView)
        : name_(std::move(name)), body_(std::move(body)), webView_(std::move(webView)) {}
    std::string className() const override { return "WKScriptMessage"; }

    const std::string& name() const { return name_; }
    const Any& body() const { return body_; }
    std::shared_ptr<WKWebView> webView() const { return webView_.lock(); }

private:
    std::string name_;
    Any body_;
    std::weak_ptr<WKWebView> webView_;
};

class WKScriptMessageHandler {
public:
    virtual ~WKScriptMessageHandler() = default;
    virtual void userContentControllerDidReceive(const std::shared_ptr<WKUserContentController>& controller,
                                                 const std::shared_ptr<WKScriptMessage>& message) = 0;
};
