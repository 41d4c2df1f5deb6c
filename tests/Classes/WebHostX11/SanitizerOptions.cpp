// GTK and WebKit are built without frame pointers: the leak checker walks
// their stacks the slow way, so that what they keep for the whole process
// is recognised by the functions that set it up.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }
