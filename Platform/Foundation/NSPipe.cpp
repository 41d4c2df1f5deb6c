/*
 * Creates both ends close-on-exec in a single call, so a fork on another thread cannot inherit
 * them unflagged.
 */
#include "Foundation/NSPipe.h"

#include <fcntl.h>
#include <unistd.h>

std::shared_ptr<NSPipe> NSPipe::pipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return nullptr;
    return std::make_shared<NSPipe>(fds[0], fds[1]);
}

NSPipe::NSPipe(int readFd, int writeFd)
    : reading_(std::make_shared<NSFileHandle>(readFd, true)), writing_(std::make_shared<NSFileHandle>(writeFd, true)) {}
