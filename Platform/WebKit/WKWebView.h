#pragma once
// A view that shows web pages, on WebKitGTK. The page's own window (a GTK
// plug holding the WebKit widget) is an X11 child of the view's window,
// kept over the view's rectangle as the view moves, sizes, hides and
// changes windows. GTK starts with the first web view made while the
// application is connected to a display; GLib's main context is then served
// by the main run loop. Without a display the view has no engine: loads fail
// at once (reported to the navigation delegate) and scripts answer with an
// error.
//
// Observable key paths: "estimatedProgress" (double), "title" (text or
// null), "URL" (text or null), "loading" (bool). Observers are not
// retained and must remove themselves before they go.
//
// Main thread only, as are all delegate calls and observations.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSView.h"
#include "Foundation/Any.h"
#include "Foundation/NSError.h"
#include "Foundation/NSKeyValueObserving.h"
#include "Foundation/NSURLRequest.h"
#include "WebKit/WKNavigationAction.h"
#include "WebKit/WKNavigationDelegate.h"
#include "WebKit/WKWebViewConfiguration.h"

class WebEngine;
struct WebEngineEvents;

// The error domain of web-view failures and the codes the stand-in reports.
extern const std::string WKErrorDomain;
enum class WKErrorCode : long { unknown = 1, webContentProcessTerminated = 2, javaScriptExceptionOccurred = 4 };

class WKWebView : public NSView {
public:
    static std::shared_ptr<WKWebView> create(CGRect frame, std::shared_ptr<WKWebViewConfiguration> configuration);
    WKWebView(CGRect frame, std::shared_ptr<WKWebViewConfiguration> configuration);
    ~WKWebView() override;
    std::string className() const override { return "WKWebView"; }
    bool isFlipped() const override { return true; }

    const std::shared_ptr<WKWebViewConfiguration>& configuration() const { return configuration_; }
    std::shared_ptr<WKNavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
    void setNavigationDelegate(std::weak_ptr<WKNavigationDelegate> d) { navigationDelegate_ = std::move(d); }
    std::shared_ptr<WKUIDelegate> UIDelegate() const { return uiDelegate_.lock(); }
    void setUIDelegate(std::weak_ptr<WKUIDelegate> d) { uiDelegate_ = std::move(d); }

    // Starts loading; the request's header fields go with it, its timeout
    // ends a load that has no response by then, and a policy that ignores
    // local caches asks every cache on the way to revalidate.
    std::shared_ptr<WKNavigation> loadRequest(const NSURLRequestPtr& request);
    void stopLoading();
    // Runs the script in the page; the completion (when given) gets the
    // result as the platform's values, or an error.
    using JavaScriptCompletion = std::function<void(const Any& result, const std::shared_ptr<NSError>& error)>;
    void evaluateJavaScript(const std::string& script, JavaScriptCompletion completion = {});

    double estimatedProgress() const { return progress_; }
    const std::optional<std::string>& title() const { return title_; }
    NSURLPtr URL() const;
    bool isLoading() const { return loading_; }
    // Whether pages are shown (GTK came up on a display).
    bool hasEngine() const { return static_cast<bool>(engine_); }

    void addObserver(NSKeyValueObserving* observer, const std::string& keyPath, NSKeyValueObservingOptions options,
                     void* context);
    void removeObserver(NSKeyValueObserving* observer, const std::string& keyPath);

    void setFrame(CGRect frame) override;
    void setHidden(bool hidden) override;
    void viewDidMoveToWindow() override;
    void viewDidHide() override { place(); }
    void viewDidUnhide() override { place(); }
    void drawRect(CGRect dirtyRect) override;

private:
    friend struct WebEngineEvents;
    struct Observation {
        NSKeyValueObserving* observer;
        std::string keyPath;
        NSKeyValueObservingOptions options;
        void* context;
    };
    void report(const std::string& keyPath, const Any& oldValue, const Any& newValue);
    void setProgress(double value);
    void setTitleValue(std::optional<std::string> value);
    void setURLValue(std::optional<std::string> value);
    void setLoading(bool value);
    // Puts the page's window over this view, or takes it away.
    void place();
    std::shared_ptr<WKWebView> self();

    std::shared_ptr<WKWebViewConfiguration> configuration_;
    std::weak_ptr<WKNavigationDelegate> navigationDelegate_;
    std::weak_ptr<WKUIDelegate> uiDelegate_;
    std::unique_ptr<WebEngine> engine_;
    std::vector<Observation> observations_;
    double progress_ = 0;
    std::optional<std::string> title_;
    std::optional<std::string> url_;
    bool loading_ = false;
};
