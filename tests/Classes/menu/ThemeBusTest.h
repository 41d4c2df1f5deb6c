#pragma once
// Suites of views whose border layers follow the system theme on the
// distributed centre: one private bus serves each suite.

#include <gtest/gtest.h>

#include "PrivateBus.h"

namespace paneltest {

class ThemeBusTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bus() = new zrtest::PrivateBus(); }
    static void TearDownTestSuite() {
        delete bus();
        bus() = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(bus()->running()) << bus()->error(); }

private:
    static zrtest::PrivateBus*& bus() {
        static zrtest::PrivateBus* running = nullptr;
        return running;
    }
};

}  // namespace paneltest
