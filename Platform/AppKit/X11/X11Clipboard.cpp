#include "AppKit/X11/X11Clipboard.h"

#include <X11/Xatom.h>
#include <glib.h>
#include <poll.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "AppKit/X11/X11Display.h"

namespace {

// How long the clipboard's holder has to answer, each time: long enough
// for a busy program, short enough that a hung one costs the user little.
constexpr auto kPatience = std::chrono::seconds(3);
// The most a paste takes from another program.
constexpr std::size_t kLargestText = 64u << 20;

std::optional<std::string> convertText(const std::string& text, const char* to, const char* from) {
    gsize written = 0;
    GError* error = nullptr;
    // What the target set lacks becomes a question mark.
    std::unique_ptr<gchar, decltype(&g_free)> converted(
        g_convert_with_fallback(text.data(), static_cast<gssize>(text.size()), to, from, "?", nullptr, &written,
                                &error),
        g_free);
    if (error) g_error_free(error);
    if (!converted) return std::nullopt;
    return std::string(converted.get(), written);
}

}  // namespace

// The display's, kept beside what it makes so that the display's own code
// only hands the clipboard its events.
X11Clipboard& X11Display::clipboard() {
    if (!clipboard_) clipboard_ = std::make_unique<X11Clipboard>(*this);
    return *clipboard_;
}

Atom X11Clipboard::atom(const char* name) { return display_.atom(name); }

::Window X11Clipboard::window() {
    if (window_) return window_;
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // Pieces of a transfer and the server's time arrive as property changes.
    attributes.event_mask = PropertyChangeMask;
    window_ = XCreateWindow(display_.display(), display_.root(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly,
                            CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    return window_;
}

// --- waiting

bool X11Clipboard::waitFor(const std::function<bool(const XEvent&)>& wanted, Deadline deadline, XEvent& out) {
    Display* dpy = display_.display();
    auto ours = [](Display*, XEvent* ev, XPointer self) -> Bool {
        return reinterpret_cast<X11Clipboard*>(self)->isOwnEvent(*ev);
    };
    bool found = false;
    while (!found) {
        // Reads what the server sent; only our window's events leave the
        // queue, the rest keep their order.
        XEvent ev;
        while (!found && XCheckIfEvent(dpy, &ev, ours, reinterpret_cast<XPointer>(this))) {
            if (wanted(ev)) {
                out = ev;
                found = true;
            } else {
                handle(ev);
            }
        }
        if (found) break;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
        poll(&fd, 1, static_cast<int>(std::min<long long>(left, INT_MAX)));
    }
    // What was read meanwhile is served on the main run loop's next turn.
    display_.flush();
    return found;
}

Time X11Clipboard::serverTime() {
    // Appending nothing to a property of ours still stamps a change.
    Display* dpy = display_.display();
    Atom stamp = atom("TIMESTAMP");
    XChangeProperty(dpy, window(), stamp, stamp, 8, PropModeAppend, nullptr, 0);
    XEvent ev;
    bool stamped = waitFor(
        [stamp](const XEvent& e) { return e.type == PropertyNotify && e.xproperty.atom == stamp; },
        std::chrono::steady_clock::now() + kPatience, ev);
    return stamped ? ev.xproperty.time : CurrentTime;
}

// --- offering

void X11Clipboard::offer(std::optional<std::string> text) {
    Display* dpy = display_.display();
    Atom clipboard = atom("CLIPBOARD");
    text_ = std::move(text);
    // The server's time rather than our last event's: the newest claim
    // wins, however long ago this process last heard from the server.
    ownedSince_ = serverTime();
    XSetSelectionOwner(dpy, clipboard, window(), ownedSince_);
    owner_ = XGetSelectionOwner(dpy, clipboard) == window_;
    if (!owner_) text_.reset();
    display_.flush();
}

std::size_t X11Clipboard::largestProperty() {
    if (largestProperty_) return largestProperty_;
    Display* dpy = display_.display();
    long units = XExtendedMaxRequestSize(dpy);
    if (units <= 0) units = XMaxRequestSize(dpy);
    // A request is counted in four-byte units; the property's request
    // takes some of them for itself.
    largestProperty_ = static_cast<std::size_t>(std::max(units, 64L)) * 4 - 64;
    return largestProperty_;
}

bool X11Clipboard::put(::Window requestor, Atom target, Atom property) {
    Display* dpy = display_.display();
    if (target == atom("TARGETS")) {
        std::vector<Atom> targets{atom("TARGETS"), atom("MULTIPLE"), atom("TIMESTAMP")};
        if (text_) targets.insert(targets.end(), {atom("UTF8_STRING"), atom("TEXT"), XA_STRING});
        XChangeProperty(dpy, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(targets.data()), static_cast<int>(targets.size()));
        return true;
    }
    if (target == atom("TIMESTAMP")) {
        long time = static_cast<long>(ownedSince_);
        XChangeProperty(dpy, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&time), 1);
        return true;
    }
    if (!text_) return false;
    std::optional<std::string> bytes;
    Atom type = None;
    if (target == atom("UTF8_STRING") || target == atom("TEXT")) {
        bytes = text_;
        type = atom("UTF8_STRING");
    } else if (target == XA_STRING) {
        bytes = convertText(*text_, "ISO-8859-1", "UTF-8");
        type = XA_STRING;
    }
    if (!bytes || bytes->size() > largestProperty()) return false;
    XChangeProperty(dpy, requestor, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes->data()), static_cast<int>(bytes->size()));
    return true;
}

bool X11Clipboard::putMultiple(::Window requestor, Atom property) {
    // The requestor lists pairs of target and property; a pair we cannot
    // give gets None for its property.
    Display* dpy = display_.display();
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, requestor, property, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) != Success ||
        !data || format != 32 || count % 2 != 0) {
        if (data) XFree(data);
        return false;
    }
    std::vector<Atom> pairs(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
    XFree(data);
    for (std::size_t i = 0; i < pairs.size(); i += 2)
        if (pairs[i] == atom("MULTIPLE") || pairs[i + 1] == None || !put(requestor, pairs[i], pairs[i + 1]))
            pairs[i + 1] = None;
    XChangeProperty(dpy, requestor, property, type, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(pairs.data()), static_cast<int>(pairs.size()));
    return true;
}

void X11Clipboard::serve(const XSelectionRequestEvent& request) {
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = request.display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.time = request.time;
    reply.xselection.property = None;
    // Requestors of old name no property: the target stands for it.
    Atom property = request.property == None ? request.target : request.property;
    if (owner_ && request.selection == atom("CLIPBOARD")) {
        bool given = request.target == atom("MULTIPLE")
                         ? request.property != None && putMultiple(request.requestor, request.property)
                         : put(request.requestor, request.target, property);
        if (given) reply.xselection.property = property;
    }
    XSendEvent(display_.display(), request.requestor, False, NoEventMask, &reply);
    display_.flush();
}

bool X11Clipboard::isOwnEvent(const XEvent& ev) const {
    switch (ev.type) {
        case SelectionRequest:
        case SelectionClear:
        case SelectionNotify:
        case PropertyNotify: return window_ && ev.xany.window == window_;
        default: return false;
    }
}

bool X11Clipboard::handle(const XEvent& ev) {
    if (!isOwnEvent(ev)) return false;
    if (ev.type == SelectionRequest) serve(ev.xselectionrequest);
    // A clear that comes after we took the clipboard back is stale.
    if (ev.type == SelectionClear && ev.xselectionclear.selection == atom("CLIPBOARD") &&
        XGetSelectionOwner(display_.display(), atom("CLIPBOARD")) != window_) {
        owner_ = false;
        text_.reset();
    }
    // Property changes, and answers that come after we stopped waiting for
    // them, need nothing.
    return true;
}

// --- reading

std::optional<std::string> X11Clipboard::takeProperty(Atom* type) {
    Display* dpy = display_.display();
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // In four-byte units: one past the largest text, to tell it is larger.
    long units = static_cast<long>(kLargestText / 4 + 1);
    std::optional<std::string> bytes;
    if (XGetWindowProperty(dpy, window(), atom("CLIPBOARD"), 0, units, True, AnyPropertyType, type, &format, &count,
                           &after, &data) == Success &&
        after == 0 && (format == 8 || !data || count == 0))
        bytes = std::string(data ? reinterpret_cast<char*>(data) : "", data ? count : 0);
    if (data) XFree(data);
    if (bytes && bytes->size() > kLargestText) bytes.reset();
    return bytes;
}

X11Clipboard::Reply X11Clipboard::convert(Atom target) {
    Display* dpy = display_.display();
    Atom clipboard = atom("CLIPBOARD");
    XDeleteProperty(dpy, window(), clipboard);
    XConvertSelection(dpy, clipboard, target, clipboard, window_, display_.lastTime());
    XEvent ev;
    Reply reply;
    reply.answered = waitFor(
        [&](const XEvent& e) {
            return e.type == SelectionNotify && e.xselection.selection == clipboard && e.xselection.target == target;
        },
        std::chrono::steady_clock::now() + kPatience, ev);
    if (!reply.answered || ev.xselection.property == None) return reply;
    reply.bytes = takeProperty(&reply.type);
    if (reply.type == atom("INCR")) return readPieces();
    return reply;
}

X11Clipboard::Reply X11Clipboard::readPieces() {
    // Deleting the announcement asked for the first piece; deleting each
    // piece asks for the next, and an empty one ends the text.
    Atom clipboard = atom("CLIPBOARD");
    Reply reply;
    std::string all;
    for (;;) {
        XEvent ev;
        reply.answered = waitFor(
            [&](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.atom == clipboard &&
                       e.xproperty.state == PropertyNewValue;
            },
            std::chrono::steady_clock::now() + kPatience, ev);
        if (!reply.answered) return reply;
        auto piece = takeProperty(&reply.type);
        // Too much to paste: the holder gives up on its own in time.
        if (!piece || all.size() + piece->size() > kLargestText) return reply;
        if (piece->empty()) break;
        all += *piece;
    }
    reply.bytes = std::move(all);
    return reply;
}

std::optional<std::string> X11Clipboard::text() {
    Display* dpy = display_.display();
    if (XGetSelectionOwner(dpy, atom("CLIPBOARD")) == None) return std::nullopt;
    for (Atom target : {atom("UTF8_STRING"), XA_STRING}) {
        Reply reply = convert(target);
        // A holder that did not answer is not asked again.
        if (!reply.answered) return std::nullopt;
        if (!reply.bytes) continue;
        if (reply.type == XA_STRING) return convertText(*reply.bytes, "UTF-8", "ISO-8859-1");
        if (reply.type == atom("UTF8_STRING") || reply.type == atom("TEXT")) return reply.bytes;
    }
    return std::nullopt;
}
