#pragma once
// A one-way channel between processes: a read end and a write end, each a
// file handle that closes its descriptor when it goes. Both descriptors are
// close-on-exec, so a child only gets the end a task hands it.

#include <memory>

#include "Foundation/NSFileHandle.h"
#include "Foundation/NSObject.h"

class NSPipe : public NSObject {
public:
    // A new pipe; none when the process has no descriptors left.
    static std::shared_ptr<NSPipe> pipe();

    NSPipe(int readFd, int writeFd);
    std::string className() const override { return "NSPipe"; }

    const std::shared_ptr<NSFileHandle>& fileHandleForReading() const { return reading_; }
    const std::shared_ptr<NSFileHandle>& fileHandleForWriting() const { return writing_; }

private:
    std::shared_ptr<NSFileHandle> reading_;
    std::shared_ptr<NSFileHandle> writing_;
};

using Pipe = NSPipe;
