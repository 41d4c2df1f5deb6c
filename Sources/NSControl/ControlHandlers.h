#pragma once
// A click closure in place of a target and action, and a flag that lets
// the pointer through a control, both kept on the control itself. Setting
// the closure (even to none) makes the control its own target with the
// controlClicked action, replacing any earlier target and action; a target
// or action set later disconnects the closure without removing it. A
// closure that holds its own control strongly keeps both alive until it is
// replaced. Main thread only.
//
//   zr::setClickedHandler(*button, [](NSControl& c) { openSettings(); });

#include <functional>
#include <memory>

#include "AppKit/NSControl.h"

namespace zr {

using ClickedHandler = std::function<void(NSControl& control)>;

ClickedHandler clickedHandler(const NSControl& control);
void setClickedHandler(NSControl& control, ClickedHandler handler);
// The action that setClickedHandler installs: calls the control's closure,
// if it has one.
void controlClicked(NSControl& control);

// True: hit testing finds no control here, so clicks reach what lies behind.
bool ignoresMouseEvents(const NSControl& control);
void setIgnoresMouseEvents(NSControl& control, bool ignores);

}  // namespace zr
