#pragma once
// The calls a web view makes to its navigation delegate and its
// user-interface delegate. Each call has the platform's default when not
// overridden: navigations and responses allowed, no new web view, panels
// answered as dismissed. A decision handler must be called once; one that
// goes away uncalled cancels the navigation. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/NSError.h"
#include "Security/NSURLAuthenticationChallenge.h"
#include "WebKit/WKNavigationAction.h"

class WKWebView;
class WKWebViewConfiguration;

class WKNavigationDelegate {
public:
    virtual ~WKNavigationDelegate() = default;
    using ActionDecision = std::function<void(WKNavigationActionPolicy)>;
    using ResponseDecision = std::function<void(WKNavigationResponsePolicy)>;

    virtual void webViewDecidePolicyForNavigationAction(const std::shared_ptr<WKWebView>& webView,
                                                        const std::shared_ptr<WKNavigationAction>& action,
                                                        ActionDecision decisionHandler) {
        (void)webView, (void)action;
        decisionHandler(WKNavigationActionPolicy::allow);
    }
    virtual void webViewDecidePolicyForNavigationResponse(const std::shared_ptr<WKWebView>& webView,
                                                          const std::shared_ptr<WKNavigationResponse>& response,
                                                          ResponseDecision decisionHandler) {
        (void)webView, (void)response;
        decisionHandler(WKNavigationResponsePolicy::allow);
    }
    virtual void webViewDidStartProvisionalNavigation(const std::shared_ptr<WKWebView>&,
                                                      const std::shared_ptr<WKNavigation>&) {}
    virtual void webViewDidCommitNavigation(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&) {}
    virtual void webViewDidFinishNavigation(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&) {}
    virtual void webViewDidFailProvisionalNavigation(const std::shared_ptr<WKWebView>&,
                                                     const std::shared_ptr<WKNavigation>&,
                                                     const std::shared_ptr<NSError>&) {}
    virtual void webViewDidFailNavigation(const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigation>&,
                                          const std::shared_ptr<NSError>&) {}
    virtual void webViewWebContentProcessDidTerminate(const std::shared_ptr<WKWebView>&) {}
    // The server presented a certificate chain that the engine's own check
    // refused (a chain it accepts never asks). Using a credential for the
    // presented trust accepts the certificate for its host and loads the
    // page again; any other answer lets the load fail.
    using ChallengeAnswer =
        std::function<void(NSURLSessionAuthChallengeDisposition, const std::shared_ptr<NSURLCredential>&)>;
    virtual void webViewDidReceiveAuthenticationChallenge(const std::shared_ptr<WKWebView>& webView,
                                                          const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
                                                          ChallengeAnswer completionHandler) {
        (void)webView, (void)challenge;
        completionHandler(NSURLSessionAuthChallengeDisposition::performDefaultHandling, nullptr);
    }
    // A navigation decided as a download became one. No download delegate
    // takes it over here, so, as on the platform without one, it is then
    // cancelled.
    virtual void webViewNavigationActionDidBecomeDownload(const std::shared_ptr<WKWebView>&,
                                                          const std::shared_ptr<WKNavigationAction>&) {}
};

class WKUIDelegate {
public:
    virtual ~WKUIDelegate() = default;

    // A page asks for a new window; a web view returned must be made with
    // `configuration`. None: the page gets no window.
    virtual std::shared_ptr<WKWebView> webViewCreateWebViewWithConfiguration(
        const std::shared_ptr<WKWebView>& webView, const std::shared_ptr<WKWebViewConfiguration>& configuration,
        const std::shared_ptr<WKNavigationAction>& action, const std::shared_ptr<WKWindowFeatures>& features) {
        (void)webView, (void)configuration, (void)action, (void)features;
        return nullptr;
    }
    virtual void webViewRunJavaScriptAlertPanelWithMessage(const std::shared_ptr<WKWebView>& webView,
                                                           const std::string& message,
                                                           std::function<void()> completionHandler) {
        (void)webView, (void)message;
        completionHandler();
    }
    virtual void webViewRunJavaScriptConfirmPanelWithMessage(const std::shared_ptr<WKWebView>& webView,
                                                             const std::string& message,
                                                             std::function<void(bool)> completionHandler) {
        (void)webView, (void)message;
        completionHandler(false);
    }
    virtual void webViewRunJavaScriptTextInputPanelWithPrompt(
        const std::shared_ptr<WKWebView>& webView, const std::string& prompt,
        const std::optional<std::string>& defaultText,
        std::function<void(std::optional<std::string>)> completionHandler) {
        (void)webView, (void)prompt, (void)defaultText;
        completionHandler(std::nullopt);
    }
};
