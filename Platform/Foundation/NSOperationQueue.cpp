/*
 * Runs operations on the global dispatch queues while limiting how many run at once. addOperation
 * puts an operation in the waiting list, startMore moves it to the running list and hands it to a
 * worker, and the worker calls startMore again when it is done, which keeps the queue moving
 * without a thread of its own. This state lives in a Shared block that workers hold too, so it can
 * outlast the queue object. Its mutex is released while an operation's own code runs.
 */
#include "Foundation/NSOperationQueue.h"

#include <algorithm>

#include "Dispatch/DispatchQueue.h"

// --- operations

bool NSOperation::isExecuting() const {
    std::lock_guard lock(mutex_);
    return executing_;
}

bool NSOperation::isFinished() const {
    std::lock_guard lock(mutex_);
    return finished_;
}

void NSOperation::start() {
    {
        std::lock_guard lock(mutex_);
        // Makes a second call return without running main again, whether the first is still going
        // or has ended.
        if (executing_ || finished_) return;
        executing_ = true;
    }
    // A cancelled operation skips main but is still marked finished below. The mutex is not held
    // here, so main and other threads can query the state.
    if (!isCancelled()) main();
    std::lock_guard lock(mutex_);
    executing_ = false;
    finished_ = true;
}

std::shared_ptr<NSBlockOperation> NSBlockOperation::blockOperationWithBlock(std::function<void()> block) {
    auto op = create();
    op->addExecutionBlock(std::move(block));
    return op;
}

void NSBlockOperation::addExecutionBlock(std::function<void()> block) {
    if (!block) return;
    std::lock_guard lock(blocksMutex_);
    blocks_.push_back(std::move(block));
}

void NSBlockOperation::main() {
    std::vector<std::function<void()>> blocks;
    {
        std::lock_guard lock(blocksMutex_);
        // Taking the blocks out lets them run unlocked, so a block may call addExecutionBlock
        // without deadlocking. This pass runs just the blocks taken here.
        blocks.swap(blocks_);
    }
    for (auto& block : blocks) block();
}

// --- the queue

struct NSOperationQueue::Shared : std::enable_shared_from_this<Shared> {
    // Guards the fields below. An operation moves from waiting to running in one locked step, so
    // it is not missed or counted twice.
    mutable std::mutex mutex;
    std::condition_variable idle;
    std::string name;
    NSQualityOfService qos = NSQualityOfService::default_;
    long maxConcurrent = -1;
    std::deque<std::shared_ptr<NSOperation>> waiting;
    std::vector<std::shared_ptr<NSOperation>> running;

    static DispatchQoS dispatchQoS(NSQualityOfService q) {
        switch (q) {
            case NSQualityOfService::userInteractive: return DispatchQoS::userInteractive;
            case NSQualityOfService::userInitiated: return DispatchQoS::userInitiated;
            case NSQualityOfService::utility: return DispatchQoS::utility;
            case NSQualityOfService::background: return DispatchQoS::background;
            case NSQualityOfService::default_: break;
        }
        return DispatchQoS::default_;
    }

    // A maximum of -1 gives 64, 0 gives 1 and 4 gives 4; zero therefore does not pause the queue.
    std::size_t limit() const {
        // "Let the system choose": as many as the worker pool runs at once.
        if (maxConcurrent < 0) return 64;
        return static_cast<std::size_t>(std::max(1L, maxConcurrent));
    }

    // Called with the mutex held.
    void startMore() {
        // With a limit of 2 and five operations waiting, two start now and each completion lets
        // one more in.
        while (!waiting.empty() && running.size() < limit()) {
            auto op = std::move(waiting.front());
            waiting.pop_front();
            running.push_back(op);
            // The worker keeps the queue's state alive, not the queue.
            DispatchQueue::global(dispatchQoS(qos))->async([self = shared_from_this(), op] {
                op->start();
                std::lock_guard lock(self->mutex);
                // Must come before startMore, which would otherwise still count this operation
                // against the limit. The idle check comes last, when any waiting work has had its
                // chance to start.
                std::erase(self->running, op);
                op->queued_.store(false);
                self->startMore();
                if (self->running.empty() && self->waiting.empty()) self->idle.notify_all();
            });
        }
    }
};

NSOperationQueue::NSOperationQueue() : shared_(std::make_shared<Shared>()) {}

// Operations still waiting or running finish on their own.
NSOperationQueue::~NSOperationQueue() = default;

std::string NSOperationQueue::name() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->name;
}

void NSOperationQueue::setName(std::string name) {
    std::lock_guard lock(shared_->mutex);
    shared_->name = std::move(name);
}

NSQualityOfService NSOperationQueue::qualityOfService() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->qos;
}

void NSOperationQueue::setQualityOfService(NSQualityOfService qos) {
    std::lock_guard lock(shared_->mutex);
    // Read when an operation is handed to a worker, so the change also covers those still waiting
    // but not those already handed over.
    shared_->qos = qos;
}

long NSOperationQueue::maxConcurrentOperationCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->maxConcurrent;
}

void NSOperationQueue::setMaxConcurrentOperationCount(long count) {
    std::lock_guard lock(shared_->mutex);
    shared_->maxConcurrent = count;
    // A raised limit takes effect at once. A lowered one interrupts nothing; new starts hold off
    // until enough running operations have ended.
    shared_->startMore();
}

void NSOperationQueue::addOperation(const std::shared_ptr<NSOperation>& operation) {
    // The atomic exchange lets just one of several simultaneous adds through. It is tested last,
    // so a null or finished operation leaves without setting the flag.
    if (!operation || operation->isFinished() || operation->queued_.exchange(true)) return;
    std::lock_guard lock(shared_->mutex);
    shared_->waiting.push_back(operation);
    shared_->startMore();
}

void NSOperationQueue::addOperationWithBlock(std::function<void()> block) {
    // A null block gives an operation with nothing to run, which still passes through the queue.
    addOperation(NSBlockOperation::blockOperationWithBlock(std::move(block)));
}

void NSOperationQueue::cancelAllOperations() {
    std::vector<std::shared_ptr<NSOperation>> all;
    {
        std::lock_guard lock(shared_->mutex);
        all.assign(shared_->waiting.begin(), shared_->waiting.end());
        all.insert(all.end(), shared_->running.begin(), shared_->running.end());
    }
    // Cancelled outside the lock, so that cancel may call back into the queue. Waiting operations
    // stay listed and are started in turn, where start skips main, so a waiter is still woken.
    for (auto& op : all) op->cancel();
}

void NSOperationQueue::waitUntilAllOperationsAreFinished() {
    std::unique_lock lock(shared_->mutex);
    // Returns at once when the queue is empty, and the predicate guards against spurious wakeups.
    // Do not call it from an operation of this same queue: that operation stays in the running
    // list until it returns, so the wait would not end.
    shared_->idle.wait(lock, [&] { return shared_->running.empty() && shared_->waiting.empty(); });
}

std::size_t NSOperationQueue::operationCount() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->waiting.size() + shared_->running.size();
}
