/*
 * Runs a web page inside a controller, from creating the views on demand to taking the web view's
 * registrations down. viewDidLoad assembles the views, which makes this object the web view's
 * delegate and progress observer, and a delayed loadURL sends the request. After that the web view
 * calls back: navigation and progress callbacks drive the progress bar, policy callbacks consult
 * willOpenUrlHandler_, and script messages are looked up by name in callHandlerMaps_. That map and
 * the names registered with the content controller have to change together, or messages are lost
 * or a name is registered twice.
 */
#include "Base/BaseWebViewController.h"

#include <strings.h>

#include "AppKit/NSAlert.h"
#include "AppKit/NSWorkspace.h"
#include "Async/Async.h"
#include "Foundation/NSProcessInfo.h"
#include "Foundation/NSURLRequest.h"
#include "NSString/StringLocal.h"
#include "NSView/FrameGeometry.h"
#include "NSView/ViewHierarchy.h"
#include "ZrFlipView/ZrFlipView.h"
#include "ZrHud/ZrHud.h"
#include "ZrKit/LogValueFormatter.h"
#include "ZrKit/ZrLog.h"

namespace {

constexpr const char* kFile = "Classes/Base/BaseWebViewController";
constexpr const char* kDecideAction = "webView(_:decidePolicyFor:decisionHandler:)";
constexpr const char* kCreateWebView = "webView(_:createWebViewWith:for:windowFeatures:)";

// Appends to document.body, so it can only run once the body exists; webView() injects it at
// document end for that reason.
const char* const kStyleScript =
    "var style = document.createElement('style');\n"
    "style.type = 'text/css';\n"
    "style.appendChild(document.createTextNode('body{-webkit-user-select:none;-webkit-user-drag:none;}'));\n"
    "document.body.appendChild(style);";

// The line number is a literal chosen by the caller, so it does not follow when code in here
// moves.
void log(const std::string& message, const char* function, int line) {
    ZrLog({message}, ZrLogStyle::default_(), kFile, function, line);
}

// URL schemes ignore case, so "TEL:123" has to match "tel:"; a text shorter than the prefix never
// matches.
bool hasPrefixIgnoringCase(const std::string& text, const char* prefix) {
    std::size_t n = std::char_traits<char>::length(prefix);
    return text.size() >= n && strncasecmp(text.c_str(), prefix, n) == 0;
}

// Hands script messages on to the controller while it lives: the content
// controller retains its handlers, and it would otherwise keep the
// controller (and with it the web view) alive for good.
class WeakScriptMessageHandler : public WKScriptMessageHandler {
public:
    explicit WeakScriptMessageHandler(std::weak_ptr<WKScriptMessageHandler> target) : target_(std::move(target)) {}
    void userContentControllerDidReceive(const std::shared_ptr<WKUserContentController>& controller,
                                         const std::shared_ptr<WKScriptMessage>& message) override {
        // The lock keeps the controller alive for the length of the call; once it is gone,
        // messages are dropped.
        if (auto target = target_.lock()) target->userContentControllerDidReceive(controller, message);
    }

private:
    std::weak_ptr<WKScriptMessageHandler> target_;
};

}  // namespace

BaseWebViewController::~BaseWebViewController() {
    // Only a web view that was made has an observation and names to undo.
    if (webView_) {
        // The observation was made with a raw pointer to this object, and others may still hold
        // the web view, so it has to end here. The member is used instead of webView(), which
        // needs shared_from_this and cannot have it during destruction.
        webView_->removeObserver(this, "estimatedProgress");
        auto content = webView_->configuration()->userContentController();
        for (const auto& [name, handler] : callHandlerMaps_) content->removeScriptMessageHandlerForName(name);
    }
    callHandlerMaps_.clear();
}

