/*
 * Applies AppKit's one-at-a-time calls for subviews and tracking areas to whole lists, and builds
 * tracking areas for a view.
 */
#include "NSView/ViewHierarchy.h"

namespace zr {

void addSubviews(NSView& view, const std::vector<std::shared_ptr<NSView>>& from) {
    for (const auto& subview : from) view.addSubview(subview);
}

void removeAllSubviews(NSView& view) {
    // Each removal changes the view's own list, so the loop needs this separate copy.
    const auto subviews = view.subviews();
    for (const auto& subview : subviews) subview->removeFromSuperview();
}

void removeSubviews(NSView& view, const ViewClass& ofClass) {
    // Calling an empty std::function would throw, so no class means no removal.
    if (!ofClass) return;
    const auto subviews = view.subviews();
    for (const auto& subview : subviews)
        if (ofClass(*subview)) subview->removeFromSuperview();
}

std::shared_ptr<NSTrackingArea> addMouseTrackingArea(NSView& view, CGRect rect, NSTrackingAreaOptions options,
                                                     const std::shared_ptr<NSResponder>& owner) {
    auto area = std::make_shared<NSTrackingArea>(rect, options, owner);
    view.addTrackingArea(area);
    return area;
}

std::shared_ptr<NSTrackingArea> addMouseTracking(NSView& view, NSTrackingAreaOptions options) {
    // The rectangle is the bounds at this moment; without NSTrackingInVisibleRect in the options
    // it does not follow later resizing.
    return addMouseTrackingArea(view, view.bounds(), options, view.self<NSResponder>());
}

void removeAllTrackingAreas(NSView& view) {
    for (const auto& area : view.trackingAreas()) view.removeTrackingArea(area);
}

}  // namespace zr
