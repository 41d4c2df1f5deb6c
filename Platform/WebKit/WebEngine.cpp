/*
 * Drives a WebKitGTK web view for one owner view and turns its GLib signals into calls on
 * WebEngineEvents. GTK is brought up on the first request for an engine, and the State made with
 * the engine is the user data of the signal callbacks, which hold it as a raw pointer. A load runs
 * from the request through policy decisions, start and commit to a finish or a failure, with the
 * flags in State deciding which outcome is reported. Answers from delegates may come after the
 * signal has returned, so the object being answered is referenced until then. Script messages take
 * a separate path, from the content manager to the user content controller.
 */
#include "WebKit/WebEngine.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <gtk/gtkx.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "AppKit/X11/X11Display.h"
#include "Foundation/NSJSONSerialization.h"
#include "Foundation/NSURLSession.h"
#include "WebKit/GLibRunLoopSource.h"
#include "WebKit/WKUserContentController.h"
#include "WebKit/WKWebView.h"
#include "WebKit/WKWebViewConfiguration.h"

namespace {

constexpr long kURLErrorTimedOut = -1001;
constexpr long kURLErrorCancelled = -999;
constexpr long kFrameLoadInterruptedByPolicyChange = 102;

// The platform's values of a script value, through its JSON form; what JSON
// cannot carry (undefined, functions) is null.
Any anyFromScriptValue(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value)) return Any();
    // JSON is the bridge, so a script string "a" travels as a quoted fragment and 5 as a bare
    // number. Fragments must be allowed because such a text has no array or object around it.
    char* json = jsc_value_to_json(value, 0);
    if (!json) return Any();
    auto parsed = NSJSONSerialization::JSONObjectWithString(json, NSJSONReadingFragmentsAllowed);
    g_free(json);
    return parsed ? *parsed : Any();
}

// Maps a GLib error to the platform's domains and codes. A timeout is tested first because the
// timer ends a load by stopping it, which WebKit reports as an ordinary cancellation: with the
// flag set the result is -1001, without it -999. Errors with no mapping keep their own domain name
// and code, and a null error becomes code 0 in "WebKitErrorDomain".
std::shared_ptr<NSError> errorFrom(const GError* error, bool timedOut) {
    if (timedOut)
        return NSError::errorWithDomain(NSURLErrorDomain, kURLErrorTimedOut,
                                        {{NSLocalizedDescriptionKey, Any(std::string("The request timed out."))}});
    std::string message = error && error->message ? error->message : "The page could not be loaded.";
    AnyDictionary info{{NSLocalizedDescriptionKey, Any(message)}};
    if (error && error->domain == WEBKIT_NETWORK_ERROR && error->code == WEBKIT_NETWORK_ERROR_CANCELLED)
        return NSError::errorWithDomain(NSURLErrorDomain, kURLErrorCancelled, info);
    if (error && error->domain == WEBKIT_POLICY_ERROR &&
        error->code == WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE)
        return NSError::errorWithDomain("WebKitErrorDomain", kFrameLoadInterruptedByPolicyChange, info);
    std::string domain = error ? g_quark_to_string(error->domain) : "WebKitErrorDomain";
    return NSError::errorWithDomain(domain, error ? error->code : 0, info);
}

WKNavigationType navigationType(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return WKNavigationType::linkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return WKNavigationType::formSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return WKNavigationType::backForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return WKNavigationType::reload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return WKNavigationType::formResubmitted;
        default: return WKNavigationType::other;
    }
}

// The request in the facts is built from the address alone, and stays unset when WebKit gives no
// address. A new-window action has no frame to go to, so it is marked as not targeting one.
std::shared_ptr<WKNavigationAction> actionFrom(WebKitNavigationAction* action, bool newWindow) {
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    WKNavigationAction::Facts facts;
    if (uri) facts.request = NSURLRequest::requestWithURL(NSURL::URLWithString(uri));
    facts.navigationType = navigationType(webkit_navigation_action_get_navigation_type(action));
    facts.targetsFrame = !newWindow;
    facts.userGesture = webkit_navigation_action_is_user_gesture(action);
    return std::make_shared<WKNavigationAction>(std::move(facts));
}

