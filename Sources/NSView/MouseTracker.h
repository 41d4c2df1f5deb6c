#pragma once
// Pointer activity over a view reported to one closure, without
// subclassing the view: the view keeps one tracker, which owns a tracking
// area of the view and turns entered, moved, exited and cancelled messages
// into phases. The tracker holds the view weakly and stops delivering once
// the view is gone. Main thread only.
//
//   zr::setMouseTracking(*tile, NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways | NSTrackingInVisibleRect,
//                        [](NSView& v, zr::ZrMouseTrackingPhase phase, const auto&) { highlight(v, phase); });

#include <functional>
#include <memory>

#include "AppKit/NSView.h"

namespace zr {

enum class ZrMouseTrackingPhase { entered = 0, moved = 1, exited = 2, cancelled = 3 };

using MouseTrackingHandler =
    std::function<void(NSView& view, ZrMouseTrackingPhase phase, const std::shared_ptr<NSEvent>& event)>;

// Replaces the view's tracker: the old one's area leaves the view first.
// The new area has a zero rectangle, so the options should include
// NSTrackingInVisibleRect.
void setMouseTracking(NSView& view, NSTrackingAreaOptions options, MouseTrackingHandler handler);
// Stops and drops the view's tracker, if any.
void removeMouseTracking(NSView& view);

}  // namespace zr
