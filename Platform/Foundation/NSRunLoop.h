#pragma once
// Per-thread run loops: timers per mode, file-descriptor sources, the main
// dispatch queue (main run loop only) and wake-ups from other threads.

#include <functional>
#include <memory>
#include <string>

#include "Foundation/NSDate.h"
#include "Foundation/NSObject.h"

class NSTimer;

using NSRunLoopMode = std::string;
extern const NSRunLoopMode NSDefaultRunLoopMode;
extern const NSRunLoopMode NSRunLoopCommonModes;
extern const NSRunLoopMode NSEventTrackingRunLoopMode;
extern const NSRunLoopMode NSModalPanelRunLoopMode;

class NSRunLoop : public NSObject {
public:
    // The run loop of the calling thread, made on first use.
    static std::shared_ptr<NSRunLoop> currentRunLoop();
    static std::shared_ptr<NSRunLoop> mainRunLoop();

    std::string className() const override { return "NSRunLoop"; }

    // Schedules the timer in `mode` (the common modes place it in every
    // common mode). The run loop retains the timer until it is invalidated.
    void addTimer(const std::shared_ptr<NSTimer>& timer, const NSRunLoopMode& mode);

    // Watches a descriptor in the given modes (common modes by default);
    // `handler` runs on this run loop's thread with the poll events that
    // arrived. Returns a token for removal.
    using FileDescriptorHandler = std::function<void(int fd, short revents)>;
    int addFileDescriptor(int fd, short events, FileDescriptorHandler handler,
                          const NSRunLoopMode& mode = NSRunLoopCommonModes);
    void removeFileDescriptor(int token);

    // Runs one slice in `mode`: waits until a source fires or `limitDate`
    // passes, handles what is ready, returns. False when the mode has no
    // sources or timers at all (the run loop returns at once then).
    bool runModeBeforeDate(const NSRunLoopMode& mode, const NSDate& limitDate);
    // Runs in the default mode until `limitDate`.
    void runUntilDate(const NSDate& limitDate);
    // Runs in the default mode for ever (until stop()).
    void run();
    // Makes a current or next slice return; callable from any thread.
    void stop();
    // Wakes the run loop from another thread so that it re-checks its sources.
    void wakeUp();

    // The mode of the slice now running on this run loop, or empty.
    NSRunLoopMode currentMode() const;

    NSRunLoop();
    ~NSRunLoop() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    friend class NSTimer;
};