// The key under which a web view carries its State. Downloads are announced by the shared web
// context and not by a view, so their callback has no State of its own and finds it through this
// key.
constexpr const char* kStateKey = "velmora-web-engine";

void downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer);

}  // namespace

// Starts GTK once and remembers the outcome. A call made before there is a display leaves nothing
// behind, so a later call can still succeed; once GTK has been tried and has refused, later calls
// answer false without trying again.
bool webEngineAvailable() {
    static bool started = false;
    if (started) return true;
    X11Display* display = X11Display::current();
    if (!display) return false;
    static bool tried = false;
    if (tried) return false;
    tried = true;
    // GTK talks to the X server the application is connected to.
    std::string name = DisplayString(display->display());
    std::vector<std::string> args = {"velmora", "--display", name};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must not grow or change from here until
    // GTK has read them.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    char** argvp = argv.data();
    // Has to come before GTK is initialised, which is when the backend is picked. The plug and the
    // error traps further down work on X11 only.
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(&argc, &argvp)) return false;
    g_signal_connect(webkit_web_context_get_default(), "download-started", G_CALLBACK(downloadStarted), nullptr);
    glibsource::serveDefaultContext();
    started = true;
    return true;
}

// --- content manager

namespace {

// The user data of one message signal: it carries the name along, because the signal's arguments
// do not include it. The closure owns it and deletes it when the handler is disconnected.
struct NameBinding {
    WebEngineContent* content;
    std::string name;
};

}  // namespace

WebEngineContent::WebEngineContent(WKUserContentController& owner)
    : owner_(owner), manager_(webkit_user_content_manager_new()) {}

// Reads the handler names from the owner, so the controller's list of names must still exist when
// this runs.
WebEngineContent::~WebEngineContent() {
    // Web views of the engine may hold the manager a while longer: nothing
    // may reach this object through it any more.
    for (const auto& [name, handler] : bindings_) g_signal_handler_disconnect(manager_, handler);
    for (const auto& name : owner_.scriptMessageHandlerNames())
        webkit_user_content_manager_unregister_script_message_handler(manager_, name.c_str());
    g_object_unref(manager_);
}

// The manager takes its own reference to the script, so the one made here is given back at once.
// The two null lists mean that no address is allowed or blocked specially: the script goes into
// pages of any address.
void WebEngineContent::addScript(const WKUserScript& script) {
    WebKitUserScript* s = webkit_user_script_new(
        script.source().c_str(),
        script.isForMainFrameOnly() ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
        script.injectionTime() == WKUserScriptInjectionTime::atDocumentEnd ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END
                                                                            : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        nullptr, nullptr);
    webkit_user_content_manager_add_script(manager_, s);
    webkit_user_script_unref(s);
}

void WebEngineContent::removeAllScripts() { webkit_user_content_manager_remove_all_scripts(manager_); }

namespace {

void messageArrived(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* binding = static_cast<NameBinding*>(data);
    binding->content->deliverMessage(binding->name, anyFromScriptValue(webkit_javascript_result_get_js_value(result)));
}

}  // namespace

void WebEngineContent::deliverMessage(const std::string& name, Any body) {
    auto message = std::make_shared<WKScriptMessage>(name, std::move(body), latest_);
    auto keep = owner_.shared_from_this();  // the controller lives through the delivery
    owner_.deliver(message);
}

