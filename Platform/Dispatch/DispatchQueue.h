#pragma once
// Dispatch queues: the main queue (drained by the main run loop), global
// concurrent queues per quality-of-service class and labelled serial queues.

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

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global(DispatchQoS qos = DispatchQoS::default_);
    // A new queue with a label; serial unless `attributes` says concurrent.
    static std::shared_ptr<DispatchQueue> create(std::string label, DispatchQoS qos = DispatchQoS::default_,
                                                 Attributes attributes = Attributes::serial);

    const std::string& label() const { return label_; }
    DispatchQoS qos() const { return qos_; }
    bool isMain() const;

    // Runs the block later; never inside the call.
    void async(Block block);
    void async(const std::shared_ptr<DispatchWorkItem>& item);
    // Runs the block on this queue and waits for it. Calling it on a serial
    // queue from that queue's own block deadlocks, as on the platform; a sync
    // onto the main queue from the main thread runs the block at once.
    void sync(const Block& block);
    // Schedules the block at now + `seconds` on the process clock (a delay of
    // 0 still runs on a later turn).
    void asyncAfter(double seconds, Block block);
    void asyncAfter(double seconds, const std::shared_ptr<DispatchWorkItem>& item);

    // True when the calling thread is currently running a block of this queue
    // (for the main queue: the calling thread is the main thread).
    bool isCurrent() const;
    // The label of the queue whose block the calling thread is running, or
    // empty.
    static std::string currentLabel();

    // Runs the main queue's pending blocks; called by the main run loop.
    // Returns the number of blocks run.
    static int drainMainQueue();
    // The main run loop registers how it wants to be woken when blocks are
    // added to the main queue.
    static void setMainQueueWakeHandler(std::function<void()> wake);
    // Parks the calling (main) thread serving the main queue and its run loop
    // for good; never returns.
    [[noreturn]] static void dispatchMain();

protected:
    DispatchQueue(std::string label, DispatchQoS qos) : label_(std::move(label)), qos_(qos) {}
    virtual void enqueue(Block block) = 0;

private:
    std::string label_;
    DispatchQoS qos_;
};

// True on the process's main thread.
bool IsMainThread();
