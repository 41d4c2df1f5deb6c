#pragma once
// Per-thread run loops: timers per mode, file-descriptor sources, the main
// dispatch queue (main run loop only) and wake-ups from other threads.
//
// A run loop runs only on its own thread (the main run loop on the main
// thread); the run calls return false at once on any other thread. Adding
// and removing timers and sources, stop and wakeUp work from any thread.
// Waiting follows the process clock: on the system clock the run loop sleeps
// in poll until the next deadline; on a manual clock it waits without a
// timeout and re-checks whenever the clock is advanced. As on the platform,
// a limit date is turned into a span of monotonic time when a run starts.

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"

class ClockDeadline;
class NSTimer;

using NSRunLoopMode = std::string;
extern const NSRunLoopMode NSDefaultRunLoopMode;        // "kCFRunLoopDefaultMode"
extern const NSRunLoopMode NSRunLoopCommonModes;        // "kCFRunLoopCommonModes"
extern const NSRunLoopMode NSEventTrackingRunLoopMode;  // "NSEventTrackingRunLoopMode"
extern const NSRunLoopMode NSModalPanelRunLoopMode;     // "NSModalPanelRunLoopMode"

class NSRunLoop : public NSObject {
public:
    // The run loop of the calling thread, made on first use (the main run
    // loop on the main thread).
    static std::shared_ptr<NSRunLoop> currentRunLoop();
    // The main thread's run loop, made on first use from any thread.
    static std::shared_ptr<NSRunLoop> mainRunLoop();
    // True for the modes of the common set: default, event tracking and
    // modal panel.
    static bool isCommonMode(const NSRunLoopMode& mode);

    std::string className() const override { return "NSRunLoop"; }

    // Schedules the timer in `mode` (the common modes place it in every
    // common mode). The run loop retains the timer until it is invalidated.
    // An invalid timer is ignored.
    void addTimer(const std::shared_ptr<NSTimer>& timer, const NSRunLoopMode& mode);

    // Watches a descriptor in `mode` (common modes by default); `handler`
    // runs on this run loop's thread with the poll events that arrived, for
    // as long as the condition lasts (level-triggered). A descriptor that is
    // no longer open is reported once with POLLNVAL and then dropped.
    // Returns a token for removal.
    using FileDescriptorHandler = std::function<void(int fd, short revents)>;
    int addFileDescriptor(int fd, short events, FileDescriptorHandler handler,
                          const NSRunLoopMode& mode = NSRunLoopCommonModes);
    // After this returns, no call of the handler is running or can start,
    // except the call that this removal comes from (a handler may remove
    // itself). From another thread it waits for a call in progress to end,
    // so it must not be called holding a lock that the handler takes; the
    // handler is released before it returns.
    void removeFileDescriptor(int token);

    // Runs one slice in `mode`: waits until something is ready (a due timer,
    // a descriptor, main-queue blocks on the main run loop in a common mode,
    // a wakeUp or stop) or `limitDate` passes, handles everything that is
    // ready, returns true. Timers due when the limit passes fire before the
    // slice returns. A limit in the past still handles what is already
    // due. False at once when the mode has no timers or sources (the main run
    // loop always has the main queue in the common modes).
    bool runModeBeforeDate(const NSRunLoopMode& mode, const NSDate& limitDate);
    // Runs slices in the default mode until `limitDate`, stop(), or the mode
    // running empty.
    void runUntilDate(const NSDate& limitDate);
    // Runs in the default mode until stop() or the mode running empty.
    void run();
    // Makes the current slice (or, when none runs, the next one) return, and
    // ends run/runUntilDate; callable from any thread.
    void stop();
    // Wakes the run loop from another thread: the current slice returns.
    void wakeUp();

    // The mode of the innermost slice now running on this run loop, or empty.
    NSRunLoopMode currentMode() const;

    NSRunLoop();
    ~NSRunLoop() override;

private:
    friend class NSTimer;
    struct Impl;
    enum class SliceResult { finished, stopped, timedOut, handled };

    SliceResult runSlice(const NSRunLoopMode& mode, ClockDeadline& limit);
    // Timer bookkeeping for NSTimer.
    void removeTimer(const NSTimer* timer);
    // Makes a waiting slice re-plan (a timer's fire date moved).
    void replan();

    std::unique_ptr<Impl> impl_;
};