// Compares names only: going from {a, b} to {b, c} removes a, registers c and leaves b alone. The
// new closure for b still takes effect, because messages are looked up in the stored map when they
// arrive.
void BaseWebViewController::setCallHandlerMaps(CallHandlerMaps maps) {
    if (webView_) {
        auto content = webView_->configuration()->userContentController();
        for (const auto& [name, handler] : callHandlerMaps_)
            if (!maps.count(name)) content->removeScriptMessageHandlerForName(name);
        for (const auto& [name, handler] : maps)
            if (!callHandlerMaps_.count(name)) registerName(name);
    }
    // Stored last, since both loops above compare against the old map.
    callHandlerMaps_ = std::move(maps);
}

// Needs webView_ to be set already, as it is used unchecked, and the name not to be registered
// yet. The strong pointer made here ends with the call; only the weak one inside the wrapper
// stays.
void BaseWebViewController::registerName(const std::string& name) {
    auto self = std::dynamic_pointer_cast<WKScriptMessageHandler>(shared_from_this());
    webView_->configuration()->userContentController()->addScriptMessageHandler(
        std::make_shared<WeakScriptMessageHandler>(self), name);
}

const std::shared_ptr<NSVisualEffectView>& BaseWebViewController::effectView() {
    if (!effectView_) {
        effectView_ = std::make_shared<NSVisualEffectView>();
        effectView_->setMaterial(static_cast<NSVisualEffectMaterial>(21));
        effectView_->setBlendingMode(NSVisualEffectBlendingMode::behindWindow);
    }
    return effectView_;
}

const std::shared_ptr<NSProgressIndicator>& BaseWebViewController::progressIndicator() {
    if (!progressIndicator_) {
        progressIndicator_ = std::make_shared<NSProgressIndicator>();
        // A determinate bar from 0 to 1 takes estimatedProgress unscaled: 0.4 fills two fifths of
        // it. It stays hidden until a navigation starts.
        progressIndicator_->setIndeterminate(false);
        progressIndicator_->setStyle(NSProgressIndicatorStyle::bar);
        progressIndicator_->setMinValue(0);
        progressIndicator_->setMaxValue(1);
        progressIndicator_->setHidden(true);
    }
    return progressIndicator_;
}

const std::shared_ptr<WebTitleView>& BaseWebViewController::titleView() {
    if (!titleView_) {
        titleView_ = WebTitleView::create();
        // No title yet: the bar stays away until one is set.
        titleView_->setHidden(!hasTitle_);
    }
    return titleView_;
}

const std::shared_ptr<WKWebView>& BaseWebViewController::webView() {
    if (!webView_) {
        // The configuration is completed before the web view is made from it, so the first page
        // already gets these settings and the script.
        auto preferences = WKPreferences::create();
        preferences->setJavaScriptCanOpenWindowsAutomatically(true);
        auto configuration = WKWebViewConfiguration::create();
        configuration->setPreferences(preferences);
        // The last argument limits the script to the main frame; embedded frames keep their own
        // selection behaviour.
        configuration->userContentController()->addUserScript(
            std::make_shared<WKUserScript>(kStyleScript, WKUserScriptInjectionTime::atDocumentEnd, true));
        webView_ = WKWebView::create(CGRectZero, configuration);
        // shared_from_this works only while a shared_ptr owns the controller, so the web view
        // cannot be requested from a constructor.
        auto self = std::static_pointer_cast<BaseWebViewController>(shared_from_this());
        webView_->setNavigationDelegate(std::static_pointer_cast<WKNavigationDelegate>(self));
        webView_->setUIDelegate(std::static_pointer_cast<WKUIDelegate>(self));
        webView_->addObserver(this, "estimatedProgress",
                              NSKeyValueObservingOptions::new_ | NSKeyValueObservingOptions::old, nullptr);
        // Picks up the names set before the web view existed. registerName goes through webView_,
        // so this has to follow the assignment above.
        for (const auto& [name, handler] : callHandlerMaps_) registerName(name);
    }
    return webView_;
}

void BaseWebViewController::setTitle(std::string title) {
    hasTitle_ = true;
    BaseViewController::setTitle(title);
    titleView()->setTitle(title);
    titleView()->titleLabel()->setStringValue(title);
    titleView()->setNeedsLayout(true);
    titleView()->setHidden(false);
    // Whether the title bar is hidden decides the web view's frame in viewDidLayout, so the whole
    // view is laid out again and not just the bar.
    view()->setNeedsLayout(true);
}

