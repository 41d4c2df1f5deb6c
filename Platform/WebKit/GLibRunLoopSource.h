#pragma once
// Serves GLib's default main context from the main run loop, so that GTK
// and WebKit run beside our own sources: the context's descriptors become
// descriptor sources of the run loop and its next timeout a timer
// descriptor (GLib counts monotonic time, whatever clock the process runs
// on). Whenever one of them wakes, the context dispatches what is ready and
// the watched set is brought up to date. Made once, on the main thread;
// lives until the process ends.

namespace glibsource {

// Starts serving (once); later calls do nothing.
void serveDefaultContext();

}  // namespace glibsource
