/*
 * Translates a Mach or I/O Kit result code into fixed text; the strings are literals, so callers
 * must not free them and may keep the pointer.
 */
#include <cstdint>

#include "Darwin/Mach.h"

const char* mach_error_string(kern_return_t code) {
    // The code is a signed int, in which the I/O Kit codes are negative: 0xe00002bc arrives as
    // -536870212. The cast restores the unsigned pattern that the labels below are written in.
    switch (static_cast<std::uint32_t>(code)) {
        case 0:
            return "(os/kern) successful";
        case 1:
            return "(os/kern) invalid address";
        case 4:
            return "(os/kern) invalid argument";
        case 5:
            return "(os/kern) failure";
        case 6:
            return "(os/kern) resource shortage";
        case 46:
            return "(os/kern) not supported";
        case 0xe00002bc:
            return "(iokit/common) general error";
        case 0xe00002bd:
            return "(iokit/common) memory allocation error";
        case 0xe00002be:
            return "(iokit/common) resource shortage";
        case 0xe00002c1:
            return "(iokit/common) privilege violation";
        case 0xe00002c2:
            return "(iokit/common) invalid argument";
        case 0xe00002c7:
            return "(iokit/common) unsupported function";
        case 0xe00002cd:
            return "(iokit/common) device not open";
        case 0xe00002d8:
            return "(iokit/common) device offline";
        case 0xe00002f0:
            return "(iokit/common) data was not found";
        default:
            return "unknown error";
    }
}
