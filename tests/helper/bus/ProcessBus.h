#pragma once
// The one private bus of a test process: the process's distributed centre
// connects once and keeps that connection, so every suite uses this bus.

#include "PrivateBus.h"

namespace agenttest {

inline zrtest::PrivateBus& processBus() {
    static zrtest::PrivateBus bus;
    return bus;
}

}  // namespace agenttest
