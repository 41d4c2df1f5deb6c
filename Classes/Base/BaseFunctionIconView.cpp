/*
 * Decodes the frames of an icon in the background and shows them one at a time, following either
 * the pointer or a repeating timer. Becoming visible queues a decode for both modes; each run
 * posts its first frame early and the full set at the end, and the full set is what scrubbing and
 * auto-play need. Pointer moves only set a target, and the timer walks the shown frame there. Both
 * modes share one timer, one current index and one image view, so a step checks the mode before it
 * acts. Hiding the view stops the timer and resets both assets.
 */
#include "Base/BaseFunctionIconView.h"

#include <algorithm>
#include <cmath>

#include "Base/FunctionIconFrames.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSRunLoop.h"
#include "ImageIO/CGImageSource.h"

// The frames of one file. Main thread only; a decode run reaches it
// through a weak reference posted back to the main queue.
class BaseFunctionIconView::FrameAsset {
public:
    NSURLPtr url;
    // Given by the caller through setSource, not read from the file; it sizes a run's slots and
    // decides when the set is complete.
    NSInteger frameCount = 0;
    std::vector<std::shared_ptr<NSImage>> frames;
    // Raised at each start of decoding and each reset: a result carrying
    // an older value is stale.
    long generation = 0;
    bool isDecoding = false;
    std::shared_ptr<NSBlockOperation> decodeOperation;

    // A count of 0 is not complete, although the empty frame list would match it.
    bool isComplete() const { return frameCount >= 1 && frames.size() == static_cast<std::size_t>(frameCount); }

    // Cancelling only asks a running block to stop at its next check, so the raised generation is
    // what rejects results already posted to the main queue. The file and its count stay, which
    // lets the next activation decode again.
    void reset() {
        ++generation;
        if (decodeOperation) decodeOperation->cancel();
        decodeOperation = nullptr;
        frames.clear();
        isDecoding = false;
    }
};

namespace {

constexpr NSTrackingAreaOptions kPointerOptions =
    NSTrackingMouseEnteredAndExited | NSTrackingMouseMoved | NSTrackingActiveAlways | NSTrackingInVisibleRect;
constexpr double kScrubInterval = 1.0 / 60, kScrubTolerance = 0.002;
constexpr double kPlayInterval = 1.0 / 30, kPlayTolerance = 0.003;
constexpr double kScrubShare = 0.22;
// Keeps the right edge inside the file: with 30 frames a ratio of 1 would give frame 30, one past
// the last, while this gives floor(29.99997) = 29.
constexpr double kMaxPointerRatio = 0.999999;

NSInteger middleOf(NSInteger count) { return count >= 1 ? count / 2 : 0; }

}  // namespace

// No pointer tracker is set here, because it holds the view weakly and the view has no shared
// owner while its constructor runs; create does it afterwards.
BaseFunctionIconView::BaseFunctionIconView(CGRect frame)
    : ZrFlipView(frame), mouseAsset_(std::make_shared<FrameAsset>()), autoAsset_(std::make_shared<FrameAsset>()) {
    addSubview(imageView());
}

// The run loop holds the timer too, so dropping the member alone would not stop it. Cancelling the
// runs frees the shared queue for other icons sooner.
BaseFunctionIconView::~BaseFunctionIconView() {
    if (frameTimer_) frameTimer_->invalidate();
    for (auto* a : {mouseAsset_.get(), autoAsset_.get()})
        if (a->decodeOperation) a->decodeOperation->cancel();
}

const std::shared_ptr<NSOperationQueue>& BaseFunctionIconView::decodeQueue() {
    static const std::shared_ptr<NSOperationQueue> queue = [] {
        auto q = NSOperationQueue::create();
        q->setName("com.velmora.function-icon.decode");
        q->setQualityOfService(NSQualityOfService::userInitiated);
        q->setMaxConcurrentOperationCount(1);
        return q;
    }();
    return queue;
}

const std::shared_ptr<FunctionIconImageView>& BaseFunctionIconView::imageView() {
    if (!imageView_) imageView_ = std::make_shared<FunctionIconImageView>();
    return imageView_;
}

const std::shared_ptr<BaseFunctionIconView::FrameAsset>& BaseFunctionIconView::asset(DisplayMode mode) const {
    return mode == DisplayMode::autoPlay ? autoAsset_ : mouseAsset_;
}

const std::vector<std::shared_ptr<NSImage>>& BaseFunctionIconView::frames(DisplayMode mode) const {
    return asset(mode)->frames;
}

// --- settings