// Ties one name to a signal detail, so a message posted to "log" arrives only through
// "script-message-received::log". The handler id is kept under the name, since disconnecting needs
// it.
void WebEngineContent::registerName(const std::string& name) {
    // Connected before the name is registered, so no message is missed.
    std::string signal = "script-message-received::" + name;
    auto* binding = new NameBinding{this, name};
    bindings_[name] = g_signal_connect_data(
        manager_, signal.c_str(), G_CALLBACK(messageArrived), binding,
        [](gpointer data, GClosure*) { delete static_cast<NameBinding*>(data); }, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler(manager_, name.c_str());
}

// Stops WebKit from offering the name to pages, then disconnects the signal, which also frees the
// NameBinding. A name without a binding only goes through the first step.
void WebEngineContent::unregisterName(const std::string& name) {
    webkit_user_content_manager_unregister_script_message_handler(manager_, name.c_str());
    auto it = bindings_.find(name);
    if (it != bindings_.end()) {
        g_signal_handler_disconnect(manager_, it->second);
        bindings_.erase(it);
    }
}

// --- the web view's engine

struct WebEngine::State {
    WKWebView& owner;
    // Held so that the controller, whose content manager the web view was made with, lasts at
    // least as long as this state.
    std::shared_ptr<WKUserContentController> content;
    WebKitWebView* web = nullptr;
    GtkWidget* plug = nullptr;
    // The X window the plug was made in, compared on placement to notice that the view has changed
    // windows.
    unsigned long parent = 0;
    int x = 0, y = 0, width = 0, height = 0;
    // True from the start of a load until WebKit says it is finished; a failure that comes outside
    // that span is not reported by loadFailed.
    bool started = false;
    // Tells a failure before the page arrived from one after it, and makes a late timer harmless:
    // once the load is committed, the timeout no longer ends it.
    bool committed = false;
    // WebKit follows a failure with a finished event too, and this flag keeps that event from
    // being reported as a success.
    bool failed = false;
    bool timedOut = false;
    // The GLib source id of the pending timer, 0 when there is none. It must be cleared whenever
    // the source goes, since removing an id twice is an error in GLib.
    guint timeout = 0;
    // Shared with callbacks that may outlive the engine (decisions,
    // dialogs, script results): cleared when the engine goes.
    std::shared_ptr<State*> alive;

    explicit State(WKWebView& o) : owner(o), alive(std::make_shared<State*>(this)) {}
    void stopTimeout() {
        if (timeout) g_source_remove(timeout);
        timeout = 0;
    }
};

namespace {

using State = WebEngine::State;

// Passes WebKit's question to the delegates and returns TRUE, which tells WebKit that the answer
// will be given, perhaps later. The reference taken first keeps the decision valid until then. The
// answer gives back that one reference, so it must be called exactly once.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto* state = static_cast<State*>(data);
    g_object_ref(decision);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(responseDecision);
        WKNavigationResponse::Facts facts;
        if (const char* uri = webkit_uri_response_get_uri(response)) facts.url = NSURL::URLWithString(uri);
        if (const char* mime = webkit_uri_response_get_mime_type(response)) facts.mimeType = mime;
        facts.statusCode = webkit_uri_response_get_status_code(response);
        // True only for the main document itself; a response for a subframe or for some other
        // resource is reported as not being for the main frame.
        facts.forMainFrame = webkit_response_policy_decision_is_main_frame_main_resource(responseDecision);
        facts.canShowMIMEType = webkit_response_policy_decision_is_mime_type_supported(responseDecision);
        WebEngineEvents::decideResponse(
            state->owner, std::make_shared<WKNavigationResponse>(std::move(facts)),
            [decision](WKNavigationResponsePolicy policy) {
                if (policy == WKNavigationResponsePolicy::allow) webkit_policy_decision_use(decision);
                else if (policy == WKNavigationResponsePolicy::download) webkit_policy_decision_download(decision);
                else webkit_policy_decision_ignore(decision);
                g_object_unref(decision);
            });
        return TRUE;
    }
    // Both remaining types, a navigation and a new window, use this decision class, so one cast
    // serves them; only the new-window flag differs.
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    auto action = actionFrom(webkit_navigation_policy_decision_get_navigation_action(navigation),
                             type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
    WebEngineEvents::decideAction(state->owner, action, [decision](WKNavigationActionPolicy policy) {
        if (policy == WKNavigationActionPolicy::allow) webkit_policy_decision_use(decision);
        else if (policy == WKNavigationActionPolicy::download) webkit_policy_decision_download(decision);
        else webkit_policy_decision_ignore(decision);
        g_object_unref(decision);
    });
    return TRUE;
}

// Keeps the load flags in step with WebKit's events. The usual order is started, committed,
// finished; the timer ends at the commit because the timeout only covers the wait for a response.
void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto* state = static_cast<State*>(data);
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            state->started = true, state->committed = false, state->failed = false;
            WebEngineEvents::started(state->owner);
            break;
        case WEBKIT_LOAD_REDIRECTED: break;
        case WEBKIT_LOAD_COMMITTED:
            state->committed = true;
            state->stopTimeout();
            WebEngineEvents::committed(state->owner);
            break;
        case WEBKIT_LOAD_FINISHED:
            state->stopTimeout();
            // A load that failed still arrives here, and so does a finish with no start before it;
            // neither is told to the owner as finished.
            if (state->started && !state->failed) WebEngineEvents::finished(state->owner);
            state->started = false;
            break;
    }
}

