#include "ApplicationServices/PrivacyPermissions.h"

#include <atomic>
#include <fcntl.h>
#include <unistd.h>

namespace {

std::atomic<bool> denied[3];

std::atomic<bool>& flag(PrivacyPermission permission) { return denied[static_cast<int>(permission)]; }

}  // namespace

void PrivacyPermissionSetDenied(PrivacyPermission permission, bool on) { flag(permission).store(on); }

bool PrivacyPermissionIsDenied(PrivacyPermission permission) { return flag(permission).load(); }

bool PrivacyGuardedFileOpens(const std::string& path) {
    if (PrivacyPermissionIsDenied(PrivacyPermission::fullDiskAccess)) return false;
    // Non-blocking, so that a fifo put in a probed place cannot hold the caller.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}
