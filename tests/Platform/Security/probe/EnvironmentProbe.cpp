// A program that protects itself and its environment as the programs
// installed set-group-id to the helper's group do. Prints what main sees:
//
//   foreign-rights <0|1>
//   library saw <names of loader variables its library's constructor saw>
//   <NAME=value>, one line per variable of its environment
//   platform root <path> / tools <path> / trust anchor <path>

#include <unistd.h>

#include <cstdio>

#include "Foundation/PlatformSettings.h"
#include "Security/SecureEnvironment.h"

extern "C" const char* environmentWitness(void);
extern char** environ;

SEC_PROTECT_PROCESS_AND_ENVIRONMENT_AT_START();

int main() {
    std::printf("foreign-rights %d\n", SecStartedWithForeignRights() ? 1 : 0);
    std::printf("library saw %s\n", environmentWitness());
    for (char** entry = environ; *entry; ++entry) std::printf("%s\n", *entry);
    std::printf("platform root %s\n", PlatformRoot().c_str());
    std::printf("tools %s\n", PlatformToolsFolder().c_str());
    std::printf("trust anchor %s\n", PlatformTrustAnchorPath().c_str());
    // The sanitizers' leak check cannot look into a non-dumpable process:
    // the probe ends without it.
    std::fflush(stdout);
    _exit(0);
}
