// The module's resource bundle is in <build>/bin; every test of the module
// may reach it (settings and recorder texts are localised from it).

#include <gtest/gtest.h>

#include <cstdlib>

#include "Support/TestSupport.h"

namespace {

class ResourcePath : public testing::Environment {
public:
    void SetUp() override { setenv("ZR_RESOURCE_PATH", (zrtest::binaryDir() + "/bin").c_str(), 1); }
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new ResourcePath);

}  // namespace