// Reports a failure once, with the last argument telling whether it came before the commit. For a
// 30-second timeout the timer sets timedOut and stops the load, WebKit calls here with a
// cancellation, and errorFrom turns that into the timeout error.
gboolean loadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->stopTimeout();
    state->failed = true;
    // Read and cleared in one step, so that a later failure is not taken for a timeout as well.
    bool timedOut = std::exchange(state->timedOut, false);
    if (state->started) WebEngineEvents::failed(state->owner, errorFrom(error, timedOut), !state->committed);
    // The page stays as it was: no error page of the engine's own.
    return TRUE;
}

void progressChanged(GObject*, GParamSpec*, gpointer data) {
    auto* state = static_cast<State*>(data);
    WebEngineEvents::progress(state->owner, webkit_web_view_get_estimated_load_progress(state->web));
}

void titleChanged(GObject*, GParamSpec*, gpointer data) {
    auto* state = static_cast<State*>(data);
    const char* title = webkit_web_view_get_title(state->web);
    WebEngineEvents::title(state->owner, title ? std::optional<std::string>(title) : std::nullopt);
}

void uriChanged(GObject*, GParamSpec*, gpointer data) {
    auto* state = static_cast<State*>(data);
    const char* uri = webkit_web_view_get_uri(state->web);
    WebEngineEvents::url(state->owner, uri ? std::optional<std::string>(uri) : std::nullopt);
}

void loadingChanged(GObject*, GParamSpec*, gpointer data) {
    auto* state = static_cast<State*>(data);
    WebEngineEvents::loading(state->owner, webkit_web_view_is_loading(state->web));
}

// The certificate chain the engine refused, as a trust to evaluate.
std::shared_ptr<NSURLAuthenticationChallenge> challengeFor(const NSURLPtr& url, GTlsCertificate* certificate) {
    std::vector<NSData> chain;
    // Walks from the server's own certificate up through its issuers, and ends where a certificate
    // has no issuer attached. That gives the trust its chain with the server's certificate first.
    for (GTlsCertificate* c = certificate; c; c = g_tls_certificate_get_issuer(c)) {
        GByteArray* der = nullptr;
        g_object_get(c, "certificate", &der, nullptr);
        if (der) {
            chain.emplace_back(der->data, der->len);
            g_byte_array_unref(der);
        }
    }
    NSURLProtectionSpace::Facts facts;
    facts.host = url ? url->host().value_or("") : "";
    facts.port = url ? url->port().value_or(443) : 443;
    facts.protocol = "https";
    facts.authenticationMethod = NSURLAuthenticationMethodServerTrust;
    SecTrustCreateWithCertificates(chain, SecPolicyCreateSSL(true, facts.host), &facts.serverTrust);
    return std::make_shared<NSURLAuthenticationChallenge>(std::make_shared<NSURLProtectionSpace>(std::move(facts)));
}

