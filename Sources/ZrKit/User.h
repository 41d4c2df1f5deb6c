#pragma once
// The person at the machine: the console user's home folder (right also in a
// process running as another user, such as root) and the user's names.
// Everything is read at every call.

#include <string>

namespace User {

// The home folder of the user logged in at the console; of the process's own
// user while the login window shows or nobody is logged in; NSHomeDirectory()
// when the user database has no entry.
std::string home();
// The last "/"-separated piece of home() (empty for a folder ending in "/").
std::string name();
// NSFullUserName().
std::string fullName();
// NSUserName(): the user of the calling process.
std::string loginName();
// Nobody is logged in at the console, or the login window shows.
bool isLoginWindow();

}  // namespace User
