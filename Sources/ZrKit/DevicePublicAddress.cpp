/*
 * Looks up the public address over HTTP without blocking the caller. updateNetworkIp fixes the
 * URL, a global queue runs the blocking fetch, and the completion queue then judges the answer,
 * stores the result and calls the completion, in that order. Transport, status, JSON and address
 * are checked in turn; the first failure is logged and gives no value. Overlapping lookups share
 * one stored value, so the last one handled wins.
 */
#include "ZrKit/Device.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSData.h"
#include "Foundation/NSJSONSerialization.h"
#include "ZrKit/LogValueFormatter.h"
#include "ZrKit/ZrLog.h"

namespace {

constexpr const char* kServiceVariable = "ZR_PUBLIC_IP_SERVICE";
constexpr const char* kDefaultService = "https://ipinfo.io";
// Covers the whole transfer, connecting included. libcurl reads this option as a long, so the type
// matters.
constexpr long kTimeoutMilliseconds = 10000;

// The last answer; never destroyed, so a lookup still running while the
// process exits finds it.
struct Stored {
    std::mutex mutex;
    std::optional<Device::NetworkIp> value;
};
Stored& stored() {
    static auto* instance = new Stored();
    return *instance;
}

// What came back from one request.
struct Answer {
    // When set, the request failed and the other two fields keep their initial values.
    std::optional<std::string> transportError;
    long status = -1;  // -1: no HTTP response
    std::optional<NSData> body;
};

// libcurl may deliver the body in several pieces, so each is appended. Returning anything but the
// full byte count would abort the transfer.
size_t appendBody(char* bytes, size_t size, size_t count, void* target) {
    static_cast<NSData*>(target)->append(bytes, size * count);
    return size * count;
}

Answer fetch(const std::string& url) {
    // Lookups can run at the same time on the global queue; the flag makes one of them initialise
    // libcurl while the others wait.
    static std::once_flag globalInit;
    std::call_once(globalInit, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    Answer answer;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        answer.transportError = "The network library could not be started.";
        return answer;
    }
    NSData body;
    // Starts empty, so an empty buffer after a failure means libcurl gave no detail and the
    // general text for the code is used.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPGET, 1L);
    // Only the web, and only where the setting points: no redirects.
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect therefore arrives as its own 3xx status, which decide() turns down.
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, kTimeoutMilliseconds);
    // Keeps libcurl from using signals for timeouts, which is needed when transfers run on several
    // threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
    // Blocks this thread until the transfer ends or times out. An HTTP error such as 404 still
    // counts as CURLE_OK here; the status is judged in decide().
    CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
        answer.transportError = error[0] ? std::string(error) : std::string(curl_easy_strerror(code));
        return answer;
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // libcurl reports 0 when no response code arrived; -1 then fails the 2xx test.
    answer.status = status > 0 ? status : -1;
    answer.body = std::move(body);
    return answer;
}

void logFailure(const std::string& text, int line) {
    ZrLog({text}, ZrLogStyle::failure(), "Device", "getNetworkIp(completion:)", line);
}

// Turns the answer into the stored value, logging why when there is none.
std::optional<Device::NetworkIp> decide(const Answer& answer) {
    if (answer.transportError) {
        logFailure("获取外网信息 失败：" + *answer.transportError, 515);
        return std::nullopt;
    }
    if (answer.status < 200 || answer.status > 299) {
        logFailure("获取外网信息 失败: HTTP 状态码：" + std::to_string(answer.status), 522);
        return std::nullopt;
    }
    std::optional<Any> json;
    if (answer.body) json = NSJSONSerialization::JSONObjectWithData(*answer.body, NSJSONReadingMutableContainers);
    // Valid JSON with another top level, such as an array, is refused like unreadable JSON.
    const Any::Dictionary* dictionary = json ? json->asDictionary() : nullptr;
    if (!dictionary) {
        logFailure("获取外网信息 JSON解析失败", 530);
        return std::nullopt;
    }
    // The address is the one field that must be there, which keeps NetworkIp::ip from being empty;
    // the others may be none.
    auto ip = Device::textValue("ip", *dictionary);
    if (!ip || ip->empty()) {
        logFailure("获取外网信息 JSON 读取IP地址失败", 538);
        return std::nullopt;
    }
    ZrLog({"获取到外网信息 成功: " + zr::prettyPrinted(*dictionary)}, ZrLogStyle::success(), "Device",
          "getNetworkIp(completion:)", 542);
    Device::NetworkIp value;
    value.ip = *ip;
    value.city = Device::textValue("city", *dictionary);
    value.region = Device::textValue("region", *dictionary);
    value.country = Device::textValue("country", *dictionary);
    value.timezone = Device::textValue("timezone", *dictionary);
    value.loc = Device::textValue("loc", *dictionary);
    return value;
}

// Answers are handled one at a time, in the order they arrive.
const std::shared_ptr<DispatchQueue>& completionQueue() {
    // Allocated once and not destroyed, so a lookup that finishes during process exit still has a
    // queue.
    static const auto* queue =
        new std::shared_ptr<DispatchQueue>(DispatchQueue::create("Device.networkIp.completion"));
    return *queue;
}

}  // namespace

namespace Device {

std::string publicIpService() {
    const char* value = std::getenv(kServiceVariable);
    // An empty variable counts as unset. Trailing slashes are then dropped so that adding "/json"
    // does not double them.
    std::string service = value && *value ? value : kDefaultService;
    while (!service.empty() && service.back() == '/') service.pop_back();
    return service;
}

std::optional<NetworkIp> networkIp() {
    std::lock_guard lock(stored().mutex);
    return stored().value;
}

void updateNetworkIp(std::function<void(const std::optional<NetworkIp>&)> completion) {
    std::string url = publicIpService() + "/json";
    // The task outlives this call, so it holds its own copy of the URL and the completion.
    DispatchQueue::global(DispatchQoS::default_)->async([url, completion = std::move(completion)] {
        Answer answer = fetch(url);
        completionQueue()->async([answer = std::move(answer), completion] {
            std::optional<NetworkIp> value = decide(answer);
            {
                // The lock ends before the completion runs; a completion calling networkIp() would
                // otherwise lock the same mutex twice. A failed lookup stores none over an earlier
                // answer.
                std::lock_guard lock(stored().mutex);
                stored().value = value;
            }
            if (completion) completion(value);
        });
    });
}

}  // namespace Device