// Turns a refused certificate into a server-trust challenge. Returning TRUE keeps WebKit from also
// raising its general load failure, and the failed flag keeps the finish that follows from
// counting as a success.
gboolean tlsFailed(WebKitWebView*, gchar* uri, GTlsCertificate* certificate, GTlsCertificateFlags, gpointer data) {
    auto* state = static_cast<State*>(data);
    state->stopTimeout();
    state->failed = true;
    auto url = NSURL::URLWithString(uri ? uri : "");
    auto challenge = challengeFor(url, certificate);
    std::string host = challenge->protectionSpace()->host();
    // Copied because WebKit's string is only valid during the signal, while the answer may come
    // later. The certificate is referenced for the same reason, and released in the answer
    // whichever way it goes.
    std::string failing = uri ? uri : "";
    std::weak_ptr<State*> alive = state->alive;
    g_object_ref(certificate);
    WebEngineEvents::challenge(state->owner, challenge, [alive, certificate, host, failing](bool accept) {
        // The lock fails, or yields a null State, once the engine is gone; the answer then does
        // nothing but release the certificate.
        auto live = alive.lock();
        State* s = live ? *live : nullptr;
        if (s && accept) {
            // The exception must be in place before the address is loaded again, or the new load
            // would be refused just as the first was. It holds for this certificate on this host
            // only.
            webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(s->web), certificate,
                                                              host.c_str());
            webkit_web_view_load_uri(s->web, failing.c_str());
        } else if (s && s->started) {
            WebEngineEvents::failed(
                s->owner,
                NSError::errorWithDomain(NSURLErrorDomain, -1202,
                                         {{NSLocalizedDescriptionKey,
                                           Any("The certificate for this server is invalid.")}}),
                true);
        }
        g_object_unref(certificate);
    });
    return TRUE;
}

void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    WebEngineEvents::terminated(static_cast<State*>(data)->owner);
}

GtkWidget* createWindow(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
    auto* state = static_cast<State*>(data);
    // A web view the delegate makes is its own page, not the one the
    // opener waits for: the opener gets no window either way.
    (void)WebEngineEvents::createWindow(state->owner, actionFrom(action, true));
    return nullptr;
}

// The answer to a script dialog, given once. An answer given while the
// engine still waits in its signal is simply left on the dialog; a later one
// closes the dialog that was kept for it. One that never comes dismisses it.
struct DialogAnswer {
    WebKitScriptDialog* dialog;
    bool kept = false;
    bool answered = false;
    explicit DialogAnswer(WebKitScriptDialog* d) : dialog(d) {}
    ~DialogAnswer() { finish(); }
    void finish() {
        // Makes a second call harmless, including the one from the destructor: without it the
        // dialog would be closed and released twice.
        if (answered) return;
        answered = true;
        if (!kept) return;
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
    }
};

