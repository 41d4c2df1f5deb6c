#pragma once
// Drives running animations on the main thread. While at least one client
// has an animation in progress, a repeating timer on the main run loop (in
// the common modes) ticks at the display rate; with nothing running there
// is no timer, so an idle program never wakes for drawing. Clients mark
// what they show for display as they advance; the display pass that follows
// each tick draws the frame.

#include <memory>
#include <vector>

class NSTimer;

// Anything with animations in progress: layers, and the view animator.
class CAAnimationClient {
public:
    virtual ~CAAnimationClient() = default;
    // Brings the client to `now` (stopping what ended); false once nothing
    // of it runs any more.
    virtual bool advanceAnimations(double now) = 0;
};

class CAAnimationEngine {
public:
    static CAAnimationEngine& shared();

    // Ticks `client` until it reports that nothing runs; held weakly.
    void add(const std::shared_ptr<CAAnimationClient>& client);
    // Drops `client` at once (it has nothing running any more); the timer
    // stops with the last client.
    void remove(const CAAnimationClient* client);
    bool isTicking() const;
    // Frames per second of the display, 60 unless set.
    double frameRate() const { return frameRate_; }
    void setFrameRate(double fps);
    // One tick now, as the timer does.
    void tick();

private:
    void ensureTimer();
    void stopTimer();

    std::vector<std::weak_ptr<CAAnimationClient>> clients_;
    std::shared_ptr<NSTimer> timer_;
    double frameRate_ = 60;
};
