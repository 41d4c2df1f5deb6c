/*
 * Connects a view in the window tree with a web engine that may be absent. Calls from the program
 * go down to the engine, or fail later on the main queue when there is none. What the engine
 * reports comes up through WebEngineEvents, which asks the delegates for decisions and passes
 * state changes to the setters, and these notify key-value observers. Moves, hiding and display
 * passes all lead to place(), which tells the engine where the page belongs on screen. The view
 * must be owned by a shared_ptr before the engine is made, so create() is the way to get a working
 * one.
 */
#include "WebKit/WKWebView.h"

#include <cmath>

#include "AppKit/NSWindow.h"
#include "AppKit/NSWindowPeer.h"
#include "AppKit/X11/X11Display.h"
#include "Dispatch/DispatchQueue.h"
#include "WebKit/WebEngine.h"

const std::string WKErrorDomain = "WKErrorDomain";

namespace {

// A decision that is given once: later calls are ignored, and one that
// goes away without being called decides `fallback`.
template <class Policy>
std::function<void(Policy)> once(std::function<void(Policy)> decide, Policy fallback) {
    // The state sits behind a shared_ptr because a std::function may be copied: all copies share
    // one decision, and the fallback is given only when the last copy is gone.
    struct Guard {
        std::function<void(Policy)> decide;
        Policy fallback;
        ~Guard() {
            if (decide) decide(fallback);
        }
    };
    auto guard = std::make_shared<Guard>();
    guard->decide = std::move(decide);
    guard->fallback = fallback;
    return [guard](Policy policy) {
        if (!guard->decide) return;
        // Taken out and cleared before the call, so a second call made from inside decide finds
        // nothing to run. The explicit nullptr is needed because a moved-from std::function has no
        // specified state, and the destructor tests it too.
        auto decide = std::move(guard->decide);
        guard->decide = nullptr;
        decide(policy);
    };
}

// An absent text becomes an empty Any, so observers can tell it from a text of length zero.
Any optionalText(const std::optional<std::string>& text) { return text ? Any(*text) : Any(); }

}  // namespace

std::shared_ptr<WKWebView> WKWebView::create(CGRect frame, std::shared_ptr<WKWebViewConfiguration> configuration) {
    auto view = std::make_shared<WKWebView>(frame, std::move(configuration));
    // The engine reports to the view through weak references, so it is made
    // once the view is owned.
    view->engine_ = WebEngine::make(*view, *view->configuration_);
    return view;
}

// A null configuration is replaced by a new one, so create() can dereference configuration_
// without a test.
WKWebView::WKWebView(CGRect frame, std::shared_ptr<WKWebViewConfiguration> configuration)
    : NSView(frame), configuration_(configuration ? std::move(configuration) : WKWebViewConfiguration::create()) {}

WKWebView::~WKWebView() = default;

// Valid only while a shared_ptr owns the view, so not from the constructor or the destructor.
std::shared_ptr<WKWebView> WKWebView::self() { return std::static_pointer_cast<WKWebView>(shared_from_this()); }

std::shared_ptr<WKNavigation> WKWebView::loadRequest(const NSURLRequestPtr& request) {
    auto navigation = std::make_shared<WKNavigation>();
    // Without a request or an address nothing is started: the caller gets null and no delegate
    // call follows.
    if (!request || !request->URL()) return nullptr;
    if (engine_) {
        engine_->load(*request);
        return navigation;
    }
    // Nothing can show the page: the load fails as one that could not start.
    std::weak_ptr<WKWebView> weak = self();
    // Queued rather than called directly, so the caller holds the returned navigation before its
    // failure arrives. The weak reference lets the view go away in the meantime, and the delegate
    // is looked up only when the block runs, so one set right after loadRequest is still told.
    DispatchQueue::main()->async([weak, navigation] {
        auto view = weak.lock();
        if (!view) return;
        auto error = NSError::errorWithDomain(
            WKErrorDomain, static_cast<long>(WKErrorCode::unknown),
            {{NSLocalizedDescriptionKey, Any(std::string("There is no display to show web pages on."))}});
        if (auto delegate = view->navigationDelegate())
            delegate->webViewDidFailProvisionalNavigation(view, navigation, error);
    });
    return navigation;
}

