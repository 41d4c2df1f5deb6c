#pragma once
// Helpers of the view extension tests: a view that counts the frames it is
// given and a window that records how it is moved.

#include <memory>
#include <vector>

#include "AppKit/NSView.h"
#include "AppKit/NSWindow.h"

namespace viewext {

class CountingView : public NSView {
public:
    using NSView::NSView;
    static std::shared_ptr<CountingView> make(CGRect frame) { return std::make_shared<CountingView>(frame); }
    void setFrame(CGRect frame) override {
        frames.push_back(frame);
        NSView::setFrame(frame);
    }
    std::vector<CGRect> frames;
};

class RecordingWindow : public NSWindow {
public:
    using NSWindow::NSWindow;
    void setFrame(CGRect frame, bool display) override {
        moves.push_back({frame, display});
        NSWindow::setFrame(frame, display);
    }
    struct Move {
        CGRect frame;
        bool display;
    };
    std::vector<Move> moves;
};

inline bool same(CGRect a, CGRect b) {
    return a.origin.x == b.origin.x && a.origin.y == b.origin.y && a.size.width == b.size.width &&
           a.size.height == b.size.height;
}

}  // namespace viewext
