/*
 * Under the thread sanitizer the first call starts one detached thread that sleeps in pause();
 * later calls add none.
 */
#include "ForkIntoNamespaces.h"

#include <unistd.h>

#include <mutex>
#include <thread>

namespace zrtest {

void prepareForkIntoNamespaces() {
#if defined(__SANITIZE_THREAD__)
    static std::once_flag parked;
    std::call_once(parked, [] {
        std::thread([] {
            for (;;) pause();
        }).detach();
    });
#endif
}

}  // namespace zrtest
