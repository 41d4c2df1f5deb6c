#pragma once
// Who the user is and where the standard folders are: home folders, the
// temporary folder, the user's names, and the search-path folder kinds and
// domains with the folders they stand for on Linux.
//
// Standard folders follow the XDG base-directory and user-directory rules:
//   application support, library  -> $XDG_DATA_HOME   (~/.local/share)
//   caches                         -> $XDG_CACHE_HOME  (~/.cache)
//   documents, desktop, downloads,
//   movies, music, pictures,
//   public                         -> the XDG user folders (XDG_DOCUMENTS_DIR
//                                     etc. from the environment or from
//                                     $XDG_CONFIG_HOME/user-dirs.dirs), else
//                                     ~/Documents, ~/Desktop, ~/Downloads,
//                                     ~/Videos, ~/Music, ~/Pictures, ~/Public
//   applications                   -> ~/Applications (user), /opt (local)
//   trash                          -> $XDG_DATA_HOME/Trash
//   users                          -> /home (local)
//   application support (local)    -> /usr/local/share, (system) /usr/share
//   library (local)                -> /usr/local/share, (system) /usr/share
//   caches (local)                 -> /var/cache
// Preferences have no folder kind of their own; they live under
// XDG::configHome() (see XDGDirectories.h).

#include <optional>
#include <string>
#include <vector>

enum NSSearchPathDirectory : unsigned long {
    NSApplicationDirectory = 1,
    NSDemoApplicationDirectory = 2,
    NSDeveloperApplicationDirectory = 3,
    NSAdminApplicationDirectory = 4,
    NSLibraryDirectory = 5,
    NSDeveloperDirectory = 6,
    NSUserDirectory = 7,
    NSDocumentationDirectory = 8,
    NSDocumentDirectory = 9,
    NSCoreServiceDirectory = 10,
    NSAutosavedInformationDirectory = 11,
    NSDesktopDirectory = 12,
    NSCachesDirectory = 13,
    NSApplicationSupportDirectory = 14,
    NSDownloadsDirectory = 15,
    NSInputMethodsDirectory = 16,
    NSMoviesDirectory = 17,
    NSMusicDirectory = 18,
    NSPicturesDirectory = 19,
    NSPrinterDescriptionDirectory = 20,
    NSSharedPublicDirectory = 21,
    NSPreferencePanesDirectory = 22,
    NSApplicationScriptsDirectory = 23,
    NSItemReplacementDirectory = 99,
    NSAllApplicationsDirectory = 100,
    NSAllLibrariesDirectory = 101,
    NSTrashDirectory = 102,
};

enum NSSearchPathDomainMask : unsigned long {
    NSUserDomainMask = 1,
    NSLocalDomainMask = 2,
    NSNetworkDomainMask = 4,
    NSSystemDomainMask = 8,
    NSAllDomainsMask = 0x0ffff,
};

// The current user's home folder: $HOME when it is set to an absolute path,
// else the user database's entry for the real user id.
std::string NSHomeDirectory();
// The named user's home folder from the user database; an empty name means
// the current user. None for an unknown user.
std::optional<std::string> NSHomeDirectoryForUser(const std::string& userName);
// $TMPDIR when it names an absolute path, else "/tmp/"; always ending in "/".
std::string NSTemporaryDirectory();
// The login name of the real user id (empty when the database has none).
std::string NSUserName();
// The full name from the user database (the first field of the comment),
// or empty.
std::string NSFullUserName();

// The folders of one kind in the given domains, in the order user, local,
// network, system. User-domain folders under the home folder start with "~"
// unless expandTilde is true.
std::vector<std::string> NSSearchPathForDirectoriesInDomains(NSSearchPathDirectory directory,
                                                             unsigned long domainMask, bool expandTilde);
