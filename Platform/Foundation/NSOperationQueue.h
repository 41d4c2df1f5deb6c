#pragma once
// Operation queues: cancellable block operations run on worker threads,
// at most maxConcurrentOperationCount of them at a time, in the order they
// were added. Cancelling marks an operation; a block reads the mark at its
// own checkpoints, and an operation cancelled before it started is
// finished without running. Any thread may add, cancel and wait.

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Foundation/NSObject.h"

// The platform's raw values.
enum class NSQualityOfService : long {
    userInteractive = 0x21,
    userInitiated = 0x19,
    utility = 0x11,
    background = 0x09,
    default_ = -1,
};

class NSOperation : public NSObject {
public:
    std::string className() const override { return "NSOperation"; }
    bool isCancelled() const { return cancelled_.load(); }
    virtual void cancel() { cancelled_.store(true); }
    bool isExecuting() const;
    bool isFinished() const;
    // Runs the work on the calling thread unless cancelled, then finishes.
    void start();

protected:
    virtual void main() {}

private:
    friend class NSOperationQueue;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> queued_{false};
    mutable std::mutex mutex_;
    bool executing_ = false;
    bool finished_ = false;
};

class NSBlockOperation : public NSOperation {
public:
    static std::shared_ptr<NSBlockOperation> create() { return std::make_shared<NSBlockOperation>(); }
    static std::shared_ptr<NSBlockOperation> blockOperationWithBlock(std::function<void()> block);
    std::string className() const override { return "NSBlockOperation"; }
    // Blocks added after the operation started are not run.
    void addExecutionBlock(std::function<void()> block);

protected:
    void main() override;

private:
    std::mutex blocksMutex_;
    std::vector<std::function<void()>> blocks_;
};

class NSOperationQueue : public NSObject {
public:
    static std::shared_ptr<NSOperationQueue> create() { return std::make_shared<NSOperationQueue>(); }
    NSOperationQueue();
    ~NSOperationQueue() override;
    std::string className() const override { return "NSOperationQueue"; }

    std::string name() const;
    void setName(std::string name);
    NSQualityOfService qualityOfService() const;
    void setQualityOfService(NSQualityOfService qos);
    // -1 (the default) lets the system choose; 0 and below otherwise count as 1.
    long maxConcurrentOperationCount() const;
    void setMaxConcurrentOperationCount(long count);

    // The queue holds the operation until it finished. An operation already
    // on a queue, or finished, is not added again.
    void addOperation(const std::shared_ptr<NSOperation>& operation);
    void addOperationWithBlock(std::function<void()> block);
    void cancelAllOperations();
    // Blocks until every operation added so far has finished.
    void waitUntilAllOperationsAreFinished();
    std::size_t operationCount() const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
