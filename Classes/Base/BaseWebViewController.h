#pragma once
// A controller that shows one web page: the web view on a translucent
// background, a title bar that shows only once a title is set, a thin
// progress bar at the bottom, a navigation policy that a closure can veto,
// script messages of the page handed by name to native closures, and the
// page's script panels answered natively. The page loads 0.1 seconds after
// the view has loaded, so the address and closures are set before that.
//
// The web view, its observation and its script-message names exist only
// once something asked for the web view; going away undoes only what was
// made. Script messages reach the controller through a handler that holds it
// weakly, so the web view's content controller does not keep it alive.
//
// Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "AppKit/NSProgressIndicator.h"
#include "AppKit/NSVisualEffectView.h"
#include "Base/BaseViewController.h"
#include "Base/WebTitleView.h"
#include "Foundation/Any.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSURL.h"
#include "WebKit/WKNavigationDelegate.h"
#include "WebKit/WKScriptMessage.h"
#include "WebKit/WKWebView.h"

class BaseWebViewController : public BaseViewController,
                              public WKNavigationDelegate,
                              public WKUIDelegate,
                              public WKScriptMessageHandler,
                              public NSKeyValueObserving {
public:
    using CallHandler = std::function<void(const Any& body)>;
    using CallHandlerMaps = std::map<std::string, CallHandler>;

    BaseWebViewController() = default;
    ~BaseWebViewController() override;
    std::string className() const override { return "BaseWebViewController"; }

    const std::string& url() const { return url_; }
    void setUrl(std::string url) { url_ = std::move(url); }
    const std::function<void(bool)>& didFinishLoadHandler() const { return didFinishLoadHandler_; }
    void setDidFinishLoadHandler(std::function<void(bool)> h) { didFinishLoadHandler_ = std::move(h); }
    const std::function<bool(const NSURLPtr&)>& willOpenUrlHandler() const { return willOpenUrlHandler_; }
    void setWillOpenUrlHandler(std::function<bool(const NSURLPtr&)> h) { willOpenUrlHandler_ = std::move(h); }
    const CallHandlerMaps& callHandlerMaps() const { return callHandlerMaps_; }
    // Names that leave the map are removed from the web view and new ones
    // registered (once the web view exists; it registers the map when made).
    void setCallHandlerMaps(CallHandlerMaps maps);

    // The views, each made on first request.
    const std::shared_ptr<NSVisualEffectView>& effectView();
    const std::shared_ptr<NSProgressIndicator>& progressIndicator();
    const std::shared_ptr<WebTitleView>& titleView();
    const std::shared_ptr<WKWebView>& webView();

    // The title: none hides the title bar, any text (even empty) shows it.
    std::optional<std::string> title() const { return hasTitle_ ? std::optional(NSViewController::title()) : std::nullopt; }
    void setTitle(std::string title) override;
    void setTitle(std::nullopt_t);

    void loadURL();

    void loadView() override;
    void viewDidLoad() override;
    void viewDidLayout() override;

    // Navigation delegate.
    void webViewDidStartProvisionalNavigation(const std::shared_ptr<WKWebView>& webView,
                                              const std::shared_ptr<WKNavigation>& navigation) override;
    void webViewDidFinishNavigation(const std::shared_ptr<WKWebView>& webView,
                                    const std::shared_ptr<WKNavigation>& navigation) override;
    void webViewDidFailProvisionalNavigation(const std::shared_ptr<WKWebView>& webView,
                                             const std::shared_ptr<WKNavigation>& navigation,
                                             const std::shared_ptr<NSError>& error) override;
    void webViewWebContentProcessDidTerminate(const std::shared_ptr<WKWebView>& webView) override;
    void webViewDecidePolicyForNavigationAction(const std::shared_ptr<WKWebView>& webView,
                                                const std::shared_ptr<WKNavigationAction>& action,
                                                ActionDecision decisionHandler) override;
    void webViewDecidePolicyForNavigationResponse(const std::shared_ptr<WKWebView>& webView,
                                                  const std::shared_ptr<WKNavigationResponse>& response,
                                                  ResponseDecision decisionHandler) override;

    void webViewDidReceiveAuthenticationChallenge(const std::shared_ptr<WKWebView>& webView,
                                                  const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                                                  ChallengeAnswer completionHandler) override;

    // User-interface delegate.
    std::shared_ptr<WKWebView> webViewCreateWebViewWithConfiguration(
        const std::shared_ptr<WKWebView>& webView, const std::shared_ptr<WKWebViewConfiguration>& configuration,
        const std::shared_ptr<WKNavigationAction>& action, const std::shared_ptr<WKWindowFeatures>& features) override;
    void webViewRunJavaScriptAlertPanelWithMessage(const std::shared_ptr<WKWebView>& webView,
                                                   const std::string& message,
                                                   std::function<void()> completionHandler) override;
    void webViewRunJavaScriptConfirmPanelWithMessage(const std::shared_ptr<WKWebView>& webView,
                                                     const std::string& message,
                                                     std::function<void(bool)> completionHandler) override;
    void webViewRunJavaScriptTextInputPanelWithPrompt(
        const std::shared_ptr<WKWebView>& webView, const std::string& prompt,
        const std::optional<std::string>& defaultText,
        std::function<void(std::optional<std::string>)> completionHandler) override;

    // Script messages.
    void userContentControllerDidReceive(const std::shared_ptr<WKUserContentController>& controller,
                                         const std::shared_ptr<WKScriptMessage>& message) override;

    void observeValueForKeyPath(const std::optional<std::string>& keyPath, NSObject* object,
                                const std::optional<NSKeyValueChangeDictionary>& change, void* context) override;

private:
    void registerName(const std::string& name);
    void hideProgress();

    std::string url_;
    std::function<void(bool)> didFinishLoadHandler_;
    std::function<bool(const NSURLPtr&)> willOpenUrlHandler_;
    CallHandlerMaps callHandlerMaps_;
    std::shared_ptr<NSVisualEffectView> effectView_;
    std::shared_ptr<NSProgressIndicator> progressIndicator_;
    std::shared_ptr<WebTitleView> titleView_;
    std::shared_ptr<WKWebView> webView_;
    bool hasTitle_ = false;
};
