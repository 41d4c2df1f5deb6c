#pragma once
// Dispatch queues: the main queue (drained by the main run loop), global
// concurrent queues per quality-of-service class and labelled serial queues.
//
// Deadlocks, as on the platform: `sync` onto a serial queue from a block of
// that same queue (directly or through a chain of syncs) cannot make
// progress; that case is detected and ends the process with a message. A
// `sync` onto the main queue from another thread waits until the main thread
// serves its run loop (or dispatchMain); it deadlocks when the main thread is
// itself blocked waiting for the calling thread.

#include <functional>
#include <memory>
#include <string>

#include "Dispatch/DispatchWorkItem.h"

enum class DispatchQoS { background, utility, default_, userInitiated, userInteractive, unspecified };

class DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Block = std::function<void()>;
    enum class Attributes { serial, concurrent };

    virtual ~DispatchQueue() = default;
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global(DispatchQoS qos = DispatchQoS::default_);
    // A new queue with a label; serial unless `attributes` says concurrent.
    static std::shared_ptr<DispatchQueue> create(std::string label, DispatchQoS qos = DispatchQoS::default_,
                                                 Attributes attributes = Attributes::serial);

    const std::string& label() const { return label_; }
    DispatchQoS qos() const { return qos_; }
    bool isMain() const;

    // Runs the block later; never inside the call. The queue keeps itself
    // alive until its blocks have run.
    void async(Block block);
    void async(const std::shared_ptr<DispatchWorkItem>& item);
    // Runs the block on this queue and waits for it (see the deadlock note
    // above). A sync onto the main queue from the main thread, or onto a
    // concurrent queue, runs the block at once on the calling thread; a sync
    // onto a serial queue runs it on the calling thread once every block
    // queued before it has run.
    void sync(const Block& block);
    // Schedules the block at now + `seconds` on the process clock. A delay of
    // 0 or less queues it at once (still never running inside the call).
    void asyncAfter(double seconds, Block block);
    void asyncAfter(double seconds, const std::shared_ptr<DispatchWorkItem>& item);

    // True when the calling thread is running a block of this queue (also
    // through a sync from another queue's block); for the main queue: the
    // calling thread is the main thread.
    bool isCurrent() const;
    // The label of the queue whose block the calling thread is running; the
    // main queue's label on the main thread outside any block; else empty.
    static std::string currentLabel();

    // Runs the main queue's blocks that were waiting when called (blocks they
    // add run on a later call); main thread only. Returns how many ran.
    static int drainMainQueue();
    // True when the main queue has blocks waiting.
    static bool mainQueueHasWork();
    // The main run loop registers how it wants to be woken when blocks are
    // added to the main queue.
    static void setMainQueueWakeHandler(std::function<void()> wake);
    // The main run loop registers how dispatchMain serves it (a call that
    // runs the main run loop and does not return).
    static void setMainLoopRunner(std::function<void()> runner);
    // Parks the main thread serving the main queue and its run loop for good;
    // never returns. Called on another thread, it ends the process.
    [[noreturn]] static void dispatchMain();

protected:
    DispatchQueue(std::string label, DispatchQoS qos) : label_(std::move(label)), qos_(qos) {}
    // Hands the block to the queue's executor.
    virtual void enqueue(Block block) = 0;
    // Runs the block in the queue's context and returns when it has run.
    virtual void runSync(const Block& block) = 0;

private:
    std::string label_;
    DispatchQoS qos_;
};

// True on the process's main thread (the thread whose id is the process id).
bool IsMainThread();