void BaseFunctionIconView::setSource(DisplayMode mode, NSURLPtr url, NSInteger frameCount) {
    const auto& a = asset(mode);
    // Reset comes before the new file goes in, so a run still reading the old one cannot deliver
    // its frames.
    a->reset();
    a->url = std::move(url);
    a->frameCount = frameCount;
}

void BaseFunctionIconView::setDisplayMode(DisplayMode mode) {
    displayMode_ = mode;
    updateMouseTracker();
}

void BaseFunctionIconView::setIsMouseControlEnabled(bool on) {
    isMouseControlEnabled_ = on;
    updateMouseTracker();
}

void BaseFunctionIconView::setPlayRequested(bool on) {
    playRequested_ = on;
    if (on) updateAutoPlay();
}

void BaseFunctionIconView::updateMouseTracker() {
    // The old tracker goes first in every case: leaving mouse mode then ends with none, and
    // enabling control again does not add a second.
    zr::removeMouseTracking(*this);
    if (!isMouseControlEnabled_ || displayMode_ != DisplayMode::mouseControlled) return;
    // The tracker holds the view weakly and hands it back.
    zr::setMouseTracking(*this, kPointerOptions,
                         [](NSView& view, zr::ZrMouseTrackingPhase phase, const std::shared_ptr<NSEvent>& event) {
                             static_cast<BaseFunctionIconView&>(view).pointerMoved(phase, event);
                         });
}

void BaseFunctionIconView::pointerMoved(zr::ZrMouseTrackingPhase phase, const std::shared_ptr<NSEvent>& event) {
    NSInteger count = mouseAsset_->frameCount;
    if (count < 1) return;
    if (phase == zr::ZrMouseTrackingPhase::exited || phase == zr::ZrMouseTrackingPhase::cancelled) {
        // When the pointer leaves, the icon eases back to the middle frame, the one this mode
        // starts with.
        scrub(count / 2);
        return;
    }
    CGFloat width = bounds().size.width;
    if (!event || !(width > 0)) return;
    CGFloat x = convertPointFromView(event->locationInWindow(), nullptr).x;
    double ratio = x / width;
    if (!(ratio > 0)) ratio = 0;  // also a ratio that is not a number
    ratio = std::min(ratio, kMaxPointerRatio);
    // For example, x = 50 in a view 200 wide gives 0.25, and with 30 frames floor(7.5) = frame 7.
    scrub(static_cast<NSInteger>(std::floor(static_cast<double>(count) * ratio)));
}

// --- view life

void BaseFunctionIconView::layout() {
    ZrFlipView::layout();
    imageView()->setFrame(bounds());
}

void BaseFunctionIconView::viewDidMoveToWindow() {
    ZrFlipView::viewDidMoveToWindow();
    if (window() && !isHiddenOrHasHiddenAncestor())
        activateDisplay();
    else
        deactivateDisplay();
}

void BaseFunctionIconView::viewDidHide() {
    ZrFlipView::viewDidHide();
    deactivateDisplay();
}

void BaseFunctionIconView::viewDidUnhide() {
    ZrFlipView::viewDidUnhide();
    if (window()) activateDisplay();
}

void BaseFunctionIconView::activateDisplay() {
    // Entering a window and being unhidden both lead here, and a second call must not clear the
    // index of a frame already on show.
    if (isDisplayActive_) return;
    isDisplayActive_ = true;
    currentIndex_.reset();
    DisplayMode other = displayMode_ == DisplayMode::autoPlay ? DisplayMode::mouseControlled : DisplayMode::autoPlay;
    // The queue runs one operation at a time, so adding the current mode first gets its frames
    // ready before the other mode's.
    startDecoding(asset(displayMode_), displayMode_);
    startDecoding(asset(other), other);
    // The frames were dropped at the last deactivation, so this cannot start the timer yet;
    // finishDecoding asks again once they are stored.
    if (playRequested_) updateAutoPlay();
}

void BaseFunctionIconView::deactivateDisplay() {
    isDisplayActive_ = false;
    stopTimer();
    mouseAsset_->reset();
    autoAsset_->reset();
    currentIndex_.reset();
}

// --- decoding

void BaseFunctionIconView::startDecoding(const std::shared_ptr<FrameAsset>& a, DisplayMode mode) {
    // These checks make repeated calls harmless: a run under way or a complete set is left alone,
    // which updateAutoPlay relies on.
    if (!isDisplayActive_ || a->isDecoding || !a->url || a->frameCount < 1 || a->isComplete()) return;
    a->isDecoding = true;
    // The run carries this number back to the main queue, where a reset or a newer run in between
    // makes it differ from the asset's.
    long generation = ++a->generation;
    auto operation = NSBlockOperation::create();
    a->decodeOperation = operation;

    // The operation owns its block, so a strong reference to it from inside would keep both alive
    // for good.
    std::weak_ptr<NSBlockOperation> weakOperation = operation;
    std::weak_ptr<FrameAsset> weakAsset = a;
    std::weak_ptr<BaseFunctionIconView> weakView = self<BaseFunctionIconView>();
    auto url = a->url;
    auto count = static_cast<std::size_t>(a->frameCount);
    // The block only checks the operation; the view and the asset are
    // touched on the main queue alone, where the posted steps find them or not.
    operation->addExecutionBlock([weakOperation, weakAsset, weakView, url, generation, mode, count] {
        auto cancelled = [&] {
            auto op = weakOperation.lock();
            return !op || op->isCancelled();
        };
        auto main = DispatchQueue::main();
        if (cancelled()) return;
        CGImageSourceOptions noCache;
        noCache.shouldCache = false;
        auto source = CGImageSourceCreateWithURL(url, noCache);
        if (!source) {
            // Clearing the flag on the main queue lets a later request try the file again.
            main->async([weakAsset, generation] {
                auto a = weakAsset.lock();
                if (!a || a->generation != generation) return;
                a->isDecoding = false;
                a->decodeOperation = nullptr;
            });
            return;
        }
        // The same choice as the target set in finishDecoding: of 30 frames, the mouse mode starts
        // at 15 and auto-play at 0.
        std::size_t first = mode == DisplayMode::autoPlay ? 0 : count / 2;
        Slots slots(count);
        slots[first] = zr::decodeIconFrame(source, first);
        if (slots[first])
            main->async([weakView, weakAsset, generation, mode, first, image = slots[first]] {
                auto view = weakView.lock();
                auto a = weakAsset.lock();
                if (view && a) view->showFirstFrame(a, generation, mode, first, image);
            });
        for (std::size_t i = 0; i < count; ++i) {
            if (i == first) continue;
            // Checked before each frame, so a cancelled run holds up the shared queue for one
            // frame at most.
            if (cancelled()) return;
            slots[i] = zr::decodeIconFrame(source, i);
        }
        if (cancelled()) return;
        main->async([weakView, weakAsset, generation, mode, first, slots = std::move(slots)] {
            auto view = weakView.lock();
            auto a = weakAsset.lock();
            if (view && a) view->finishDecoding(a, generation, mode, first, slots);
        });
    });
    decodeQueue()->addOperation(operation);
}

void BaseFunctionIconView::showFirstFrame(const std::shared_ptr<FrameAsset>& a, long generation, DisplayMode mode,
                                          std::size_t index, const CGImageRef& image) {
    // The mode may have changed since the run began, and then this frame belongs to a file that is
    // not on show.
    if (a->generation != generation || !isDisplayActive_ || displayMode_ != mode) return;
    currentIndex_ = static_cast<NSInteger>(index);
    // The image is set directly because the asset's frame list is still empty, and showFrame would
    // return without doing anything.
    imageView()->setImage(NSImage::initWithCGImage(image, CGSizeZero));
    imageView()->setNeedsDisplay(true);
}

void BaseFunctionIconView::finishDecoding(const std::shared_ptr<FrameAsset>& a, long generation, DisplayMode mode,
                                          std::size_t firstIndex, const Slots& slots) {
    if (a->generation != generation || !isDisplayActive_) return;
    a->isDecoding = false;
    a->decodeOperation = nullptr;
    // Stands in for frames that failed to decode: the first-shown frame, or else the earliest one
    // that worked. If none did, the list stays empty and the asset counts as incomplete.
    CGImageRef filler = slots[firstIndex];
    if (!filler) {
        auto found = std::find_if(slots.begin(), slots.end(), [](const CGImageRef& s) { return s != nullptr; });
        if (found == slots.end()) return;
        filler = *found;
    }
    // Frames that share a bitmap share one image.
    auto fillerImage = NSImage::initWithCGImage(filler, CGSizeZero);
    // Every slot gets an image, so the list is as long as the file's count. With slots A, none, C,
    // D and first index 2, the result is A, C, C, D.
    a->frames.clear();
    a->frames.reserve(slots.size());
    for (const auto& slot : slots)
        a->frames.push_back(slot && slot != filler ? NSImage::initWithCGImage(slot, CGSizeZero) : fillerImage);
    // The other mode's frames are kept for a later switch, without touching the display or calling
    // the ready handler.
    if (mode != displayMode_) return;
    // showFirstFrame may have recorded this very index, and showFrame skips a frame it believes is
    // already up.
    currentIndex_.reset();
    if (mode == DisplayMode::autoPlay) {
        targetIndex_ = 0;
        showFrame(0);
        if (playRequested_) updateAutoPlay();
    } else {
        targetIndex_ = a->frameCount / 2;
        showFrame(targetIndex_);
    }
    if (onAssetReady_) onAssetReady_();
}

