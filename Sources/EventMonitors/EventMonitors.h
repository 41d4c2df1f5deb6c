#pragma once
// Event monitors installed on behalf of any object, which keeps their
// tokens so that it can remove one monitor or all of its monitors later.
// A global monitor sees events meant for other applications; a local one
// sees this application's events before dispatch and may change or swallow
// them. The platform keeps a monitor running until it is removed, also
// after its owner is gone. Main thread only.
//
//   zr::addEventMonitor(*self, NSEventMaskLeftMouseDown | NSEventMaskRightMouseDown,
//                       [](const auto& e) { closePanel(); return e; });
//   ...
//   zr::removeAllMonitors(*self);

#include <memory>
#include <optional>
#include <vector>

#include "AppKit/NSEvent.h"

namespace zr {

using MonitorToken = std::shared_ptr<NSObject>;

// Each returns the platform's token (null when it refused) and keeps a
// present one on the owner.
MonitorToken addGlobalEventMonitor(NSObject& owner, NSEventMask mask, NSEvent::GlobalHandler handler);
MonitorToken addLocalEventMonitor(NSObject& owner, NSEventMask mask, NSEvent::LocalHandler handler);
// A global monitor that calls the handler and ignores its answer, then a
// local one with the handler itself; tokens kept global first.
void addEventMonitor(NSObject& owner, NSEventMask mask, NSEvent::LocalHandler handler);

void addMonitor(NSObject& owner, const MonitorToken& token);
// Appends in order; an empty list changes nothing.
void addMonitors(NSObject& owner, const std::vector<MonitorToken>& tokens);
// Removes the monitor from the platform (whether or not the owner holds
// it), then every entry of the owner's list that is this very token.
void removeMonitor(NSObject& owner, const MonitorToken& token);
// Removes each monitor of the owner's list in order and empties the list.
void removeAllMonitors(NSObject& owner);

// The owner's list, none until a token was first added.
std::optional<std::vector<MonitorToken>> eventMonitors(const NSObject& owner);

}  // namespace zr
