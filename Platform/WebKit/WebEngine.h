#pragma once
// The WebKitGTK side of one web view (private to the web view): the WebKit
// widget in a GTK plug, its signals turned into the web view's events, and
// the content manager shared by the web views of one user content
// controller. Main thread only.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Foundation/Any.h"
#include "Foundation/NSError.h"
#include "Foundation/NSURLRequest.h"
#include "Security/NSURLAuthenticationChallenge.h"
#include "WebKit/WKNavigationAction.h"

class WKUserContentController;
class WKUserScript;
class WKWebView;
class WKWebViewConfiguration;
typedef struct _WebKitUserContentManager WebKitUserContentManager;

// What the engine reports to its web view; defined beside the web view.
struct WebEngineEvents {
    static void decideAction(WKWebView& view, std::shared_ptr<WKNavigationAction> action,
                             std::function<void(WKNavigationActionPolicy)> decide);
    static void decideResponse(WKWebView& view, std::shared_ptr<WKNavigationResponse> response,
                               std::function<void(WKNavigationResponsePolicy)> decide);
    static void started(WKWebView& view);
    static void committed(WKWebView& view);
    static void finished(WKWebView& view);
    static void failed(WKWebView& view, const std::shared_ptr<NSError>& error, bool provisional);
    static void terminated(WKWebView& view);
    // The server's certificate was refused; `accept` is told whether the
    // delegate trusts it after all.
    static void challenge(WKWebView& view, std::shared_ptr<NSURLAuthenticationChallenge> challenge,
                          std::function<void(bool accept)> accept);
    static void becameDownload(WKWebView& view, std::shared_ptr<WKNavigationAction> action);
    static void progress(WKWebView& view, double value);
    static void title(WKWebView& view, std::optional<std::string> value);
    static void url(WKWebView& view, std::optional<std::string> value);
    static void loading(WKWebView& view, bool value);
    // A page wants a new window; true when the UI delegate gave a web view.
    static bool createWindow(WKWebView& view, std::shared_ptr<WKNavigationAction> action);
    static void alert(WKWebView& view, const std::string& message, std::function<void()> done);
    static void confirm(WKWebView& view, const std::string& message, std::function<void(bool)> done);
    static void prompt(WKWebView& view, const std::string& message, const std::optional<std::string>& defaultText,
                       std::function<void(std::optional<std::string>)> done);
};

// GTK on the application's display, once per process. False when the
// application is not connected to a display or GTK cannot open it.
bool webEngineAvailable();

// The content manager of one user content controller.
class WebEngineContent {
public:
    explicit WebEngineContent(WKUserContentController& owner);
    ~WebEngineContent();
    WebEngineContent(const WebEngineContent&) = delete;
    WebEngineContent& operator=(const WebEngineContent&) = delete;

    WebKitUserContentManager* manager() const { return manager_; }
    void addScript(const WKUserScript& script);
    void removeAllScripts();
    void registerName(const std::string& name);
    void unregisterName(const std::string& name);
    // The web view that messages are credited to (the latest made with it).
    void setLatestWebView(std::weak_ptr<WKWebView> view) { latest_ = std::move(view); }
    // A page posted `body` to `name`.
    void deliverMessage(const std::string& name, Any body);

private:
    WKUserContentController& owner_;
    WebKitUserContentManager* manager_;
    std::weak_ptr<WKWebView> latest_;
    std::map<std::string, unsigned long> bindings_;
};

class WebEngine {
public:
    // Null when there is no engine to be had (see webEngineAvailable).
    static std::unique_ptr<WebEngine> make(WKWebView& owner, WKWebViewConfiguration& configuration);
    ~WebEngine();
    WebEngine(const WebEngine&) = delete;
    WebEngine& operator=(const WebEngine&) = delete;

    void load(const NSURLRequest& request);
    void stop();
    void evaluate(const std::string& script,
                  std::function<void(const Any&, const std::shared_ptr<NSError>&)> completion);
    std::optional<std::string> currentURL() const;

    // Shows the page in the X11 window `parent` at the pixel rectangle;
    // parent 0 (or an empty rectangle) takes the page's window away.
    void place(unsigned long parent, int x, int y, int width, int height);

    struct State;

private:
    explicit WebEngine(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};