// Asks the delegate and works out whether the answer has come already. An answer during the call
// finds kept false and only leaves its value on the dialog; otherwise the dialog is referenced and
// stays open until the answer closes it.
gboolean scriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
    auto* state = static_cast<State*>(data);
    auto answer = std::make_shared<DialogAnswer>(dialog);
    std::string message = webkit_script_dialog_get_message(dialog);
    switch (webkit_script_dialog_get_dialog_type(dialog)) {
        case WEBKIT_SCRIPT_DIALOG_ALERT:
            WebEngineEvents::alert(state->owner, message, [answer] { answer->finish(); });
            break;
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            WebEngineEvents::confirm(state->owner, message, [answer](bool ok) {
                // After the first answer the dialog may have been released, so a second one must
                // not touch it.
                if (answer->answered) return;
                webkit_script_dialog_confirm_set_confirmed(answer->dialog, ok);
                answer->finish();
            });
            break;
        case WEBKIT_SCRIPT_DIALOG_PROMPT: {
            const char* def = webkit_script_dialog_prompt_get_default_text(dialog);
            WebEngineEvents::prompt(state->owner, message, def ? std::optional<std::string>(def) : std::nullopt,
                                    [answer](std::optional<std::string> text) {
                                        if (answer->answered) return;
                                        // No text answers as a cancelled prompt (null).
                                        if (text) webkit_script_dialog_prompt_set_text(answer->dialog, text->c_str());
                                        answer->finish();
                                    });
            break;
        }
    }
    // The callbacks given to the delegate share this object. A count of 1 means that none of them
    // was kept, so waiting would leave the page's script blocked for good.
    if (answer.use_count() == 1) {
        // Nobody will answer any more: the engine's default stands.
        answer->answered = true;
    } else if (!answer->answered) {
        // The reference tells WebKit that the dialog is still in use after the signal returns, so
        // the page's script goes on waiting. DialogAnswer gives it back in finish.
        webkit_script_dialog_ref(dialog);
        answer->kept = true;
    }
    return TRUE;
}

struct ScriptCall {
    std::weak_ptr<State*> alive;
    std::function<void(const Any&, const std::shared_ptr<NSError>&)> completion;
};

// Takes over the ScriptCall made by evaluate, so it is freed on each way out. Either a value or an
// error comes back, and whichever it is must be released here even when nobody asked for the
// result.
void scriptFinished(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<ScriptCall> call(static_cast<ScriptCall*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    if (!call->completion) {
        if (value) g_object_unref(value);
        if (error) g_error_free(error);
        return;
    }
    if (error) {
        auto e = NSError::errorWithDomain(WKErrorDomain, static_cast<long>(WKErrorCode::javaScriptExceptionOccurred),
                                          {{NSLocalizedDescriptionKey, Any(std::string(error->message))}});
        g_error_free(error);
        call->completion(Any(), e);
        return;
    }
    // Converted before the release, since the platform value is a copy that does not need the
    // script value afterwards.
    Any body = anyFromScriptValue(value);
    g_object_unref(value);
    call->completion(body, nullptr);
}

// Runs for downloads of the whole web context. One without a web view, or whose view has lost its
// engine, finds no State and is cancelled without a report.
void downloadStarted(WebKitWebContext*, WebKitDownload* download, gpointer) {
    WebKitWebView* web = webkit_download_get_web_view(download);
    auto* state = web ? static_cast<State*>(g_object_get_data(G_OBJECT(web), kStateKey)) : nullptr;
    if (state) {
        WKNavigationAction::Facts facts;
        if (WebKitURIRequest* request = webkit_download_get_request(download))
            facts.request = NSURLRequest::requestWithURL(NSURL::URLWithString(webkit_uri_request_get_uri(request)));
        facts.shouldPerformDownload = true;
        WebEngineEvents::becameDownload(state->owner, std::make_shared<WKNavigationAction>(std::move(facts)));
    }
    // No download delegate takes downloads over here: as on the platform
    // without one, a navigation that became a download goes no further.
    webkit_download_cancel(download);
}

// Takes the web view out of its window without destroying it, so that place can put it into a new
// plug later with its page intact. Does nothing when there is no plug.
void removePlug(State& state) {
    if (!state.plug) return;
    // Must come first: destroying a GTK container destroys the widgets in it, and the web view
    // would go with the plug.
    gtk_container_remove(GTK_CONTAINER(state.plug), GTK_WIDGET(state.web));
    // The window it sat in may be gone already; the server's complaint
    // about that is expected.
    GdkDisplay* display = gtk_widget_get_display(state.plug);
    gdk_x11_display_error_trap_push(display);
    gtk_widget_destroy(state.plug);
    // Sends the destroy request while the trap is still set, so that an error for a vanished
    // window falls within it.
    gdk_display_flush(display);
    gdk_x11_display_error_trap_pop_ignored(display);
    state.plug = nullptr;
    state.parent = 0;
}

}  // namespace