void WKWebView::stopLoading() {
    if (engine_) engine_->stop();
}

void WKWebView::evaluateJavaScript(const std::string& script, JavaScriptCompletion completion) {
    if (engine_) {
        engine_->evaluate(script, std::move(completion));
        return;
    }
    // Without a page the script is dropped; a completion still gets its error, and on a later
    // turn, so it does not run inside this call.
    if (!completion) return;
    DispatchQueue::main()->async([completion = std::move(completion)] {
        completion(Any(), NSError::errorWithDomain(WKErrorDomain, static_cast<long>(WKErrorCode::unknown),
                                                   {{NSLocalizedDescriptionKey,
                                                     Any(std::string("There is no page to run the script in."))}}));
    });
}

// Built anew from the stored text on each call; null until an address is known.
NSURLPtr WKWebView::URL() const { return url_ ? NSURL::URLWithString(*url_) : nullptr; }

void WKWebView::addObserver(NSKeyValueObserving* observer, const std::string& keyPath,
                            NSKeyValueObservingOptions options, void* context) {
    if (!observer) return;
    // The observer is not owned here, so it must be removed before it is destroyed. The same
    // observer may be added several times for one key path, and each registration is reported to
    // separately.
    observations_.push_back({observer, keyPath, options, context});
    // Reports once, before addObserver returns. The present value is included only when new_ is
    // asked for as well; a key path not listed here yields an empty value.
    if (options & NSKeyValueObservingOptions::initial) {
        Any now = keyPath == "estimatedProgress" ? Any(progress_)
                  : keyPath == "title"           ? optionalText(title_)
                  : keyPath == "URL"             ? optionalText(url_)
                  : keyPath == "loading"         ? Any(loading_)
                                                 : Any();
        NSKeyValueChangeDictionary change{{NSKeyValueChangeKey::kindKey, Any(1)}};
        if (options & NSKeyValueObservingOptions::new_) change[NSKeyValueChangeKey::newKey] = now;
        observer->observeValueForKeyPath(keyPath, this, change, context);
    }
}

void WKWebView::removeObserver(NSKeyValueObserving* observer, const std::string& keyPath) {
    // One registration per call, the latest first, as the platform does.
    for (auto it = observations_.rbegin(); it != observations_.rend(); ++it) {
        if (it->observer == observer && it->keyPath == keyPath) {
            // erase needs a forward iterator, and base() of a reverse iterator points one element
            // further on. With three entries and a match at the last, it.base() is the end, while
            // std::next(it).base() is index 2, the match itself.
            observations_.erase(std::next(it).base());
            return;
        }
    }
}

void WKWebView::report(const std::string& keyPath, const Any& oldValue, const Any& newValue) {
    // Observers may remove themselves (or others) from the callback.
    auto snapshot = observations_;
    // Walks the copy but checks each entry against the live list, so an observer removed by an
    // earlier callback is not called any more. One added during the callbacks is not in the copy
    // and first hears of the next change.
    for (const auto& o : snapshot) {
        if (o.keyPath != keyPath) continue;
        bool still = false;
        for (const auto& current : observations_)
            if (current.observer == o.observer && current.keyPath == keyPath) still = true;
        if (!still) continue;
        NSKeyValueChangeDictionary change{{NSKeyValueChangeKey::kindKey, Any(1)}};
        if (o.options & NSKeyValueObservingOptions::new_) change[NSKeyValueChangeKey::newKey] = newValue;
        if (o.options & NSKeyValueObservingOptions::old) change[NSKeyValueChangeKey::oldKey] = oldValue;
        o.observer->observeValueForKeyPath(keyPath, this, change, o.context);
    }
}

void WKWebView::setProgress(double value) {
    // An unchanged value is not reported: 0.5 after 0.5 is silent, while 0.8 after 0.5 reports old
    // 0.5 and new 0.8. The other setters keep the same rule.
    if (value == progress_) return;
    double old = progress_;
    // Stored before the report, so an observer that reads the view from its callback sees the new
    // value.
    progress_ = value;
    report("estimatedProgress", Any(old), Any(value));
}

