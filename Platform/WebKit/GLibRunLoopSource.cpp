#include "WebKit/GLibRunLoopSource.h"

#include <glib.h>
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <map>
#include <utility>
#include <vector>

#include "Foundation/NSRunLoop.h"

namespace glibsource {

namespace {

class Source {
public:
    Source() : timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK)) {
        if (timer_ >= 0)
            timerToken_ = NSRunLoop::mainRunLoop()->addFileDescriptor(timer_, POLLIN, [this](int, short) {
                std::uint64_t expirations = 0;
                (void)!read(timer_, &expirations, sizeof expirations);
                serve();
            });
        serve();
    }

    void serve() {
        GMainContext* context = g_main_context_default();
        if (!g_main_context_acquire(context)) return;
        // A bounded number of rounds: what becomes ready meanwhile wakes the
        // run loop again, so our own timers and queue are served in between.
        for (int i = 0; i < 16 && g_main_context_iteration(context, FALSE); ++i) {
        }
        watch(context);
        g_main_context_release(context);
    }

private:
    // Brings the watched descriptors and the timer up to date with what the
    // context waits for now.
    void watch(GMainContext* context) {
        gint priority = 0;
        g_main_context_prepare(context, &priority);
        gint timeout = -1;
        std::vector<GPollFD> fds(8);
        gint n = g_main_context_query(context, priority, &timeout, fds.data(), static_cast<gint>(fds.size()));
        if (n > static_cast<gint>(fds.size())) {
            fds.resize(static_cast<std::size_t>(n));
            n = g_main_context_query(context, priority, &timeout, fds.data(), n);
        }
        // Hand the (unpolled) descriptors back: the dispatch happens on the
        // next wake-up through g_main_context_iteration.
        g_main_context_check(context, priority, fds.data(), n);

        std::map<std::pair<int, short>, bool> wanted;
        for (gint i = 0; i < n; ++i) {
            short events = static_cast<short>(fds[static_cast<std::size_t>(i)].events & (POLLIN | POLLOUT | POLLPRI));
            wanted[{fds[static_cast<std::size_t>(i)].fd, events}] = true;
        }
        auto loop = NSRunLoop::mainRunLoop();
        for (auto it = tokens_.begin(); it != tokens_.end();) {
            if (!wanted.count(it->first)) {
                loop->removeFileDescriptor(it->second);
                it = tokens_.erase(it);
            } else {
                ++it;
            }
        }
        for (const auto& [key, unused] : wanted) {
            if (tokens_.count(key)) continue;
            tokens_[key] = loop->addFileDescriptor(key.first, key.second, [this](int, short) { serve(); });
        }
        arm(timeout);
    }

    void arm(gint timeoutMs) {
        if (timer_ < 0) return;
        itimerspec spec{};
        if (timeoutMs == 0) {
            spec.it_value.tv_nsec = 1;  // at once, on the next turn
        } else if (timeoutMs > 0) {
            spec.it_value.tv_sec = timeoutMs / 1000;
            spec.it_value.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
        }
        timerfd_settime(timer_, 0, &spec, nullptr);
    }

    int timer_;
    int timerToken_ = -1;
    std::map<std::pair<int, short>, int> tokens_;
};

}  // namespace

void serveDefaultContext() {
    static Source* source = new Source();  // lives as long as the process
    (void)source;
}

}  // namespace glibsource
