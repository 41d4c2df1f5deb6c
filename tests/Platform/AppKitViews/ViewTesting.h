/*
 * RecordingView turns the events it receives into strings in a log, while drawing and layout
 * passes are only counted. A test builds an event with mouse(), hands it to a window, pumps if
 * work is queued, and compares the log.
 */
#pragma once
// Helpers of the view tests: a view that records what reaches it, event
// makers at window coordinates and a run-loop pump.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppKit/NSView.h"
#include "AppKit/NSWindow.h"
#include "Foundation/NSRunLoop.h"

namespace viewtest {

// Runs the main run loop until nothing more is ready.
inline void pump() {
    // A limit in the past makes each pass return without waiting. Later passes pick up work that
    // an earlier one queued.
    for (int i = 0; i < 3; ++i) NSRunLoop::mainRunLoop()->runModeBeforeDate(NSDefaultRunLoopMode, NSDate::distantPast());
}

class RecordingView : public NSView {
public:
    using NSView::NSView;
    static std::shared_ptr<RecordingView> make(CGRect frame, std::string name, bool flipped = false) {
        auto v = std::make_shared<RecordingView>(frame);
        v->name = std::move(name);
        v->flipped = flipped;
        return v;
    }
    bool isFlipped() const override { return flipped; }
    bool acceptsFirstResponder() override { return acceptsFirst; }

    void mouseDown(const std::shared_ptr<NSEvent>& e) override { note("down", e); }
    void mouseDragged(const std::shared_ptr<NSEvent>& e) override { note("dragged", e); }
    void mouseUp(const std::shared_ptr<NSEvent>& e) override { note("up", e); }
    void mouseEntered(const std::shared_ptr<NSEvent>& e) override { note("entered", e); }
    void mouseExited(const std::shared_ptr<NSEvent>& e) override { note("exited", e); }
    void mouseMoved(const std::shared_ptr<NSEvent>& e) override { note("moved", e); }
    void keyDown(const std::shared_ptr<NSEvent>& e) override { log->push_back(name + ":key:" + e->characters()); }
    void scrollWheel(const std::shared_ptr<NSEvent>& e) override { note("scroll", e); }
    void drawRect(CGRect dirty) override {
        // Counted whether or not a draw function is set; an empty one is skipped, since calling it
        // would throw.
        ++draws;
        if (draw) draw(dirty);
    }
    void layout() override { ++layouts; }
    void viewDidChangeEffectiveAppearance() override { log->push_back(name + ":appearance"); }

    std::string name;
    bool flipped = false;
    bool acceptsFirst = false;
    int draws = 0, layouts = 0;
    std::function<void(CGRect)> draw;
    // Held by a shared pointer so that several views can be given one log, which then shows the
    // order of events across them.
    std::shared_ptr<std::vector<std::string>> log = std::make_shared<std::vector<std::string>>();

private:
    void note(const char* what, const std::shared_ptr<NSEvent>& e) {
        // A null view means window coordinates. The point is logged in the view's own coordinates,
        // cut to whole numbers: an unflipped view "a" at (10, 10) in the window, pressed at (15.7,
        // 12), logs "a:down@5,2".
        CGPoint p = convertPointFromView(e->locationInWindow(), nullptr);
        log->push_back(name + ":" + what + "@" + std::to_string(int(p.x)) + "," + std::to_string(int(p.y)));
    }
};

// Only makes the event, with p in window coordinates; the caller sends it.
inline std::shared_ptr<NSEvent> mouse(NSEventType type, CGPoint p, const std::shared_ptr<NSWindow>& w) {
    return NSEvent::mouseEvent(type, p, 0, 0, w);
}

}  // namespace viewtest
