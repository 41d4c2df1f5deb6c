// Whether a process's code can have been changed in memory, judged on
// children of the test set up each way.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "Foundation/FileStat.h"
#include "Security/AuditToken.h"
#include "Security/ProcessIntegrity.h"
#include "Support/ForkIntoNamespaces.h"
#include "Support/TestSupport.h"

namespace {

// A bare number is enough, since the kernel needs no account for it. The text written to uid_map
// further down has to name the same number.
constexpr uid_t kUser = 4242;

// A child that prepares itself with `setUp` (system calls only: it is a fork
// of a threaded process), says so, and waits to be killed.
class Child {
public:
    // Forks, runs setUp in the child and waits for its one-byte answer over a pipe. If the pipe
    // cannot be made, pid_ stays -1, so ready() is false and end() does nothing.
    explicit Child(const std::function<bool()>& setUp) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        zrtest::prepareForkIntoNamespaces();
        pid_ = fork();
        if (pid_ == 0) {
            char result = setUp() ? 'r' : 'x';
            (void)!write(fds[1], &result, 1);
            // The child must not return into the test program, where it would run the remaining
            // tests a second time. Pausing also keeps its mappings and credentials in place while
            // the parent examines them.
            for (;;) pause();
        }
        // With the parent's copy of the write end closed, a child that dies early leaves no
        // writer. The poll then wakes on the hang-up and the read returns 0, so ready_ becomes
        // false without the 30 second wait.
        close(fds[1]);
        pollfd entry{fds[0], POLLIN, 0};
        char result = 0;
        ready_ = poll(&entry, 1, 30000) == 1 && read(fds[0], &result, 1) == 1 && result == 'r';
        close(fds[0]);
        // The child has not been waited for yet, so its number cannot have passed to another
        // process, and the descriptor refers to this child even if it has already died.
        pidfd_ = UniqueFd(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
    }
    ~Child() { end(); }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool ready() const { return ready_ && pid_ > 0 && pidfd_; }
    pid_t pid() const { return pid_; }
    int pidfd() const { return pidfd_.get(); }
    ProcessCodeState state() const { return checkProcessCode(pid_, pidfd_.get()); }
    // May be called early and again by the destructor. Waiting reaps the child, after which its
    // number may be reused, so pid_ is negated to make a second call return at once. The guard
    // also covers -1 from a failed fork: kill with -1 would signal every process it may reach.
    void end() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -pid_;
    }

private:
    pid_t pid_ = -1;
    bool ready_ = false;
    UniqueFd pidfd_;
};

bool becomeUser() {
    // The user ID has to go last: once it is given up, the process has no privilege left to change
    // its groups. All three IDs are set, so no saved root ID remains to return to.
    return setgroups(0, nullptr) == 0 && setresgid(kUser, kUser, kUser) == 0 && setresuid(kUser, kUser, kUser) == 0;
}

bool mapCode(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // The mapping outlives this function, which is what the parent later inspects. Its length is
    // that of the files written in SetUp.
    return fd >= 0 && mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE, fd, 0) != MAP_FAILED;
}

class ProcessIntegrity : public ::testing::Test {
protected:
    void SetUp() override {
        // Another process's mappings are root's to read.
        if (geteuid() != 0) GTEST_SKIP() << "reading another process's mappings needs root";
        // The three files have the same bytes and differ in mode or owner, so a different verdict
        // on them can only come from who may write the file.
        ASSERT_TRUE(zrtest::writeFile(dir_ / "root-code", std::string(4096, '\xc3'), 0755));
        ASSERT_TRUE(zrtest::writeFile(dir_ / "shared-code", std::string(4096, '\xc3'), 0775));
        ASSERT_TRUE(zrtest::writeFile(dir_ / "user-code", std::string(4096, '\xc3'), 0755));
        ASSERT_EQ(chown((dir_ / "user-code").c_str(), kUser, kUser), 0);
    }
    zrtest::TempDir dir_;
};

TEST_F(ProcessIntegrity, JudgesWhatCanHaveChangedTheCode) {
    // The paths are built before the fork and captured by value, so the child has no strings to
    // allocate.
    std::string rootCode = dir_ / "root-code", sharedCode = dir_ / "shared-code", userCode = dir_ / "user-code";
    // Each setUp runs in the forked child. Linux resets the dumpable flag when a process changes
    // its user, so the two cases on that flag set it explicitly after becomeUser.
    struct Case {
        const char* name;
        std::function<bool()> setUp;
        ProcessCodeState expected;
    } cases[] = {
        {"as it started, as root", [] { return true; }, ProcessCodeState::intact},
        {"a user's, not dumpable", [] { return becomeUser() && prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0; },
         ProcessCodeState::intact},
        {"a user's, dumpable", [] { return becomeUser() && prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) == 0; },
         ProcessCodeState::dumpable},
        {"code from a root file", [=] { return mapCode(rootCode); }, ProcessCodeState::intact},
        {"code from a file others can write", [=] { return mapCode(sharedCode); }, ProcessCodeState::foreignCode},
        {"code from a user's file", [=] { return mapCode(userCode); }, ProcessCodeState::foreignCode},
        {"code from a root file, changed in memory",
         [=] {
             int fd = open(rootCode.c_str(), O_RDONLY | O_CLOEXEC);
             void* code = fd < 0 ? MAP_FAILED
                                 : mmap(nullptr, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE, fd, 0);
             if (code == MAP_FAILED) return false;
             // Writing to a private mapping gives the process its own copy of the page; the file
             // on disk stays as it was, so the change exists in memory alone. The volatile access
             // keeps the compiler from dropping a store that nothing reads.
             static_cast<volatile char*>(code)[10] = '\x90';
             return true;
         },
         ProcessCodeState::foreignCode},
        {"code in anonymous memory",
         [] {
             return mmap(nullptr, 4096, PROT_READ | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) != MAP_FAILED;
         },
         ProcessCodeState::foreignCode},
    };
    for (const auto& c : cases) {
        Child child(c.setUp);
        ASSERT_TRUE(child.ready()) << c.name;
        EXPECT_EQ(child.state(), c.expected) << c.name;
    }
}

