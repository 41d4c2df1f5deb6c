/*
 * Serves canned HTTP replies from one background thread that takes connections one at a time: it
 * polls the listener, accepts, reads the request head, records it, waits while held, then sends
 * the next queued reply and closes the connection. The queue, the records and the two flags are
 * shared with the test's thread under one mutex, and a condition variable wakes a held reply.
 * Because there is one thread, a held reply also keeps later clients waiting.
 */
#include "LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zrtest {

namespace {

// The port is left at 0 so that the kernel picks a free one, which getsockname then reads back. On
// failure the result is -1 and *port is unchanged; on success the caller owns the descriptor.
int boundLoopbackSocket(int* port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 304: return "Not Modified";
        case 404: return "Not Found";
        case 500: return "Internal Server Error";
        default: return "Status";
    }
}

void sendAll(int fd, const std::string& text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        // send may take only part of the text, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the client into an error return, where SIGPIPE would end the test process.
        ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

}  // namespace

LoopbackHttpServer::LoopbackHttpServer() {
    listener_ = boundLoopbackSocket(&port_);
    if (listener_ >= 0 && ::listen(listener_, 16) == 0) thread_ = std::thread([this] { serve(); });
}

LoopbackHttpServer::~LoopbackHttpServer() {
    {
        // Clearing held_ as well lets a reply that is still waiting finish; otherwise the join
        // below would block forever.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        held_ = false;
    }
    released_.notify_all();
    // Wakes the thread from its endless poll. The descriptor is closed only after the join, so its
    // number cannot be reused while the thread still works with it.
    if (listener_ >= 0) ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

std::string LoopbackHttpServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_); }

void LoopbackHttpServer::respond(Response response) {
    std::lock_guard lock(mutex_);
    responses_.push_back(std::move(response));
}

void LoopbackHttpServer::hold() {
    std::lock_guard lock(mutex_);
    held_ = true;
}

void LoopbackHttpServer::release() {
    {
        std::lock_guard lock(mutex_);
        held_ = false;
    }
    released_.notify_all();
}

std::vector<std::string> LoopbackHttpServer::requestLines() {
    std::lock_guard lock(mutex_);
    return requestLines_;
}

std::vector<std::string> LoopbackHttpServer::requestHeads() {
    std::lock_guard lock(mutex_);
    return requestHeads_;
}

void LoopbackHttpServer::serve() {
    for (;;) {
        pollfd p{listener_, POLLIN, 0};
        if (::poll(&p, 1, -1) < 0) continue;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
        }
        int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            continue;
        }
        answer(client);
        ::close(client);
    }
}

void LoopbackHttpServer::answer(int client) {
    std::string request;
    char buffer[1024];
    // Reads up to the blank line that ends the head, however the bytes are split. A request body
    // is not waited for, and a client that closes early gets no reply and leaves no record.
    while (request.find("\r\n\r\n") == std::string::npos) {
        ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        request.append(buffer, static_cast<std::size_t>(n));
    }
    // Sent when the queue is empty, so an unexpected request still gets an answer.
    Response response{404, ""};
    {
        std::unique_lock lock(mutex_);
        // Recorded before the wait, so a test can see a request that is still being held. The wait
        // gives up the mutex, which lets respond() and release() run meanwhile.
        requestLines_.push_back(request.substr(0, request.find("\r\n")));
        requestHeads_.push_back(request.substr(0, request.find("\r\n\r\n")));
        released_.wait(lock, [this] { return !held_; });
        if (!responses_.empty()) {
            response = std::move(responses_.front());
            responses_.pop_front();
        }
    }
    std::string head = "HTTP/1.1 " + std::to_string(response.status) + " " + reasonPhrase(response.status) + "\r\n";
    // A 304 reply has no body, so the length line is left out and any body text that was queued is
    // dropped below.
    if (response.status != 304) head += "Content-Length: " + std::to_string(response.body.size()) + "\r\n";
    for (const auto& line : response.headers) head += line + "\r\n";
    head += "Connection: close\r\n\r\n";
    sendAll(client, head + (response.status == 304 ? std::string() : response.body));
}

int closedLoopbackPort() {
    int port = 0;
    // The socket stays bound, and never listens, for the life of the test
    // process: connections are refused and nothing else takes the port.
    (void)boundLoopbackSocket(&port);
    return port;
}

}  // namespace zrtest
