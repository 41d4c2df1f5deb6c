#pragma once
// Subviews and tracking areas in bulk. The removing operations walk a copy
// of the list taken before the first removal. Main thread only.

#include <functional>
#include <memory>
#include <vector>

#include "AppKit/NSView.h"

namespace zr {

// Adds each view in order (later ones on top).
void addSubviews(NSView& view, const std::vector<std::shared_ptr<NSView>>& from);
void removeAllSubviews(NSView& view);

// A class to match views against, subclasses included; empty for none.
using ViewClass = std::function<bool(const NSView&)>;
template <class T>
ViewClass viewClass() {
    return [](const NSView& v) { return dynamic_cast<const T*>(&v) != nullptr; };
}
// Removes every subview of the class; with no class, nothing.
void removeSubviews(NSView& view, const ViewClass& ofClass);

// A new area (no user info) added to the view and returned.
std::shared_ptr<NSTrackingArea> addMouseTrackingArea(NSView& view, CGRect rect, NSTrackingAreaOptions options,
                                                     const std::shared_ptr<NSResponder>& owner);
// The same over the view's bounds, owned by the view itself.
std::shared_ptr<NSTrackingArea> addMouseTracking(NSView& view, NSTrackingAreaOptions options);
void removeAllTrackingAreas(NSView& view);

}  // namespace zr