// The base class holds a plain string, so it gets an empty one; hasTitle_ is what lets title()
// tell no title from an empty title.
void BaseWebViewController::setTitle(std::nullopt_t) {
    hasTitle_ = false;
    BaseViewController::setTitle("");
    titleView()->setTitle("");
    titleView()->titleLabel()->setStringValue("");
    titleView()->setNeedsLayout(true);
    titleView()->setHidden(true);
    view()->setNeedsLayout(true);
}

// A flipped view counts y from the top, which viewDidLayout relies on to put the web view below
// the title bar and the progress bar at the bottom edge.
void BaseWebViewController::loadView() { setView(ZrFlipView::create({{0, 0}, {800, 600}})); }

void BaseWebViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    // Listed from back to front: the background comes first, and the progress bar last because it
    // overlaps the web view. Naming webView() here is also what creates it.
    zr::addSubviews(*view(), {effectView(), titleView(), webView(), progressIndicator()});
    auto self = std::static_pointer_cast<BaseWebViewController>(shared_from_this());
    // The closure holds the controller strongly, so one dismissed within the delay still lives
    // until loadURL has run.
    Async::after(0.1, [self] { self->loadURL(); });
}

void BaseWebViewController::viewDidLayout() {
    BaseViewController::viewDidLayout();
    const auto& v = *view();
    CGRect bounds = v.bounds();
    effectView()->setFrame(bounds);
    if (titleView()->isHidden()) {
        webView()->setFrame(bounds);
    } else {
        // In an 800 by 600 view the bar takes 45, leaving the web view 555 high and starting at y
        // 45. The bar is sized first because both following lines read its geometry.
        zr::sizeIs(*titleView(), bounds.size.width, 45);
        zr::sizeIs(*webView(), bounds.size.width, bounds.size.height - zr::height(*titleView()));
        zr::y(*webView(), zr::maxY(*titleView()));
    }
    zr::sizeIs(*progressIndicator(), bounds.size.width, 2);
    // At a height of 600 this puts the 2-high bar at y 598, over the web view's last rows.
    zr::y(*progressIndicator(), bounds.size.height - zr::height(*progressIndicator()));
}

void BaseWebViewController::loadURL() {
    auto url = NSURL::URLWithString(url_);
    // An address that gives no URL ends here without a request, so didFinishLoadHandler_ is not
    // called.
    if (!url) return;
    auto request =
        NSMutableURLRequest::requestWithURL(url, NSURLRequestCachePolicy::reloadIgnoringLocalCacheData, 60);
    // The cache policy above skips the local cache; this header also asks caches along the way to
    // revalidate.
    request->setValueForHTTPHeaderField("no-cache", "Cache-Control");
    webView()->loadRequest(request);
}

void BaseWebViewController::hideProgress() { progressIndicator()->setHidden(true); }

void BaseWebViewController::webViewDidStartProvisionalNavigation(const std::shared_ptr<WKWebView>&,
                                                                 const std::shared_ptr<WKNavigation>&) {
    progressIndicator()->setHidden(false);
}

// Called for each navigation that finishes, so links followed in the page call
// didFinishLoadHandler_ again, not just the first load.
void BaseWebViewController::webViewDidFinishNavigation(const std::shared_ptr<WKWebView>& webView,
                                                       const std::shared_ptr<WKNavigation>&) {
    webView->evaluateJavaScript("document.documentElement.style.webkitTouchCallout='none';");
    webView->evaluateJavaScript("document.documentElement.style.webkitUserSelect='none';");
    hideProgress();
    if (didFinishLoadHandler_) didFinishLoadHandler_(true);
}

