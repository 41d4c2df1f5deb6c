#pragma once

namespace zrtest {

// Call before forking a child that is to enter a user namespace of its own.
//
// A process enters a new user namespace only while it has one thread. Under
// the thread sanitizer a child forked from a process with a single thread
// starts the sanitizer's own background thread again, and its unshare()
// fails; a child forked from a process with more threads is left with the
// forking thread alone. So, in that build, this parks one idle thread for
// the rest of the test program's run. Elsewhere it does nothing.
void prepareForkIntoNamespaces();

}  // namespace zrtest
