#include "NSView/MouseTracker.h"

#include <any>

namespace zr {
namespace {

const char kTrackerKey = 0;

// Owns the view's tracking area and answers its messages. The area does not
// keep its owner alive; the view does, through its attachment.
class ZrMouseTracker : public NSResponder {
public:
    ZrMouseTracker(const std::shared_ptr<NSView>& view, MouseTrackingHandler handler, NSTrackingAreaOptions options)
        : view_(view), handler_(std::move(handler)), options_(options) {}
    // Also reached when the view releases the tracker; the area is then
    // removed only if the view is still there.
    ~ZrMouseTracker() override { stop(); }
    std::string className() const override { return "ZrMouseTracker"; }

    void start() {
        auto view = view_.lock();
        if (!view) return;
        trackingArea_ = std::make_shared<NSTrackingArea>(CGRectZero, options_, self<NSResponder>());
        view->addTrackingArea(trackingArea_);
    }

    void stop() {
        if (trackingArea_) {
            if (auto view = view_.lock()) view->removeTrackingArea(trackingArea_);
            trackingArea_ = nullptr;
        }
        handler_ = nullptr;
    }

    void mouseEntered(const std::shared_ptr<NSEvent>& e) override { deliver(ZrMouseTrackingPhase::entered, e); }
    void mouseMoved(const std::shared_ptr<NSEvent>& e) override { deliver(ZrMouseTrackingPhase::moved, e); }
    void mouseExited(const std::shared_ptr<NSEvent>& e) override { deliver(ZrMouseTrackingPhase::exited, e); }
    void mouseCancelled(const std::shared_ptr<NSEvent>& e) override { deliver(ZrMouseTrackingPhase::cancelled, e); }

private:
    void deliver(ZrMouseTrackingPhase phase, const std::shared_ptr<NSEvent>& e) {
        auto view = view_.lock();
        if (!view || !handler_) return;
        // A copy: the handler may replace or remove this very tracker.
        auto handler = handler_;
        handler(*view, phase, e);
    }

    std::weak_ptr<NSView> view_;
    MouseTrackingHandler handler_;
    NSTrackingAreaOptions options_;
    std::shared_ptr<NSTrackingArea> trackingArea_;
};

}  // namespace

void setMouseTracking(NSView& view, NSTrackingAreaOptions options, MouseTrackingHandler handler) {
    removeMouseTracking(view);
    auto tracker = std::make_shared<ZrMouseTracker>(view.self<NSView>(), std::move(handler), options);
    tracker->start();
    view.setAttachment(&kTrackerKey, std::shared_ptr<ZrMouseTracker>(tracker));
}

void removeMouseTracking(NSView& view) {
    if (auto tracker = view.attachmentAs<std::shared_ptr<ZrMouseTracker>>(&kTrackerKey)) (*tracker)->stop();
    view.setAttachment(&kTrackerKey, {});
}

}  // namespace zr