// Covers navigations that fail before the page's content starts to arrive, such as an unreachable
// host. The closure learns only that it failed; the error itself is not passed on.
void BaseWebViewController::webViewDidFailProvisionalNavigation(const std::shared_ptr<WKWebView>&,
                                                                const std::shared_ptr<WKNavigation>&,
                                                                const std::shared_ptr<NSError>&) {
    hideProgress();
    if (didFinishLoadHandler_) didFinishLoadHandler_(false);
    ZrHud::showError("", view()->window(), 1.0);
}

void BaseWebViewController::webViewWebContentProcessDidTerminate(const std::shared_ptr<WKWebView>&) {
    log("WebView 进程已终止", "webViewWebContentProcessDidTerminate(_:)", 224);
}

// WebKit holds the navigation until it is answered, so each path calls decisionHandler exactly
// once and then returns. The order counts: the closure is asked before the scheme check, so it can
// also veto tel: and mailto: links.
void BaseWebViewController::webViewDecidePolicyForNavigationAction(const std::shared_ptr<WKWebView>&,
                                                                   const std::shared_ptr<WKNavigationAction>& action,
                                                                   ActionDecision decisionHandler) {
    log("WebView decidePolicyFor navigationAction: decisionHandler:", kDecideAction, 229);
    auto url = action->request() ? action->request()->URL() : nullptr;
    if (!url) {
        decisionHandler(WKNavigationActionPolicy::allow);
        return;
    }
    const std::string& text = url->absoluteString();
    log("将要打开网页: " + text, kDecideAction, 235);
    if (willOpenUrlHandler_ && !willOpenUrlHandler_(url)) {
        log("拦截跳转的网页: " + text, kDecideAction, 239);
        decisionHandler(WKNavigationActionPolicy::cancel);
        return;
    }
    // These links belong to other applications: the system opens them and the web view stays on
    // its page.
    if (hasPrefixIgnoringCase(text, "tel:") || hasPrefixIgnoringCase(text, "mailto:")) {
        NSWorkspace::sharedWorkspace()->openURL(url);
        decisionHandler(WKNavigationActionPolicy::cancel);
        return;
    }
    // The download policy exists from macOS 11.3 on; on older systems the action is not even
    // asked, and the navigation is simply allowed.
    bool downloads = NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({11, 3, 0});
    decisionHandler(downloads && action->shouldPerformDownload() ? WKNavigationActionPolicy::download
                                                                 : WKNavigationActionPolicy::allow);
}

void BaseWebViewController::webViewDecidePolicyForNavigationResponse(
    const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKNavigationResponse>& response,
    ResponseDecision decisionHandler) {
    // Responses are logged but not filtered; vetoing happens earlier, in the action callback.
    if (response->URL())
        log("当前打开的地址: " + response->URL()->absoluteString(), kDecideAction, 264);
    decisionHandler(WKNavigationResponsePolicy::allow);
}

// Answers only server-trust challenges whose certificate evaluation succeeds, using a credential
// made from that trust. A failed evaluation, or another method such as HTTP Basic, is left to the
// default handling.
void BaseWebViewController::webViewDidReceiveAuthenticationChallenge(
    const std::shared_ptr<WKWebView>&, const std::shared_ptr<NSURLAuthenticationChallenge>& challenge,
    ChallengeAnswer completionHandler) {
    const auto& space = challenge->protectionSpace();
    if (space && space->authenticationMethod() == NSURLAuthenticationMethodServerTrust && space->serverTrust()) {
        if (SecTrustEvaluateWithError(space->serverTrust(), nullptr)) {
            completionHandler(NSURLSessionAuthChallengeDisposition::useCredential,
                              NSURLCredential::credentialForTrust(space->serverTrust()));
            return;
        }
    }
    completionHandler(NSURLSessionAuthChallengeDisposition::performDefaultHandling, nullptr);
}

// Each path returns null, which tells WebKit that no window was made for window.open or a
// target="_blank" link. The closure still gets the address, but its answer only changes what is
// logged.
std::shared_ptr<WKWebView> BaseWebViewController::webViewCreateWebViewWithConfiguration(
    const std::shared_ptr<WKWebView>&, const std::shared_ptr<WKWebViewConfiguration>&,
    const std::shared_ptr<WKNavigationAction>& action, const std::shared_ptr<WKWindowFeatures>&) {
    log("WebView createWebViewWith configuration: for navigationAction: windowFeatures:", kCreateWebView, 312);
    auto url = action->request() ? action->request()->URL() : nullptr;
    if (!url) return nullptr;
    if (willOpenUrlHandler_ && !willOpenUrlHandler_(url)) {
        log("拦截打开新的网页: " + url->absoluteString(), kCreateWebView, 316);
        return nullptr;
    }
    log("WebView 需要打开一个新的窗口，显示网页: " + url->description(), kCreateWebView, 319);
    return nullptr;
}

void BaseWebViewController::webViewRunJavaScriptAlertPanelWithMessage(const std::shared_ptr<WKWebView>&,
                                                                      const std::string& message,
                                                                      std::function<void()> completionHandler) {
    log("WebView runJavaScriptAlertPanelWithMessage: " + message,
        "webView(_:runJavaScriptAlertPanelWithMessage:initiatedByFrame:completionHandler:)", 288);
    ZrHud::showText(message, view()->window(), 1.0);
    // Answered at once, so the page's script continues while the text may still be showing.
    completionHandler();
}

void BaseWebViewController::webViewRunJavaScriptConfirmPanelWithMessage(const std::shared_ptr<WKWebView>&,
                                                                        const std::string& message,
                                                                        std::function<void(bool)> completionHandler) {
    log("WebView runJavaScriptConfirmPanelWithMessage: " + message,
        "webView(_:runJavaScriptConfirmPanelWithMessage:initiatedByFrame:completionHandler:)", 295);
    auto alert = NSAlert::create();
    alert->setMessageText(message);
    // The order of the buttons carries the meaning: the first one added returns
    // NSAlertFirstButtonReturn, which becomes true for the page. Swapping the two would invert the
    // answer.
    alert->addButtonWithTitle(zr::local("Sure"));
    alert->addButtonWithTitle(zr::local("Cancel"));
    // runModal blocks until a button is pressed, so the script waits for the user's choice.
    completionHandler(alert->runModal() == NSAlertFirstButtonReturn);
}

void BaseWebViewController::webViewRunJavaScriptTextInputPanelWithPrompt(
    const std::shared_ptr<WKWebView>&, const std::string& prompt, const std::optional<std::string>&,
    std::function<void(std::optional<std::string>)> completionHandler) {
    log("WebView runJavaScriptTextInputPanelWithPrompt: " + prompt,
        "webView(_:runJavaScriptTextInputPanelWithPrompt:defaultText:initiatedByFrame:completionHandler:)", 306);
    // No panel is shown and the default text is ignored; the script gets a string back rather than
    // the null of a cancelled prompt.
    completionHandler(std::string());
}

void BaseWebViewController::userContentControllerDidReceive(const std::shared_ptr<WKUserContentController>&,
                                                            const std::shared_ptr<WKScriptMessage>& message) {
    log("JS 调用原生方法: " + message->name() + ", body: " + ZrPrettyPrinted(message->body()),
        "userContentController(_:didReceive:)", 331);
    auto it = callHandlerMaps_.find(message->name());
    if (it == callHandlerMaps_.end()) return;
    auto handler = it->second;  // the closure may replace the map
    handler(message->body());
}

void BaseWebViewController::observeValueForKeyPath(const std::optional<std::string>& keyPath, NSObject* object,
                                                   const std::optional<NSKeyValueChangeDictionary>& change,
                                                   void* context) {
    // Both the key path and the object have to match; other observations go on to the base
    // implementation.
    if (keyPath == "estimatedProgress" && webView_ && object == webView_.get()) {
        double progress = webView_->estimatedProgress();
        progressIndicator()->setDoubleValue(progress);
        // Progress can reach 1.0 before or after the finish callback; hiding twice does no harm,
        // and the next navigation start shows the bar again.
        if (progress >= 1.0) hideProgress();
        return;
    }
    NSKeyValueObserving::observeValueForKeyPath(keyPath, object, change, context);
}
