#pragma once
// An icon animated from a multi-frame image file, in one of two modes: in
// the mouse-controlled mode the pointer's horizontal position over the
// icon picks the frame and the shown frame eases towards it at 60 steps a
// second; in the auto-play mode the frames loop at 30 a second. Each mode
// has its own file, set with setSource. Frames are decoded on one
// process-wide background queue, at most 800 pixels on the longer side,
// the frame shown first (the middle one, or frame 0 for auto-play) before
// the others. Display, decoding and timers run only while the view is in a
// window and not hidden; leaving that drops the decoded frames.
//
// Main thread only, except the decoding, which touches nothing but its own
// frames and posts its results back to the main queue; results of a run
// that was reset since are recognised by their generation and dropped.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AppKit/NSImage.h"
#include "Base/FunctionIconImageView.h"
#include "Foundation/NSOperationQueue.h"
#include "Foundation/NSTimer.h"
#include "Foundation/NSURL.h"
#include "NSView/MouseTracker.h"
#include "ZrFlipView/ZrFlipView.h"

class BaseFunctionIconView : public ZrFlipView {
public:
    enum class DisplayMode : long { mouseControlled = 0, autoPlay = 1 };

    explicit BaseFunctionIconView(CGRect frame = CGRectZero);
    // A view of class V with its pointer tracker in place; icons are made
    // this way.
    template <class V = BaseFunctionIconView>
    static std::shared_ptr<V> create(CGRect frame = CGRectZero) {
        auto view = std::make_shared<V>(frame);
        view->updateMouseTracker();
        return view;
    }
    ~BaseFunctionIconView() override;
    std::string className() const override { return "BaseFunctionIconView"; }

    // Called once the current mode's frames are stored and its first is shown.
    const std::function<void()>& onAssetReady() const { return onAssetReady_; }
    void setOnAssetReady(std::function<void()> handler) { onAssetReady_ = std::move(handler); }
    // The names of the two modes' files, kept for the screen that shows the icon.
    const std::optional<std::string>& mouseControlledFileName() const { return mouseControlledFileName_; }
    void setMouseControlledFileName(std::optional<std::string> name) { mouseControlledFileName_ = std::move(name); }
    const std::optional<std::string>& autoPlayFileName() const { return autoPlayFileName_; }
    void setAutoPlayFileName(std::optional<std::string> name) { autoPlayFileName_ = std::move(name); }
    // A mode's file and the number of images in it (CGImageSourceGetCount).
    // The mode's frames are dropped; the next activation or auto-play
    // request decodes the new file.
    void setSource(DisplayMode mode, NSURLPtr url, NSInteger frameCount);

    DisplayMode displayMode() const { return displayMode_; }
    // The pointer is followed exactly while mouse control is enabled and
    // the mode is mouseControlled.
    void setDisplayMode(DisplayMode mode);
    bool isMouseControlEnabled() const { return isMouseControlEnabled_; }
    void setIsMouseControlEnabled(bool on);
    bool playRequested() const { return playRequested_; }
    // Asking for play starts it, or the decoding it waits for.
    void setPlayRequested(bool on);

    bool isDisplayActive() const { return isDisplayActive_; }
    std::optional<NSInteger> currentIndex() const { return currentIndex_; }
    NSInteger targetIndex() const { return targetIndex_; }
    const std::shared_ptr<NSTimer>& frameTimer() const { return frameTimer_; }
    // The decoded frames of a mode: none, or one per image of its file.
    const std::vector<std::shared_ptr<NSImage>>& frames(DisplayMode mode) const;
    const std::shared_ptr<FunctionIconImageView>& imageView();

    // The queue all icons decode on, one operation at a time.
    static const std::shared_ptr<NSOperationQueue>& decodeQueue();

    void layout() override;
    void viewDidMoveToWindow() override;
    void viewDidHide() override;
    void viewDidUnhide() override;

    // Moves the mouse-controlled mode towards a frame (clamped to the file).
    void scrub(NSInteger index);
    // Shows a frame of the current mode (clamped to its frames).
    void showFrame(NSInteger index);
    void updateAutoPlay();

private:
    class FrameAsset;
    using Slots = std::vector<CGImageRef>;

    void updateMouseTracker();
    void pointerMoved(zr::ZrMouseTrackingPhase phase, const std::shared_ptr<NSEvent>& event);
    void activateDisplay();
    void deactivateDisplay();
    void startDecoding(const std::shared_ptr<FrameAsset>& asset, DisplayMode mode);
    void showFirstFrame(const std::shared_ptr<FrameAsset>& asset, long generation, DisplayMode mode,
                        std::size_t index, const CGImageRef& image);
    void finishDecoding(const std::shared_ptr<FrameAsset>& asset, long generation, DisplayMode mode,
                        std::size_t firstIndex, const Slots& slots);
    const std::shared_ptr<FrameAsset>& asset(DisplayMode mode) const;
    void startTimer(double interval, double tolerance, void (BaseFunctionIconView::*step)());
    void stopTimer();
    void scrubStep();
    void autoPlayStep();

    std::function<void()> onAssetReady_;
    std::optional<std::string> mouseControlledFileName_;
    std::optional<std::string> autoPlayFileName_;
    DisplayMode displayMode_ = DisplayMode::mouseControlled;
    bool isMouseControlEnabled_ = true;
    std::shared_ptr<FrameAsset> mouseAsset_;
    std::shared_ptr<FrameAsset> autoAsset_;
    bool isDisplayActive_ = false;
    std::optional<NSInteger> currentIndex_;
    NSInteger targetIndex_ = 0;
    std::shared_ptr<NSTimer> frameTimer_;
    bool playRequested_ = false;
    std::shared_ptr<FunctionIconImageView> imageView_;
};
