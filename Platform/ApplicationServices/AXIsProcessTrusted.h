#pragma once
// Whether the process is a trusted accessibility client: true where the X
// server accepts synthetic input (XTest) and raw input events (XInput 2)
// from this client, which is what posting events and watching the whole
// screen's input need. Never asks the user. False without a display and
// while accessibility is denied (ApplicationServices/PrivacyPermissions.h).
// Any thread.

#include <optional>

bool AXIsProcessTrusted();
// Tests: a fixed answer instead of asking the server (none: ask again); a
// denial of accessibility still answers false.
void AXSetProcessTrustedForTesting(std::optional<bool> trusted);
