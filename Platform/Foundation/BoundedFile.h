#pragma once
// Reading a whole file whose name someone else chose or whose contents
// someone else wrote, without letting them steer the read: only a regular
// file is read (a final symbolic link is not followed; a FIFO, socket or
// device is never waited on nor read), and never more than a limit, however
// large the file is or grows while it is read.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>

struct BoundedFile {
    std::string bytes;
    struct stat info {};  // the file as it was opened
};

// Reads `name` relative to the folder descriptor `folder` (AT_FDCWD for a
// plain path) into `out`, when it is a regular file of at most `limit` bytes,
// owned by `owner` when one is given. Returns 0 or the reason: the open's
// errno (ELOOP for a final link), EINVAL for something other than a regular
// file or a name holding a NUL character, EFBIG for more than `limit` bytes,
// EACCES for another owner. None of it can block on what the name leads to.
int readBoundedRegularFileAt(int folder, const std::string& name, std::size_t limit, std::optional<uid_t> owner,
                             BoundedFile& out);
