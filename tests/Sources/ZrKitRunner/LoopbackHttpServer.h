#pragma once
// A small HTTP server on 127.0.0.1 for tests: it answers each request with
// the next canned response and records the request lines it saw.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zrtest {

class LoopbackHttpServer {
public:
    struct Response {
        int status = 200;
        std::string body;
        // Further header lines ("Content-Type: text/html").
        std::vector<std::string> headers = {};
    };

    LoopbackHttpServer();
    ~LoopbackHttpServer();

    // "http://127.0.0.1:<port>".
    std::string baseURL() const;
    // Queues the answer to the next request.
    void respond(Response response);
    // While held, accepted requests wait for release() before being answered.
    void hold();
    void release();
    // Request lines seen so far ("GET /json HTTP/1.1").
    std::vector<std::string> requestLines();
    // Whole request heads (request line and header lines) seen so far.
    std::vector<std::string> requestHeads();

private:
    void serve();
    void answer(int client);

    int listener_ = -1;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable released_;
    bool held_ = false;
    bool stopping_ = false;
    std::deque<Response> responses_;
    std::vector<std::string> requestLines_;
    std::vector<std::string> requestHeads_;
    std::thread thread_;
};

// A loopback port on which nothing listens.
int closedLoopbackPort();

}  // namespace zrtest