// Builds the web view and connects it to a new State, or returns null when GTK is not available.
// The owner must already be held by a shared pointer, so this cannot be called from the owner's
// constructor.
std::unique_ptr<WebEngine> WebEngine::make(WKWebView& owner, WKWebViewConfiguration& configuration) {
    if (!webEngineAvailable()) return nullptr;
    auto state = std::make_unique<State>(owner);
    state->content = configuration.userContentController();
    auto& content = state->content->engineContent();
    content.setLatestWebView(std::static_pointer_cast<WKWebView>(owner.shared_from_this()));
    // The content manager can only be given while the web view is being created, so it is passed
    // as a property here and not set afterwards.
    state->web = WEBKIT_WEB_VIEW(
        g_object_new(WEBKIT_TYPE_WEB_VIEW, "user-content-manager", content.manager(), nullptr));
    // A new widget has a floating reference, which the first container would take over. Sinking it
    // makes the engine an owner, so the web view outlasts the plugs it is put in.
    g_object_ref_sink(state->web);
    WebKitSettings* settings = webkit_web_view_get_settings(state->web);
    webkit_settings_set_javascript_can_open_windows_automatically(
        settings, configuration.preferences()->javaScriptCanOpenWindowsAutomatically());
    // Pages are drawn by the processor: the X server may have no GL at all.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    // Moving the unique pointer at the end does not move the State itself, so this address stays
    // right for the signals.
    State* s = state.get();
    g_object_set_data(G_OBJECT(s->web), kStateKey, s);
    g_signal_connect(s->web, "decide-policy", G_CALLBACK(decidePolicy), s);
    g_signal_connect(s->web, "load-changed", G_CALLBACK(loadChanged), s);
    g_signal_connect(s->web, "load-failed", G_CALLBACK(loadFailed), s);
    g_signal_connect(s->web, "notify::estimated-load-progress", G_CALLBACK(progressChanged), s);
    g_signal_connect(s->web, "notify::title", G_CALLBACK(titleChanged), s);
    g_signal_connect(s->web, "notify::uri", G_CALLBACK(uriChanged), s);
    g_signal_connect(s->web, "notify::is-loading", G_CALLBACK(loadingChanged), s);
    g_signal_connect(s->web, "load-failed-with-tls-errors", G_CALLBACK(tlsFailed), s);
    g_signal_connect(s->web, "web-process-terminated", G_CALLBACK(processTerminated), s);
    g_signal_connect(s->web, "create", G_CALLBACK(createWindow), s);
    g_signal_connect(s->web, "script-dialog", G_CALLBACK(scriptDialog), s);
    return std::unique_ptr<WebEngine>(new WebEngine(std::move(state)));
}

WebEngine::WebEngine(std::unique_ptr<State> state) : state_(std::move(state)) {}

// Cuts the ways back to the State before the web view is stopped and released, because others may
// still hold the web view after this.
WebEngine::~WebEngine() {
    *state_->alive = nullptr;
    state_->stopTimeout();
    // Before the load is stopped, or stopping it would report a failure to an owner that is being
    // taken apart.
    g_signal_handlers_disconnect_by_data(state_->web, state_.get());
    g_object_set_data(G_OBJECT(state_->web), kStateKey, nullptr);
    webkit_web_view_stop_loading(state_->web);
    removePlug(*state_);
    g_object_unref(state_->web);
}

