/*
 * Resolves the first argument with FindProgram, launches the program through NSTask and blocks
 * until it ends. Each early return leaves `status` at its initial -1.
 */
#include "ServiceManagement/LinuxProgram.h"

#include <cstdio>

#include "AppKit/DesktopEntry.h"
#include "Foundation/NSFileHandle.h"
#include "Foundation/NSPipe.h"
#include "Foundation/NSTask.h"

LinuxProgramResult RunLinuxProgram(const std::vector<std::string>& arguments, bool captureOutput) {
    LinuxProgramResult result;
    if (arguments.empty()) return result;
    auto program = FindProgram(arguments.front());
    if (!program) {
        std::fprintf(stderr, "%s: not found\n", arguments.front().c_str());
        return result;
    }
    auto task = NSTask::create();
    task->setLaunchPath(*program);
    task->setArguments({arguments.begin() + 1, arguments.end()});
    std::shared_ptr<NSPipe> pipe;
    if (captureOutput) {
        pipe = NSPipe::pipe();
        task->setStandardOutput(pipe);
    }
    NSTaskLaunchError error;
    if (!task->run(&error)) {
        std::fprintf(stderr, "%s\n", error.description().c_str());
        return result;
    }
    // Reading to end of file must come before the wait: a child that fills the pipe blocks until
    // someone reads, and would then never exit.
    if (pipe) {
        NSData data = pipe->fileHandleForReading()->readDataToEndOfFile();
        result.output.assign(reinterpret_cast<const char*>(data.bytes()), data.length());
    }
    task->waitUntilExit();
    // Follows the shell's convention: a program killed by SIGKILL (9) gives 137.
    result.status = task->terminationReason() == NSTask::TerminationReason::uncaughtSignal
                        ? 128 + task->terminationStatus()
                        : task->terminationStatus();
    return result;
}
