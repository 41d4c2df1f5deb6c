#pragma once
// The launchd job files that a client names to the root helper. Each is
// read once, through a folder reached without following any symbolic link,
// as a bounded regular file; launchctl is then handed a private copy of the
// bytes read, never the client's path, so that nothing swapped in after the
// read (a link, another file, a FIFO) decides what launchctl reads.

#include <cstddef>
#include <string>

#include "Foundation/BoundedFile.h"
#include "Foundation/FileStat.h"

// A launchd job's property list is a few kilobytes at most, even with a
// long environment or argument list; a megabyte leaves it ample room while
// a caller cannot make root hold more than that for one call.
inline constexpr std::size_t kJobFileLimit = 1 << 20;

// The job file `name` in the open folder `folder`, as
// readBoundedRegularFileAt reads it (any owner); 0 or the errno value.
int readJobFileAt(int folder, const std::string& name, BoundedFile& out);
// The job file at `path`, every folder on the way entered without following
// a link (ELOOP when one is there); 0 or the errno value.
int readJobFile(const std::string& path, BoundedFile& out);

// A copy of a job file's bytes for launchctl to read: under the job file's
// name, alone in a folder of the temporary folder that only root may enter.
// Both go with the object.
class JobFileCopy {
public:
    JobFileCopy() = default;
    JobFileCopy(const JobFileCopy&) = delete;
    JobFileCopy& operator=(const JobFileCopy&) = delete;
    ~JobFileCopy();

    // Writes the copy once; false when its folder or file cannot be made.
    bool write(const std::string& name, const std::string& bytes);
    // Where the copy is read.
    const std::string& path() const { return path_; }

private:
    ParentAndName place_;  // the private folder: its parent and its name
    UniqueFd folder_;      // the private folder itself
    std::string name_;     // the copy's name in it, once written
    std::string path_;
};