TEST_F(ProcessIntegrity, ATracedProcessIsTracedUntilLetGo) {
    Child child([] { return true; });
    ASSERT_TRUE(child.ready());
    // Seizing attaches without stopping the child, so the state is judged on a tracee that is not
    // stopped.
    ASSERT_EQ(ptrace(PTRACE_SEIZE, child.pid(), nullptr, nullptr), 0);
    EXPECT_EQ(child.state(), ProcessCodeState::traced);
    // Letting go needs the tracee stopped.
    ASSERT_EQ(ptrace(PTRACE_INTERRUPT, child.pid(), nullptr, nullptr), 0);
    int status = 0;
    // The interrupt only requests a stop; this wait returns once the stop has happened, and the
    // detach would fail before that.
    ASSERT_EQ(waitpid(child.pid(), &status, 0), child.pid());
    ASSERT_EQ(ptrace(PTRACE_DETACH, child.pid(), nullptr, nullptr), 0);
    EXPECT_EQ(child.state(), ProcessCodeState::intact);
}

TEST_F(ProcessIntegrity, AnEndedProcessIsGone) {
    Child child([] { return true; });
    ASSERT_TRUE(child.ready());
    // Both the number and a descriptor of the test's own are taken while the child lives: end()
    // negates the stored number, and a descriptor cannot be opened by number once the child has
    // been reaped.
    pid_t pid = child.pid();
    UniqueFd pidfd(static_cast<int>(syscall(SYS_pidfd_open, pid, 0)));
    child.end();
    EXPECT_EQ(checkProcessCode(pid, pidfd.get()), ProcessCodeState::gone);
    // Zero names no process, so it is gone whatever the descriptor refers to.
    EXPECT_EQ(checkProcessCode(0, pidfd.get()), ProcessCodeState::gone);
}

}  // namespace

namespace {

// A child of the test in namespaces of a user's own, as any user may make.
bool enterOwnUserNamespace() {
    prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);  // taken from root, it was made non-dumpable
    if (unshare(CLONE_NEWUSER) != 0) return false;
    int fd = open("/proc/self/uid_map", O_WRONLY | O_CLOEXEC);
    // Maps one ID, 4242 inside to 4242 outside, which a process may do for its own user without
    // privilege. The kernel takes the map in a single write, so a short write counts as failure;
    // the length leaves out the closing zero byte.
    const char map[] = "4242 4242 1\n";
    bool mapped = fd >= 0 && write(fd, map, sizeof map - 1) == static_cast<ssize_t>(sizeof map - 1);
    if (fd >= 0) close(fd);
    return mapped;
}

TEST_F(ProcessIntegrity, OnlyAProcessInOurNamespacesSharesThem) {
    struct Case {
        const char* name;
        std::function<bool()> setUp;
        bool shares;
    } cases[] = {
        {"as it started", [] { return true; }, true},
        {"a user's", [] { return becomeUser(); }, true},
        {"a user's, in a user namespace of its own", [] { return becomeUser() && enterOwnUserNamespace(); }, false},
    };
    for (const auto& c : cases) {
        Child child(c.setUp);
        ASSERT_TRUE(child.ready()) << c.name;
        // The second case shows that a different user alone does not matter; the third becomes the
        // same user and differs only by its new user namespace.
        EXPECT_EQ(processSharesNamespaces(child.pid(), child.pidfd()), c.shares) << c.name;
    }
}

// All the checks run inside the child, which reports them through ready(). The dumpable flag is
// first set to 1, so the 0 read at the end must result from giving up the group. Afterwards the
// real, effective and saved group all have to be the user's, since a saved one left behind could
// be taken up again.
TEST_F(ProcessIntegrity, GivingUpTheGroupOfASetGroupIDExecKeepsTheProcessNonDumpable) {
    constexpr gid_t kGroup = 47391;
    Child child([] {
        // As a set-group-id exec leaves a user's process: the group effective only.
        if (setgroups(0, nullptr) != 0 || setresgid(kUser, kGroup, kGroup) != 0 ||
            setresuid(kUser, kUser, kUser) != 0 || prctl(PR_SET_DUMPABLE, 1, 0, 0, 0) != 0 || !SecRunsSetGroupID())
            return false;
        SecDropSetGroupID();
        gid_t real, effective, saved;
        return !SecRunsSetGroupID() && getresgid(&real, &effective, &saved) == 0 && real == kUser &&
               effective == kUser && saved == kUser && prctl(PR_GET_DUMPABLE) == 0;
    });
    EXPECT_TRUE(child.ready());
}

}  // namespace
