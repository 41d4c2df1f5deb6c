/*
 * Registers one session environment with GoogleTest, which owns it, and shares it by reference.
 */
#include "PermissionTestSupport.h"

namespace zrtest {

namespace {
auto* const session = static_cast<PermissionSession*>(::testing::AddGlobalTestEnvironment(new PermissionSession));
}  // namespace

PermissionSession& permissionSession() { return *session; }

}  // namespace zrtest
