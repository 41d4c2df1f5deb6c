// Prints what the running program learns about its own bundle, one fact per
// line, for the bundle tests.
#include <cstdio>

#include "Foundation/NSBundle.h"
#include "Foundation/NSUserDefaults.h"

int main() {
    auto main = NSBundle::mainBundle();
    // An absent value is printed as a marker, so it can be told from a value that is present but
    // empty.
    auto print = [](const char* name, const std::optional<std::string>& value) {
        std::printf("%s=%s\n", name, value ? value->c_str() : "<none>");
    };
    print("bundlePath", main->bundlePath());
    print("identifier", main->bundleIdentifier());
    print("executable", main->executablePath());
    print("resourcePath", main->resourcePath());
    print("greeting", main->localizedStringForKey("greeting"));
    print("defaultsDomain", NSUserDefaults::standardUserDefaults()->domainName());
    // The module bundle may be null, so both uses test it first. Either way both lines are
    // printed, and a reader can count on finding each name in the output.
    auto kit = NSBundle::moduleBundle("ProbeKit");
    print("moduleBundle", kit ? std::optional<std::string>(kit->bundlePath()) : std::nullopt);
    print("moduleGreeting", kit ? std::optional<std::string>(kit->localizedStringForKey("kit.greeting")) : std::nullopt);
    return 0;
}
