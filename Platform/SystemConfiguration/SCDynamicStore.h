#pragma once
// The system configuration dynamic store: the console user.

#include <sys/types.h>

#include "CoreFoundation/CFBase.h"

class SCDynamicStore;
// A store session; the calls here accept none (nullptr) and read afresh.
using SCDynamicStoreRef = SCDynamicStore*;

// The user logged in at the console: the active session of seat0 as
// systemd-logind records it (under the platform root). A greeter session
// reads as "loginwindow"; none when seat0 has no active session. On a name,
// `uid` (when given) receives the session's user id and `gid` (when given)
// that user's primary group from the user database.
CFStringRef SCDynamicStoreCopyConsoleUser(SCDynamicStoreRef store, uid_t* uid, gid_t* gid);
