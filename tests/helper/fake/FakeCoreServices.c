/* The private launch-services call as a system that has it answers: three
   process identifiers for "com.example.running", one of them outside the
   32-bit range; a failure status for "com.example.failing"; none else. */

#include <stddef.h>
#include <stdint.h>
#include <string.h>

int32_t _LSCopyRunningApplicationPIDsWithBundleIdentifier(const char* bundleIdentifier, int64_t* values,
                                                          size_t capacity, size_t* count) {
    static const int64_t known[] = {101, 5000000000LL, 202};
    *count = 0;
    if (strcmp(bundleIdentifier, "com.example.failing") == 0) return -10814;
    if (strcmp(bundleIdentifier, "com.example.running") != 0) return 0;
    for (size_t i = 0; i < sizeof known / sizeof known[0] && i < capacity; ++i) values[i] = known[i];
    *count = sizeof known / sizeof known[0];
    return 0;
}
