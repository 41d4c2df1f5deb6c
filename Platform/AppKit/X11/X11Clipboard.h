#pragma once
// The desktop's clipboard (the CLIPBOARD selection) behind the general
// pasteboard. Offered text is served from a small window of ours that is
// never mapped, as UTF8_STRING, TEXT (as UTF-8), STRING (Latin-1, '?' for
// what Latin-1 lacks) and any of those through MULTIPLE; text longer than
// one request of the connection can carry is refused rather than sent in
// pieces (INCR), which with big requests leaves megabytes. Another client's
// text is read by converting the selection to UTF8_STRING (else STRING),
// in pieces when its holder sends it so, waiting a bounded time for each
// answer; meanwhile our own clipboard's requests are still served and every
// other event stays queued, in order, for the display's next turn. Main
// thread only.

#include <X11/Xlib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "AppKit/NSPasteboard.h"

class X11Display;

class X11Clipboard : public NSPasteboardClipboard {
public:
    // Its window goes with the display's connection.
    explicit X11Clipboard(X11Display& display) : display_(display) {}
    X11Clipboard(const X11Clipboard&) = delete;
    X11Clipboard& operator=(const X11Clipboard&) = delete;

    void offer(std::optional<std::string> text) override;
    bool isOwner() const override { return owner_; }
    std::optional<std::string> text() override;

    // Handles `ev` when it is the clipboard's (an event on its window);
    // false otherwise.
    bool handle(const XEvent& ev);

private:
    using Deadline = std::chrono::steady_clock::time_point;
    struct Reply {
        bool answered = false;
        std::optional<std::string> bytes;
        Atom type = None;
    };
    ::Window window();
    // Whether `ev` is about our window (the only events it gets).
    bool isOwnEvent(const XEvent& ev) const;
    Atom atom(const char* name);
    // Waits until an event on our window satisfies `wanted`, handling the
    // others on it meanwhile; false at the deadline.
    bool waitFor(const std::function<bool(const XEvent&)>& wanted, Deadline deadline, XEvent& out);
    // The server's time now, for a claim that no event of ours stamps.
    Time serverTime();
    Reply convert(Atom target);
    Reply readPieces();
    // Reads and deletes our window's transfer property; none when it holds
    // more than a paste may take.
    std::optional<std::string> takeProperty(Atom* type);
    void serve(const XSelectionRequestEvent& request);
    // Writes `target` of our text to `property` of `requestor`; false when
    // we cannot give that target.
    bool put(::Window requestor, Atom target, Atom property);
    bool putMultiple(::Window requestor, Atom property);
    std::size_t largestProperty();

    X11Display& display_;
    ::Window window_ = 0;
    bool owner_ = false;
    std::optional<std::string> text_;
    Time ownedSince_ = CurrentTime;
    std::size_t largestProperty_ = 0;
};