// --- showing frames

void BaseFunctionIconView::showFrame(NSInteger index) {
    const auto& list = asset(displayMode_)->frames;
    if (list.empty()) return;
    index = std::clamp<NSInteger>(index, 0, static_cast<NSInteger>(list.size()) - 1);
    if (currentIndex_ && *currentIndex_ == index) return;
    currentIndex_ = index;
    imageView()->setImage(list[static_cast<std::size_t>(index)]);
    imageView()->setNeedsDisplay(true);
}

void BaseFunctionIconView::scrub(NSInteger index) {
    // Pointer moves are ignored until the whole set is stored, since a walk may pass through any
    // frame.
    if (!isDisplayActive_ || displayMode_ != DisplayMode::mouseControlled || !mouseAsset_->isComplete()) return;
    targetIndex_ = std::clamp<NSInteger>(index, 0, mouseAsset_->frameCount - 1);
    if (currentIndex_ && *currentIndex_ == targetIndex_) {
        stopTimer();
        return;
    }
    if (frameTimer_) return;  // the running timer walks to the new target
    startTimer(kScrubInterval, kScrubTolerance, &BaseFunctionIconView::scrubStep);
}

void BaseFunctionIconView::scrubStep() {
    if (displayMode_ == DisplayMode::mouseControlled) {
        // With no frame recorded, this tick puts up the middle one and the next ticks walk from
        // there.
        if (!currentIndex_) {
            showFrame(middleOf(mouseAsset_->frameCount));
            return;
        }
        NSInteger distance = targetIndex_ - *currentIndex_;
        if (distance != 0) {
            NSInteger magnitude = distance < 0 ? -distance : distance;
            // Covers 22% of what is left, rounded up, so the walk slows near its end but still
            // arrives. From 15 to 25 it shows 18, 20, 22, 23, 24, 25.
            auto step = std::max<NSInteger>(
                1, static_cast<NSInteger>(std::ceil(static_cast<double>(magnitude) * kScrubShare)));
            step = std::min(step, magnitude);
            showFrame(*currentIndex_ + (distance < 0 ? -step : step));
            if (currentIndex_ != targetIndex_) return;
        }
    }
    stopTimer();
}

void BaseFunctionIconView::updateAutoPlay() {
    if (!isDisplayActive_) return;
    if (displayMode_ == DisplayMode::autoPlay && playRequested_ && autoAsset_->isComplete()) {
        // Replacing the member would leave the old timer ticking in the run loop, so it is
        // invalidated first.
        stopTimer();
        startTimer(kPlayInterval, kPlayTolerance, &BaseFunctionIconView::autoPlayStep);
        return;
    }
    startDecoding(autoAsset_, DisplayMode::autoPlay);
}

void BaseFunctionIconView::autoPlayStep() {
    if (displayMode_ != DisplayMode::autoPlay || autoAsset_->frames.empty() || autoAsset_->frameCount < 1) {
        stopTimer();
        return;
    }
    // With no frame recorded, -1 + 1 starts at 0; after frame 29 of 30 the remainder wraps to 0.
    showFrame((currentIndex_.value_or(-1) + 1) % autoAsset_->frameCount);
}

// --- the one timer

void BaseFunctionIconView::startTimer(double interval, double tolerance, void (BaseFunctionIconView::*step)()) {
    std::weak_ptr<BaseFunctionIconView> weakView = self<BaseFunctionIconView>();
    frameTimer_ = NSTimer::timerWithTimeInterval(interval, true, [weakView, step](const std::shared_ptr<NSTimer>& t) {
        auto view = weakView.lock();
        if (!view) {
            t->invalidate();
            return;
        }
        ((*view).*step)();
    });
    frameTimer_->setTolerance(tolerance);
    // The common modes keep the icon moving while the run loop tracks events, such as during a
    // scroll.
    NSRunLoop::mainRunLoop()->addTimer(frameTimer_, NSRunLoopCommonModes);
}

// The member must become null, because scrub takes a timer that is set as one still running.
void BaseFunctionIconView::stopTimer() {
    if (frameTimer_) frameTimer_->invalidate();
    frameTimer_ = nullptr;
}
