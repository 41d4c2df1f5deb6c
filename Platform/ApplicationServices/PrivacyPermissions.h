#pragma once
// The privacy permissions the platform grants a process, as this machine
// decides them: accessibility (the X server accepts synthetic input and raw
// input events from this client), screen capture (the X server lets this
// client read other clients' windows) and full disk access (the guarded
// files open). A process-wide setting makes any of them "denied" whatever
// the machine says, so that tests and sessions that must not act on other
// windows get the platform's refusals. Any thread.

#include <string>

enum class PrivacyPermission { accessibility, screenCapture, fullDiskAccess };

// Denies (or stops denying) `permission` for the whole process.
void PrivacyPermissionSetDenied(PrivacyPermission permission, bool denied);
bool PrivacyPermissionIsDenied(PrivacyPermission permission);

// Whether a file that full disk access guards opens: `path` is opened
// read-only (non-blocking, never as a controlling terminal) and closed at
// once; nothing is read, nothing is logged. False while full disk access is
// denied.
bool PrivacyGuardedFileOpens(const std::string& path);
