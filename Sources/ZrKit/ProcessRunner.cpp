/*
 * Runs a child process to its end and turns what it printed into trimmed text, or into nothing on
 * failure. ExecuteCMD only builds an argument list for bash and hands it to ExecuteCustomCMD.
 * There two readers start on a concurrent queue before the launch, the calling thread waits first
 * for the exit and then for the dispatch group, and the shared buffers are decoded last. A reader
 * stops only at the end of its pipe, so a failed launch must close the write ends before waiting
 * for the group.
 */
#include "ZrKit/ProcessRunner.h"

#include <memory>
#include <mutex>

#include "Dispatch/DispatchGroup.h"
#include "Dispatch/DispatchQueue.h"
#include "Foundation/NSData.h"
#include "Foundation/NSPipe.h"
#include "Foundation/NSTask.h"
#include "ZrKit/KitText.h"
#include "ZrKit/ValueText.h"
#include "ZrKit/ZrLog.h"

namespace {

// Limits one read, not the whole output: 10000 bytes take at least three rounds of the reader's
// loop.
constexpr std::size_t kReadSize = 4096;

// What the two readers of one run fill; the caller reads it only after both
// have left the group.
struct Output {
    std::mutex lock;
    NSData out;
    NSData err;
};

// For log lines only. Nothing is quoted, so the argument "a b" looks the same as the two arguments
// "a" and "b"; the text must not be run as a command.
std::string commandLine(const std::string& path, const std::vector<std::string>& arguments) {
    std::string line = path;
    for (const auto& argument : arguments) line += " " + argument;
    return line;
}

// Reads the pipe until its end, appending under the run's lock.
void startReader(const std::shared_ptr<DispatchQueue>& queue, const std::shared_ptr<DispatchGroup>& group,
                 std::shared_ptr<NSFileHandle> handle, std::shared_ptr<Output> output, NSData Output::*buffer) {
    // Entered on the calling thread, before the work is queued. Inside the closure it could come
    // too late, and wait() would find an empty group and return before the reader began.
    group->enter();
    queue->async([group, handle = std::move(handle), output = std::move(output), buffer] {
        for (;;) {
            NSData chunk = handle->readAvailableDataUpToLength(kReadSize);
            // The lock is taken after the blocking read and held for one append, so a reader
            // waiting on a silent pipe does not hold up the other one.
            if (chunk.empty()) break;
            std::lock_guard lock(output->lock);
            (output.get()->*buffer).append(chunk.bytes(), chunk.length());
        }
        group->leave();
    });
}

// Bytes that are not valid UTF-8 give the empty text as a whole, not a partly decoded one.
std::string trimmedText(const NSData& data) {
    return zr::detail::trimmingWhitespaceAndNewlines(zr::detail::utf8Text(data).value_or(std::string()));
}

const char* reasonName(NSTask::TerminationReason reason) {
    return reason == NSTask::TerminationReason::uncaughtSignal ? "uncaughtSignal" : "exit";
}

}  // namespace

std::optional<std::string> ExecuteCustomCMD(const std::string& path, const std::vector<std::string>& argus,
                                            bool logEnable) {
    const std::string line = commandLine(path, argus);
    auto launchFailed = [&](const std::string& description) -> std::optional<std::string> {
        if (logEnable) ZrLog({"ExecuteCMD '" + line + "' 发生错误: " + description}, ZrLogStyle::failure());
        return std::nullopt;
    };

    auto outPipe = NSPipe::pipe();
    auto errPipe = NSPipe::pipe();
    if (!outPipe || !errPipe) return launchFailed("Error Domain=NSPOSIXErrorDomain Code=24 \"Too many open files\"");

    auto task = NSTask::create();
    task->setLaunchPath(path);
    task->setArguments(argus);
    task->setStandardOutput(outPipe);
    task->setStandardError(errPipe);

    auto output = std::make_shared<Output>();
    auto group = DispatchGroup::create();
    // Concurrent, so that a child filling one pipe while the other is still
    // open cannot stall: both readers run at the same time.
    auto queue = DispatchQueue::create("execute.cmd.io", DispatchQoS::userInitiated,
                                       DispatchQueue::Attributes::concurrent);
    startReader(queue, group, outPipe->fileHandleForReading(), output, &Output::out);
    startReader(queue, group, errPipe->fileHandleForReading(), output, &Output::err);

    NSTaskLaunchError error;
    if (!task->run(&error)) {
        // Nothing else holds the write ends: closing them ends the readers.
        outPipe->fileHandleForWriting()->closeFile();
        errPipe->fileHandleForWriting()->closeFile();
        group->wait();
        return launchFailed(error.description());
    }

    // The exit alone is not enough, because the pipes may still hold unread bytes. The group is
    // left only when both pipes have ended, so a grandchild that keeps an inherited write end open
    // prolongs the second wait.
    task->waitUntilExit();
    group->wait();

    std::string out, err;
    {
        std::lock_guard lock(output->lock);
        out = trimmedText(output->out);
        err = trimmedText(output->err);
    }

    const int status = task->terminationStatus();
    if (status != 0) {
        if (logEnable)
            ZrLog({"ExecuteCMD '" + line + "' 执行失败: " + err, "status: " + std::to_string(status),
                   std::string("reason: ") + reasonName(task->terminationReason())},
                  ZrLogStyle::failure());
        return std::nullopt;
    }

    // An empty result still means success and differs from none. The log style depends on standard
    // error alone: a child that prints to both streams returns its standard output but is logged
    // as a warning.
    std::string result = out.empty() ? err : out;
    if (logEnable)
        ZrLog({"ExecuteCMD '" + line + "' 执行成功:\n" + result},
              err.empty() ? ZrLogStyle::success() : ZrLogStyle::warning());
    return result;
}

std::optional<std::string> ExecuteCMD(const std::string& command, const std::optional<std::vector<std::string>>& argus,
                                      bool logEnable) {
    // With command "echo $1" and argus {"a", "b"} bash gets -c, the command, a, b and prints b,
    // because a becomes $0.
    std::vector<std::string> arguments{"-c", command};
    if (argus) arguments.insert(arguments.end(), argus->begin(), argus->end());
    return ExecuteCustomCMD("/bin/bash", arguments, logEnable);
}