void WKWebView::setTitleValue(std::optional<std::string> value) {
    if (value == title_) return;
    auto old = std::move(title_);
    title_ = std::move(value);
    // Both texts are copied into Any values before the first observer runs, so a callback that
    // changes the title again does not alter what this report carries.
    report("title", optionalText(old), optionalText(title_));
}

void WKWebView::setURLValue(std::optional<std::string> value) {
    if (value == url_) return;
    auto old = std::move(url_);
    url_ = std::move(value);
    report("URL", optionalText(old), optionalText(url_));
}

void WKWebView::setLoading(bool value) {
    if (value == loading_) return;
    loading_ = value;
    // Equal values have already returned, so the old value must be the opposite of the new one.
    report("loading", Any(!value), Any(value));
}

void WKWebView::setFrame(CGRect frame) {
    // The base class goes first, because place() reads the view's geometry and hidden state
    // afterwards.
    NSView::setFrame(frame);
    place();
}

void WKWebView::setHidden(bool hidden) {
    NSView::setHidden(hidden);
    place();
}

// Also covers leaving a window: place() then finds none and withdraws the page.
void WKWebView::viewDidMoveToWindow() { place(); }

void WKWebView::drawRect(CGRect) {
    // A display pass follows every move of the window or of a superview: the
    // page's window follows too.
    place();
}

// Computes the page's rectangle from scratch each time and keeps nothing between calls, so it can
// be called from any of the hooks above, in any order and repeatedly.
void WKWebView::place() {
    if (!engine_) return;
    auto window = this->window();
    auto* display = X11Display::current();
    if (!window || !window->peer() || !display || isHiddenOrHasHiddenAncestor()) {
        // With no window, no peer, no display or a hidden ancestor there is nowhere to show the
        // page, which the engine is told by window 0 and an empty rectangle.
        engine_->place(0, 0, 0, 0, 0);
        return;
    }
    // A null target view means the window's own coordinates, in points.
    CGRect inWindow = convertRectToView(bounds(), nullptr);
    CGFloat height = window->frame().size.height;
    double scale = display->scale();
    // The window size is passed in whole pixels, rounded to the nearest: at scale 1.25, a width of
    // 401 points is 501.25 and becomes 501.
    auto pixels = display->geometry().bitmapPixelsFromWindowPoints(
        inWindow, height, std::lround(window->frame().size.width * scale), std::lround(height * scale));
    engine_->place(static_cast<unsigned long>(window->peer()->number()), pixels.x, pixels.y, pixels.width,
                   pixels.height);
}

// --- what the engine reports

void WebEngineEvents::decideAction(WKWebView& view, std::shared_ptr<WKNavigationAction> action,
                                   std::function<void(WKNavigationActionPolicy)> decide) {
    // Two different defaults apply: a delegate that drops the handler cancels the navigation,
    // while having no delegate at all allows it.
    auto guarded = once(std::move(decide), WKNavigationActionPolicy::cancel);
    if (auto delegate = view.navigationDelegate())
        delegate->webViewDecidePolicyForNavigationAction(view.self(), action, guarded);
    else
        guarded(WKNavigationActionPolicy::allow);
}

void WebEngineEvents::decideResponse(WKWebView& view, std::shared_ptr<WKNavigationResponse> response,
                                     std::function<void(WKNavigationResponsePolicy)> decide) {
    auto guarded = once(std::move(decide), WKNavigationResponsePolicy::cancel);
    if (auto delegate = view.navigationDelegate())
        delegate->webViewDecidePolicyForNavigationResponse(view.self(), response, guarded);
    else
        guarded(WKNavigationResponsePolicy::allow);
}

void WebEngineEvents::started(WKWebView& view) {
    if (auto delegate = view.navigationDelegate())
        delegate->webViewDidStartProvisionalNavigation(view.self(), std::make_shared<WKNavigation>());
}

void WebEngineEvents::committed(WKWebView& view) {
    if (auto delegate = view.navigationDelegate())
        delegate->webViewDidCommitNavigation(view.self(), std::make_shared<WKNavigation>());
}

void WebEngineEvents::finished(WKWebView& view) {
    if (auto delegate = view.navigationDelegate())
        delegate->webViewDidFinishNavigation(view.self(), std::make_shared<WKNavigation>());
}

