#pragma once
// A region of a view that reports the pointer entering, moving inside and
// leaving it to an owner. The area does not keep its owner alive. With the
// in-visible-rect option the rectangle given is ignored and the area is
// always the view's visible rectangle.

#include <any>
#include <memory>

#include "AppKit/NSResponder.h"
#include "CoreGraphics/CGGeometry.h"

using NSTrackingAreaOptions = unsigned long;
inline constexpr NSTrackingAreaOptions NSTrackingMouseEnteredAndExited = 0x01;
inline constexpr NSTrackingAreaOptions NSTrackingMouseMoved = 0x02;
inline constexpr NSTrackingAreaOptions NSTrackingCursorUpdate = 0x04;
inline constexpr NSTrackingAreaOptions NSTrackingActiveWhenFirstResponder = 0x10;
inline constexpr NSTrackingAreaOptions NSTrackingActiveInKeyWindow = 0x20;
inline constexpr NSTrackingAreaOptions NSTrackingActiveInActiveApp = 0x40;
inline constexpr NSTrackingAreaOptions NSTrackingActiveAlways = 0x80;
inline constexpr NSTrackingAreaOptions NSTrackingAssumeInside = 0x100;
inline constexpr NSTrackingAreaOptions NSTrackingInVisibleRect = 0x200;
inline constexpr NSTrackingAreaOptions NSTrackingEnabledDuringMouseDrag = 0x400;

class NSTrackingArea : public NSObject {
public:
    NSTrackingArea(CGRect rect, NSTrackingAreaOptions options, const std::shared_ptr<NSResponder>& owner,
                   std::any userInfo = {})
        : rect_(rect), options_(options), owner_(owner), userInfo_(std::move(userInfo)),
          inside_((options & NSTrackingAssumeInside) != 0) {}
    std::string className() const override { return "NSTrackingArea"; }

    CGRect rect() const { return rect_; }
    NSTrackingAreaOptions options() const { return options_; }
    std::shared_ptr<NSResponder> owner() const { return owner_.lock(); }
    const std::any& userInfo() const { return userInfo_; }

    // Whether the pointer was inside at the last movement the window saw;
    // kept by the window.
    bool isInside() const { return inside_; }
    void setInside(bool inside) { inside_ = inside; }

private:
    CGRect rect_;
    NSTrackingAreaOptions options_;
    std::weak_ptr<NSResponder> owner_;
    std::any userInfo_;
    bool inside_;
};
