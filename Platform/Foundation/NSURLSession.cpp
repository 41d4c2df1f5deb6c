/*
 * Each started task becomes one blocking curl transfer on the session's work queue, and its
 * outcome is handed to the delegate queue. The task and the running transfer share only a cancel
 * flag, which curl's progress callback polls. A second callback gathers the body in a Transfer
 * that lives on the stack for the length of the call. Curl's result code is then turned into
 * either data with a response or an NSError.
 */
#include "Foundation/NSURLSession.h"

#include <curl/curl.h>

#include <vector>

#include "Dispatch/DispatchQueue.h"

namespace {

// State the curl callbacks reach through their user pointer; it must outlive curl_easy_perform.
struct Transfer {
    std::vector<std::uint8_t> body;
    std::size_t cap = 0;
    bool tooLarge = false;
    std::shared_ptr<bool> cancelled;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t bytes = size * count;
    // A body of exactly cap bytes passes: with a cap of 10 and 8 held, 2 more are taken but 3 are
    // refused. The flag is needed because curl reports the refusal as a mere write error.
    if (transfer->body.size() + bytes > transfer->cap) {
        transfer->tooLarge = true;
        return 0;  // ends the transfer
    }
    transfer->body.insert(transfer->body.end(), data, data + bytes);
    return bytes;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A non-zero result makes curl stop with CURLE_ABORTED_BY_CALLBACK, which errorCode turns into
    // NSURLErrorCancelled.
    return *static_cast<Transfer*>(user)->cancelled ? 1 : 0;
}

// Codes not listed, a write error among them, become NSURLErrorUnknown, so perform checks for an
// oversized body before it asks here.
long errorCode(CURLcode code) {
    switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return NSURLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT: return NSURLErrorBadURL;
    case CURLE_COULDNT_RESOLVE_HOST: return NSURLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return NSURLErrorCannotConnectToHost;
    case CURLE_OPERATION_TIMEDOUT: return NSURLErrorTimedOut;
    case CURLE_TOO_MANY_REDIRECTS: return NSURLErrorHTTPTooManyRedirects;
    case CURLE_ABORTED_BY_CALLBACK: return NSURLErrorCancelled;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CACERT_BADFILE: return NSURLErrorSecureConnectionFailed;
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE: return NSURLErrorNetworkConnectionLost;
    default: return NSURLErrorUnknown;
    }
}

NSErrorPtr urlError(long code, const NSURLPtr& url, const std::string& description) {
    AnyDictionary info{{NSLocalizedDescriptionKey, description}};
    if (url) info["NSErrorFailingURLStringKey"] = url->absoluteString();
    return NSError::errorWithDomain(NSURLErrorDomain, code, std::move(info));
}

void initialiseCurl() {
    static std::once_flag once;
    // Curl's global set-up has to come before the first easy handle; the session's constructor
    // sees to that, and call_once keeps further sessions from repeating it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

NSURLSessionDataTask::NSURLSessionDataTask(Private, std::shared_ptr<NSURLSession> session, NSURLPtr url,
                                           Completion completion)
    : session_(std::move(session)), url_(std::move(url)), completion_(std::move(completion)) {}

void NSURLSessionDataTask::resume() {
    std::lock_guard lock(mutex_);
    if (started_) return;
    started_ = true;
    // The block holds copies rather than the task itself, so the caller may drop the task after
    // resume. The shared session pointer keeps the queues alive until the transfer is over.
    auto session = session_;
    auto url = url_;
    auto completion = completion_;
    auto cancelled = cancelled_;
    session_->workQueue_->async([session, url, completion, cancelled] { session->perform(url, cancelled, completion); });
}

void NSURLSessionDataTask::cancel() { *cancelled_ = true; }

std::shared_ptr<NSURLSession> NSURLSession::sharedSession() {
    // Never destroyed: a request may still finish while the process exits.
    static const auto& session = *new std::shared_ptr<NSURLSession>(create());
    return session;
}

std::shared_ptr<NSURLSession> NSURLSession::create() { return std::make_shared<NSURLSession>(); }

NSURLSession::NSURLSession()
    : workQueue_(DispatchQueue::create("NSURLSession work queue")),
      delegateQueue_(DispatchQueue::create("NSURLSession delegate queue")) {
    initialiseCurl();
}

// The task does nothing until resume is called. It holds a strong reference to the session, which
// must itself be owned by a shared_ptr for shared_from_this to work.
std::shared_ptr<NSURLSessionDataTask> NSURLSession::dataTaskWithURL(const NSURLPtr& url,
                                                                    NSURLSessionDataTask::Completion completion) {
    return std::make_shared<NSURLSessionDataTask>(NSURLSessionDataTask::Private{},
                                                  std::static_pointer_cast<NSURLSession>(shared_from_this()), url,
                                                  std::move(completion));
}

void NSURLSession::perform(const NSURLPtr& url, const std::shared_ptr<bool>& cancelled,
                           const NSURLSessionDataTask::Completion& completion) {
    // Each way out of perform goes through finish exactly once, so a handler is called once per
    // started task. Without a handler the outcome is dropped.
    auto finish = [this, completion](std::optional<NSData> data, std::optional<NSHTTPURLResponse> response,
                                     NSErrorPtr error) {
        if (!completion) return;
        delegateQueue_->async([completion, data = std::move(data), response = std::move(response), error] {
            completion(data, response, error);
        });
    };
    // A null URL has no scheme and so ends here as unsupported, before url is dereferenced below.
    auto scheme = url ? url->scheme() : std::nullopt;
    if (!scheme || (*scheme != "http" && *scheme != "https")) {
        finish(std::nullopt, std::nullopt, urlError(NSURLErrorUnsupportedURL, url, "unsupported URL"));
        return;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        finish(std::nullopt, std::nullopt, urlError(NSURLErrorUnknown, url, "the transfer could not be set up"));
        return;
    }
    Transfer transfer;
    transfer.cap = maximumBodySize_;
    transfer.cancelled = cancelled;
    char errorText[CURL_ERROR_SIZE] = {};
    // Curl copies the string, so the temporary may die after this call.
    curl_easy_setopt(curl, CURLOPT_URL, url->absoluteString().c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    // A secure request is never redirected to plain http.
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, *scheme == "https" ? "https" : "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    // Keeps curl from using signals for its timeouts, which would not do on a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, timeout_);
    // Fewer than 1 byte per second over timeout_ seconds ends the transfer as timed out. There is
    // no limit on the total time, so a slow but steady download may go on.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, timeout_);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // Refuses at once a body whose announced length is too large; collect catches those that
    // announce none.
    curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maximumBodySize_));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
    // Curl calls the progress function only with this switched off; without it cancel would have
    // no effect on a running transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    char* effective = nullptr;
    // The text belongs to the handle, so the final URL must be built before the cleanup. After
    // redirects it names the address that answered.
    curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &effective);
    NSURLPtr finalURL = effective ? NSURL::URLWithString(effective) : url;
    curl_easy_cleanup(curl);

    if (code == CURLE_OK) {
        finish(NSData(std::move(transfer.body)), NSHTTPURLResponse{finalURL ? finalURL : url, status}, nullptr);
    } else if (transfer.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        finish(std::nullopt, std::nullopt,
               urlError(NSURLErrorDataLengthExceedsMaximum, url, "the resource exceeds the maximum size"));
    } else {
        // Curl does not fill the buffer for every failure; the general text for the code stands in
        // then.
        std::string text = errorText[0] ? errorText : curl_easy_strerror(code);
        finish(std::nullopt, std::nullopt, urlError(errorCode(code), url, text));
    }
}
