#pragma once
// Whether this process may watch and steer other applications' input (the
// accessibility trust). Here that means the X server lets this client
// synthesise input (XTEST) and read raw input (XInput 2). Any thread.

#include <optional>

bool AXIsProcessTrusted();
// Tests: a fixed answer instead of asking the server (none: ask again).
void AXSetProcessTrustedForTesting(std::optional<bool> trusted);