void WebEngineEvents::failed(WKWebView& view, const std::shared_ptr<NSError>& error, bool provisional) {
    auto delegate = view.navigationDelegate();
    if (!delegate) return;
    // A load that fails before it is committed goes to one delegate method, a later failure to the
    // other; the engine says which by the flag.
    if (provisional)
        delegate->webViewDidFailProvisionalNavigation(view.self(), std::make_shared<WKNavigation>(), error);
    else
        delegate->webViewDidFailNavigation(view.self(), std::make_shared<WKNavigation>(), error);
}

void WebEngineEvents::terminated(WKWebView& view) {
    if (auto delegate = view.navigationDelegate()) delegate->webViewWebContentProcessDidTerminate(view.self());
}

void WebEngineEvents::challenge(WKWebView& view, std::shared_ptr<NSURLAuthenticationChallenge> challenge,
                                std::function<void(bool)> accept) {
    // Refusal is the outcome here both when the handler is dropped and when there is no delegate,
    // unlike the policy decisions above, which then allow.
    auto guarded = once(std::move(accept), false);
    auto delegate = view.navigationDelegate();
    if (!delegate) {
        guarded(false);
        return;
    }
    auto trust = challenge->protectionSpace()->serverTrust();
    delegate->webViewDidReceiveAuthenticationChallenge(
        view.self(), challenge,
        [guarded, trust](NSURLSessionAuthChallengeDisposition disposition,
                         const std::shared_ptr<NSURLCredential>& credential) {
            // Accepts only a credential made for the very trust this challenge presented.
            // useCredential with a null credential, or with one for another trust, counts as a
            // refusal, and the null test must come before trust() is read.
            guarded(disposition == NSURLSessionAuthChallengeDisposition::useCredential && credential &&
                    credential->trust() == trust);
        });
}

void WebEngineEvents::becameDownload(WKWebView& view, std::shared_ptr<WKNavigationAction> action) {
    if (auto delegate = view.navigationDelegate())
        delegate->webViewNavigationActionDidBecomeDownload(view.self(), action);
}

// These four go through the setters, so a value the engine repeats does not reach the observers
// twice.
void WebEngineEvents::progress(WKWebView& view, double value) { view.setProgress(value); }
void WebEngineEvents::title(WKWebView& view, std::optional<std::string> value) { view.setTitleValue(std::move(value)); }
void WebEngineEvents::url(WKWebView& view, std::optional<std::string> value) { view.setURLValue(std::move(value)); }
void WebEngineEvents::loading(WKWebView& view, bool value) { view.setLoading(value); }

bool WebEngineEvents::createWindow(WKWebView& view, std::shared_ptr<WKNavigationAction> action) {
    auto delegate = view.UIDelegate();
    if (!delegate) return false;
    auto made = delegate->webViewCreateWebViewWithConfiguration(view.self(), view.configuration(), action,
                                                                std::make_shared<WKWindowFeatures>());
    // Only whether a view was made is passed back. The reference held here ends with the call, so
    // the delegate has to keep the new view itself.
    return static_cast<bool>(made);
}

void WebEngineEvents::alert(WKWebView& view, const std::string& message, std::function<void()> done) {
    // The handler is passed on unwrapped, without the fallback the policy decisions have, so the
    // delegate itself must call it. Without a delegate the panel counts as dismissed at once;
    // confirm and prompt work the same way.
    if (auto delegate = view.UIDelegate())
        delegate->webViewRunJavaScriptAlertPanelWithMessage(view.self(), message, std::move(done));
    else
        done();
}

void WebEngineEvents::confirm(WKWebView& view, const std::string& message, std::function<void(bool)> done) {
    if (auto delegate = view.UIDelegate())
        delegate->webViewRunJavaScriptConfirmPanelWithMessage(view.self(), message, std::move(done));
    else
        done(false);
}

void WebEngineEvents::prompt(WKWebView& view, const std::string& message,
                             const std::optional<std::string>& defaultText,
                             std::function<void(std::optional<std::string>)> done) {
    if (auto delegate = view.UIDelegate())
        delegate->webViewRunJavaScriptTextInputPanelWithPrompt(view.self(), message, defaultText, std::move(done));
    else
        done(std::nullopt);
}