// Starts a load and its timer. The old timer is removed and the timeout flag cleared first, so
// that neither carries over from an earlier request.
void WebEngine::load(const NSURLRequest& request) {
    WebKitURIRequest* r = webkit_uri_request_new(request.URL()->absoluteString().c_str());
    // Null for an address that is not HTTP; the header fields and the cache rule then have nowhere
    // to go and are left out.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(r)) {
        auto fields = request.allHTTPHeaderFields();
        bool ignoresCache = request.cachePolicy() == NSURLRequestCachePolicy::reloadIgnoringLocalCacheData ||
                            request.cachePolicy() == NSURLRequestCachePolicy::reloadIgnoringLocalAndRemoteCacheData;
        // A Cache-Control field that the request sets itself wins. The addition goes into the
        // local copy of the fields, so the request is unchanged.
        if (ignoresCache && !request.valueForHTTPHeaderField("Cache-Control")) fields["Cache-Control"] = "no-cache";
        for (const auto& [name, value] : fields) soup_message_headers_replace(headers, name.c_str(), value.c_str());
    }
    state_->stopTimeout();
    state_->timedOut = false;
    if (request.timeoutInterval() > 0) {
        // Seconds become milliseconds: 60 gives 60000. The cap of one day, 86400000 ms, keeps the
        // value within the range of guint. An interval of 0 or less sets no timer at all.
        auto ms = static_cast<guint>(std::min(request.timeoutInterval(), 86400.0) * 1000.0);
        state_->timeout = g_timeout_add(ms, [](gpointer data) -> gboolean {
            auto* state = static_cast<State*>(data);
            // Cleared before the load is stopped, because loadFailed calls stopTimeout and would
            // otherwise remove the source that is running now; the return value removes it.
            state->timeout = 0;
            if (!state->committed) {
                state->timedOut = true;
                webkit_web_view_stop_loading(state->web);
            }
            return G_SOURCE_REMOVE;
        }, state_.get());
    }
    webkit_web_view_load_request(state_->web, r);
    g_object_unref(r);
}

// A load under way ends through loadFailed as a cancellation, which also clears the timer.
void WebEngine::stop() { webkit_web_view_stop_loading(state_->web); }

// The call object is handed to WebKit as plain data and freed in scriptFinished, which runs when
// the script has ended or failed. The length is passed along, so the text is not measured by a
// terminating zero.
void WebEngine::evaluate(const std::string& script,
                         std::function<void(const Any&, const std::shared_ptr<NSError>&)> completion) {
    auto* call = new ScriptCall{state_->alive, std::move(completion)};
    webkit_web_view_evaluate_javascript(state_->web, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, scriptFinished, call);
}

std::optional<std::string> WebEngine::currentURL() const {
    const char* uri = webkit_web_view_get_uri(state_->web);
    return uri ? std::optional<std::string>(uri) : std::nullopt;
}

// Brings the plug in line with the view's window and rectangle. No parent or an empty rectangle
// takes the plug away, while the page stays loaded in the unparented web view.
void WebEngine::place(unsigned long parent, int x, int y, int width, int height) {
    State& s = *state_;
    if (!parent || width <= 0 || height <= 0) {
        removePlug(s);
        return;
    }
    // A plug stays with the window it was made in, so a change of window needs a new one.
    if (s.plug && s.parent != parent) removePlug(s);
    if (!s.plug) {
        s.plug = gtk_plug_new(static_cast<Window>(parent));
        s.parent = parent;
        gtk_container_add(GTK_CONTAINER(s.plug), GTK_WIDGET(s.web));
        gtk_widget_show_all(s.plug);
        // No accepted size is negative, so the comparison below cannot match. Without this, a view
        // moved to another window at the same 10, 20, 300 by 200 would return early and the new
        // plug would never be positioned.
        s.width = s.height = -1;
    }
    if (x == s.x && y == s.y && width == s.width && height == s.height) return;
    s.x = x, s.y = y, s.width = width, s.height = height;
    // GTK needs the size to lay out the web view inside the plug; the GDK call then puts the X
    // window itself at its place within the parent, which the resize does not do.
    gtk_window_resize(GTK_WINDOW(s.plug), width, height);
    if (GdkWindow* window = gtk_widget_get_window(s.plug)) {
        gdk_window_move_resize(window, x, y, width, height);
        gdk_window_show(window);
        gdk_display_flush(gdk_window_get_display(window));
    }
}
