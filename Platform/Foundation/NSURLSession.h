#pragma once
// URL loading through libcurl: data tasks for http and https URLs that
// collect the whole body and report on the session's own serial queue
// ("NSURLSession delegate queue"), never on the caller's thread. As the
// platform does, any HTTP status counts as an answer (a 404 page is data);
// only transport failures are errors. Certificates are always verified;
// redirects are followed (at most 10) only to http and https, and
// from https only to https; cookies and
// stored credentials are never used. A body larger than the session's cap
// fails the task. Tasks run one at a time on a worker queue of the session.
// Any thread.

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Foundation/NSData.h"
#include "Foundation/NSError.h"
#include "Foundation/NSObject.h"
#include "Foundation/NSURL.h"

class DispatchQueue;

inline constexpr const char* NSURLErrorDomain = "NSURLErrorDomain";
enum : long {
    NSURLErrorUnknown = -1,
    NSURLErrorCancelled = -999,
    NSURLErrorBadURL = -1000,
    NSURLErrorTimedOut = -1001,
    NSURLErrorUnsupportedURL = -1002,
    NSURLErrorCannotFindHost = -1003,
    NSURLErrorCannotConnectToHost = -1004,
    NSURLErrorNetworkConnectionLost = -1005,
    NSURLErrorHTTPTooManyRedirects = -1007,
    NSURLErrorDataLengthExceedsMaximum = -1103,
    NSURLErrorSecureConnectionFailed = -1200,
};

struct NSHTTPURLResponse {
    NSURLPtr URL;
    long statusCode = 0;
};

class NSURLSessionDataTask : public NSObject {
public:
    using Completion = std::function<void(std::optional<NSData>, std::optional<NSHTTPURLResponse>, NSErrorPtr)>;
    std::string className() const override { return "NSURLSessionDataTask"; }
    // Starts the task (once; later calls do nothing).
    void resume();
    // A task not yet finished reports NSURLErrorCancelled instead.
    void cancel();

    struct Private {};
    NSURLSessionDataTask(Private, std::shared_ptr<class NSURLSession> session, NSURLPtr url, Completion completion);

private:
    std::shared_ptr<NSURLSession> session_;
    NSURLPtr url_;
    Completion completion_;
    std::mutex mutex_;
    bool started_ = false;
    std::shared_ptr<bool> cancelled_ = std::make_shared<bool>(false);
};

class NSURLSession : public NSObject {
public:
    static std::shared_ptr<NSURLSession> sharedSession();
    static std::shared_ptr<NSURLSession> create();
    std::string className() const override { return "NSURLSession"; }

    std::shared_ptr<NSURLSessionDataTask> dataTaskWithURL(const NSURLPtr& url, NSURLSessionDataTask::Completion completion);

    // The completion handlers' queue.
    const std::shared_ptr<DispatchQueue>& delegateQueue() const { return delegateQueue_; }

    // Bodies above this many bytes fail (default 8 MiB).
    std::size_t maximumBodySize() const { return maximumBodySize_; }
    void setMaximumBodySize(std::size_t bytes) { maximumBodySize_ = bytes; }
    // Seconds without progress after which a task fails (default 60).
    long timeoutIntervalForRequest() const { return timeout_; }
    void setTimeoutIntervalForRequest(long seconds) { timeout_ = seconds; }

    NSURLSession();

private:
    friend class NSURLSessionDataTask;
    // Runs on the worker queue: the transfer, then the completion on the
    // delegate queue.
    void perform(const NSURLPtr& url, const std::shared_ptr<bool>& cancelled,
                 const NSURLSessionDataTask::Completion& completion);

    std::shared_ptr<DispatchQueue> workQueue_;
    std::shared_ptr<DispatchQueue> delegateQueue_;
    std::size_t maximumBodySize_ = 8 * 1024 * 1024;
    long timeout_ = 60;
};
