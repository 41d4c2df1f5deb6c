// The helper program against job-file paths that name something other than
// a job file: a device that never ends, a FIFO that no writer ever opens, a
// link as the last component or on the way. Each is refused at once,
// without the helper holding a thread, a connection or much memory for it.

#include <dirent.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <chrono>
#include <thread>

#include "AgentProgramSupport.h"
#include "Platform/XPC/ProcessUsage.h"

namespace {

using namespace agenttest;

constexpr const char* kJob =
    "<plist version=\"1.0\"><dict><key>Label</key><string>com.example.job</string></dict></plist>";

// Generous: only a helper that waits on the path (or reads it to its end)
// takes longer.
constexpr auto kPrompt = std::chrono::seconds(20);

class JobFileAttack : public AgentProgram {
protected:
    // The reply to setService for `path`, which must come within kPrompt.
    std::string promptReply(const std::string& path) { return promptAnswer({"setService", path, "true"}); }
    // The reply to removeService for `path`, within kPrompt as well.
    std::string promptRemoval(const std::string& path) { return promptAnswer({"removeService", path}); }

private:
    std::string promptAnswer(const std::vector<std::string>& arguments) {
        // One signed copy for every call: a new copy is a new file, whose
        // signature the helper checks (and maps) anew, which would count in
        // what a call is measured to cost.
        if (caller_.empty()) caller_ = client("offline");
        auto started = std::chrono::steady_clock::now();
        std::string reply = call(caller_, arguments);
        EXPECT_LT(std::chrono::steady_clock::now() - started, kPrompt) << arguments[1];
        return reply;
    }

    std::string caller_;
};

TEST_F(JobFileAttack, AnEndlessDeviceIsRefusedAtOnceAndCostsNoMemory) {
    tools_.add("launchctl");
    // What a first call costs the helper anyway (its threads, its first
    // allocations) is out of the way before the measurement.
    EXPECT_EQ(promptReply(keys_ / "missing.plist"), "bool false");
    const long before = xpctest::statusKilobytes(helper_->pid(), "VmRSS");
    ASSERT_GT(before, 0);
    ASSERT_TRUE(xpctest::resetPeakResident(helper_->pid()));
    EXPECT_EQ(promptReply("/dev/zero"), "bool false");
    // Nothing of the device was taken in: the peak stays within what a call
    // costs (more under a sanitiser), where reading the device grows by
    // some hundred megabytes a second.
    const long peak = xpctest::statusKilobytes(helper_->pid(), "VmHWM");
    EXPECT_LT(peak - before, 32 * 1024) << "kB before " << before << ", peak " << peak;
    EXPECT_EQ(tools_.calls(), std::vector<std::string>{});
}

TEST_F(JobFileAttack, AFifoIsRefusedAtOnceAndHoldsNoThreadNorConnection) {
    tools_.add("launchctl");
    const std::string fifo = keys_ / "job.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::size_t sockets = socketsOf(helper_->pid());
    ASSERT_GT(sockets, 0u);
    EXPECT_EQ(promptReply(fifo), "bool false");
    // No thread of the helper has the FIFO open waiting for a writer: a
    // writer that will not wait finds no reader.
    errno = 0;
    UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
    EXPECT_FALSE(writer) << "the helper holds the FIFO open";
    EXPECT_EQ(errno, ENXIO);
    // The caller has gone, and so has its connection.
    auto end = std::chrono::steady_clock::now() + kPrompt;
    while (socketsOf(helper_->pid()) > sockets && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_LE(socketsOf(helper_->pid()), sockets);
    EXPECT_EQ(tools_.calls(), std::vector<std::string>{});
}

TEST_F(JobFileAttack, ASocketIsRefusedAtOnce) {
    tools_.add("launchctl");
    const std::string path = keys_ / "job.sock";
    UniqueFd listening(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(listening.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening.get(), 4), 0);
    EXPECT_EQ(promptReply(path), "bool false");
    EXPECT_EQ(tools_.calls(), std::vector<std::string>{});
}

TEST_F(JobFileAttack, ALinkAsTheLastComponentIsNotFollowed) {
    tools_.add("launchctl");
    const std::string folder = root_ / "/Library/LaunchDaemons";
    const std::string job = folder + "/com.example.job.plist", link = folder + "/com.example.link.plist";
    ASSERT_TRUE(zrtest::writeFile(job, kJob));
    ASSERT_EQ(::symlink(job.c_str(), link.c_str()), 0);
    EXPECT_EQ(promptReply(link), "bool false");
    EXPECT_EQ(tools_.calls(), std::vector<std::string>{});
    // The file it leads to is a job file the helper serves.
    EXPECT_EQ(promptReply(job), "bool true");
    EXPECT_EQ(namingCopies(tools_.calls()), std::vector<std::string>{"launchctl [load] [-w] [<copy>/com.example.job.plist]"});
}

TEST_F(JobFileAttack, AJobThroughALinkedFolderIsNeitherReadNorRemoved) {
    tools_.addReadingLast("launchctl");
    // A job in a folder that only root may enter, and a folder of the
    // caller's own linked to it.
    const std::string vault = root_ / "/private", secret = vault + "/rootonly.plist";
    ASSERT_TRUE(zrtest::writeFile(secret, kJob));
    ASSERT_EQ(::chmod(vault.c_str(), 0700), 0);
    zrtest::TempDir jobs;
    ASSERT_EQ(::symlink(vault.c_str(), (jobs / "dirlink").c_str()), 0);
    const std::string path = jobs / "dirlink/rootonly.plist";
    EXPECT_EQ(promptReply(path), "bool false");
    EXPECT_EQ(promptRemoval(path), "bool true");
    EXPECT_EQ(tools_.calls(), std::vector<std::string>{});
    EXPECT_EQ(zrtest::readFile(secret), kJob);
}

TEST_F(JobFileAttack, AJobFileLargerThanAMegabyteIsRefused) {
    tools_.add("launchctl");
    const std::string job = root_ / "/Library/LaunchDaemons/com.example.large.plist";
    std::string text = kJob;
    text.insert(text.find("</dict>"), "<key>Padding</key><string>" + std::string(1 << 20, 'x') + "</string>");
    ASSERT_TRUE(zrtest::writeFile(job, text));
    EXPECT_EQ(promptReply(job), "bool false");
    EXPECT_EQ(tools_.calls(), std::vector<std::string>{});
}

}  // namespace
