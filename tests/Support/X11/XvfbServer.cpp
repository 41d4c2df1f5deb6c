#include "Support/X11/XvfbServer.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace zrtest {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";

// A small file of /proc/<pid>, its NULs as spaces.
std::string procText(pid_t pid, const char* file) {
    std::string text;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/" + file).c_str(), "r")) {
        char buffer[1024];
        std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
        text.assign(buffer, n);
        std::fclose(f);
    }
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

}  // namespace

pid_t xvfbServerOf(const std::string& display) {
    // With -displayfd the server leaves no lock file that would name it.
    const std::string wanted = std::string(kXvfb) + " " + display + " -displayfd 3 ";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = static_cast<pid_t>(std::stol(name));
        const std::string arguments = procText(pid, "cmdline");
        if (arguments.compare(0, wanted.size(), wanted) == 0 && arguments.find(" -noreset") != std::string::npos)
            return pid;
    }
    return 0;
}

namespace {

constexpr int kFirstDisplay = 40;
constexpr int kDisplayCount = 10;

// Ten displays from :40, or from the number in ZR_XVFB_FIRST_DISPLAY, so
// that test runs side by side can keep to their own displays.
int firstDisplay() {
    const char* text = std::getenv("ZR_XVFB_FIRST_DISPLAY");
    if (!text || !*text) return kFirstDisplay;
    char* end = nullptr;
    long n = std::strtol(text, &end, 10);
    return (*end == 0 && n >= 0 && n < 60000) ? static_cast<int>(n) : kFirstDisplay;
}

// Xvfb runs under a small reaper: a shell that starts it, then waits on a
// pipe whose only writer is this process and stops the server when the
// pipe ends. However this process ends (a crash, a timeout's SIGKILL), the
// kernel closes the pipe and the server goes with it. A parent-death
// signal would not do: it fires when the thread that started the server
// ends, and the first window test may run on any thread. The reaper drops
// the display pipe once Xvfb runs, so that a server that gives up is seen
// at once.
constexpr const char* kReaper =
    "\"$0\" \"$@\" 4<&- & x=$!; exec 3>&-; trap 'kill $x; wait $x; exit' TERM INT HUP; "
    "read -r _ <&4; kill $x 2>/dev/null; wait $x";

pid_t parentOf(pid_t pid) {
    std::string status = procText(pid, "status");
    auto at = status.find("\nPPid:");
    return at == std::string::npos ? 0 : static_cast<pid_t>(std::strtol(status.c_str() + at + 6, nullptr, 10));
}

// A display that an earlier run's server still holds after that run died
// (before servers had reapers, or when a reaper itself was killed) is freed:
// a server started as the test support starts it, of our user, whose
// parent is now the system's first process. Servers of running tests, ours
// or anybody's, are left alone.
void reclaimDisplay(int number) {
    pid_t orphan = xvfbServerOf(":" + std::to_string(number));
    if (orphan <= 0 || parentOf(orphan) != 1) return;
    struct stat info {};
    if (stat(("/proc/" + std::to_string(orphan)).c_str(), &info) != 0 || info.st_uid != geteuid()) return;
    kill(orphan, SIGTERM);
    // Not our child: gone once its process entry is.
    for (int i = 0; i < 250 && kill(orphan, 0) == 0; ++i) usleep(20000);
}

// Starts Xvfb on `number`; the display name once it accepts clients, empty
// when it gave up (the display is taken). `reaperOut` is the reaper's pid,
// `lifeline` the pipe end whose closing stops the server.
std::string tryStart(int number, int& reaperOut, UniqueFd& lifeline) {
    reclaimDisplay(number);
    int fds[2], life[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    if (pipe2(life, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    std::string display = ":" + std::to_string(number);
    std::string size = std::to_string(kXvfbWidth) + "x" + std::to_string(kXvfbHeight) + "x24";
    // No reset when the last client leaves: tests connect and disconnect in
    // turn, and a resetting server refuses the next one for a moment.
    std::vector<std::string> args = {"/bin/sh", "-c",       kReaper, kXvfb,   display,     "-displayfd", "3",
                                     "-screen", "0",        size,    "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_adddup2(&actions, life[0], 4);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    close(life[0]);
    UniqueFd keep(life[1]);
    if (rc != 0) {
        close(fds[0]);
        return {};
    }
    std::string answer;
    pollfd p{fds[0], POLLIN, 0};
    while (answer.find('\n') == std::string::npos && poll(&p, 1, 15000) > 0) {
        char buffer[32];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (answer.find('\n') == std::string::npos) {
        keep = UniqueFd();
        waitpid(pid, nullptr, 0);
        return {};
    }
    reaperOut = pid;
    lifeline = std::move(keep);
    return ":" + answer.substr(0, answer.find('\n'));
}

}  // namespace

bool XvfbServer::available() { return access(kXvfb, X_OK) == 0; }

namespace {

pid_t spawnWith(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, int outFd = -1) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (auto& extra : extraEnv)
            if (entry.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> argv, envp;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // Its own process group, so that what it starts (xfconfd) goes with it.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0].c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void stopGroup(pid_t& pid) {
    if (pid <= 0) return;
    kill(-pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

bool installed(const char* program) {
    std::string path = std::string("/usr/bin/") + program;
    return access(path.c_str(), X_OK) == 0;
}

std::optional<::Window> windowProperty(Display* dpy, ::Window w, Atom property) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    std::optional<::Window> out;
    if (XGetWindowProperty(dpy, w, property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data && count == 1 && format == 32)
        out = static_cast<::Window>(reinterpret_cast<unsigned long*>(data)[0]);
    if (data) XFree(data);
    return out;
}

// The manager's check window when one manages the screen.
std::optional<::Window> managerWindow(Display* dpy) {
    Atom check = XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False);
    auto child = windowProperty(dpy, DefaultRootWindow(dpy), check);
    if (child && windowProperty(dpy, *child, check) == child) return child;
    return std::nullopt;
}

bool compositing(Display* dpy) {
    return XGetSelectionOwner(dpy, XInternAtom(dpy, "_NET_WM_CM_S0", False)) != None;
}

struct ManagerState {
    WindowManager current = WindowManager::none;
    pid_t manager = -1;
    pid_t bus = -1;
    pid_t panel = -1;
    std::string busAddress;
    std::string settings;
    ~ManagerState() { stop(); }
    void stop() {
        stopGroup(panel);
        stopGroup(manager);
        busAddress.clear();
        stopGroup(bus);
        if (!settings.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(settings, ignored);
            settings.clear();
        }
        current = WindowManager::none;
    }
};

ManagerState& managerState() {
    static ManagerState state;
    return state;
}

// Starts a private session bus; its address, empty when it did not start.
std::string startBus(pid_t& pid, const std::vector<std::string>& env) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    pid = spawnWith({"dbus-daemon", "--session", "--nofork", "--print-address=1"}, env, fds[1]);
    close(fds[1]);
    std::string answer;
    pollfd p{fds[0], POLLIN, 0};
    while (pid > 0 && answer.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        char buffer[256];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n <= 0) break;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    close(fds[0]);
    if (answer.find('\n') == std::string::npos) return {};
    return answer.substr(0, answer.find('\n'));
}

}  // namespace

// A panel along the top with an expanding separator and the status tray at
// its right end.
constexpr const char* kPanelSettings = R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="26"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
        <value type="int" value="2"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="separator">
      <property name="expand" type="bool" value="true"/>
      <property name="style" type="uint" value="0"/>
    </property>
    <property name="plugin-2" type="string" value="systray"/>
  </property>
</channel>
)";

const char* windowManagerName(WindowManager wm) {
    switch (wm) {
        case WindowManager::none: return "none";
        case WindowManager::xfwm4Compositing: return "xfwm4Compositing";
        case WindowManager::xfwm4: return "xfwm4";
        case WindowManager::openbox: return "openbox";
    }
    return "?";
}

bool windowManagerAvailable(WindowManager wm) {
    switch (wm) {
        case WindowManager::none: return true;
        case WindowManager::xfwm4Compositing:
        case WindowManager::xfwm4: return installed("xfwm4") && installed("dbus-daemon");
        case WindowManager::openbox: return installed("openbox");
    }
    return false;
}

std::string windowManagerBus() { return managerState().busAddress; }

bool pauseWindowManager(bool paused) {
    auto& state = managerState();
    return state.manager > 0 && kill(state.manager, paused ? SIGSTOP : SIGCONT) == 0;
}

bool startDesktopPanel(std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    auto& state = managerState();
    if (state.busAddress.empty()) return fail("the desktop panel runs with xfwm4 on its bus; start that first");
    if (state.panel > 0) return true;
    if (!installed("xfce4-panel")) return fail("xfce4-panel is not installed (scripts/setup.sh installs it)");
    std::filesystem::path folder = std::filesystem::path(state.settings) / "xfce4/xfconf/xfce-perchannel-xml";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (FILE* f = std::fopen((folder / "xfce4-panel.xml").c_str(), "w")) {
        std::fputs(kPanelSettings, f);
        std::fclose(f);
    } else {
        return fail("cannot write the panel's settings");
    }
    state.panel = spawnWith({"xfce4-panel"}, {"XDG_CONFIG_HOME=" + state.settings, "XDG_CACHE_HOME=" + state.settings,
                                              "SESSION_MANAGER=", "DBUS_SESSION_BUS_ADDRESS=" + state.busAddress});
    if (state.panel <= 0) return fail("could not start xfce4-panel");
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return fail("no connection to the test server");
    // Its strip along the top leaves the work area below it.
    auto workAreaTop = [&] {
        Atom type;
        int format;
        unsigned long count = 0, after;
        unsigned char* data = nullptr;
        long top = 0;
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_WORKAREA", False), 0, 4, False,
                               XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
            data && count >= 4)
            top = reinterpret_cast<long*>(data)[1];
        if (data) XFree(data);
        return top;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (workAreaTop() <= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            XCloseDisplay(dpy);
            stopGroup(state.panel);
            return fail("xfce4-panel did not take its strip within 10 seconds");
        }
        usleep(20000);
    }
    XCloseDisplay(dpy);
    return true;
}

bool useWindowManager(WindowManager wm, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = std::move(why);
        return false;
    };
    std::string why;
    if (!XvfbServer::shared(&why)) return fail(why);
    auto& state = managerState();
    if (state.current == wm && (wm == WindowManager::none || state.manager > 0)) return true;
    static bool once = [] {
        std::atexit([] { managerState().stop(); });
        return true;
    }();
    (void)once;
    Display* dpy = XOpenDisplay(nullptr);
    if (!dpy) return fail("no connection to the test server");
    auto finish = [&](bool ok, std::string reason = {}) {
        XCloseDisplay(dpy);
        return ok ? true : fail(std::move(reason));
    };
    auto isXfwm4 = [](WindowManager m) { return m == WindowManager::xfwm4 || m == WindowManager::xfwm4Compositing; };
    // From one xfwm4 to the other as a user does it: the new one replaces
    // the one running, which lets go of the screen and ends by itself.
    bool replacing = isXfwm4(state.current) && isXfwm4(wm) && state.manager > 0 && state.panel <= 0;
    if (!replacing) {
        state.stop();
        // The root keeps a manager's check property after it ended.
        XDeleteProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False));
        XSync(dpy, False);
    }
    if (wm == WindowManager::none) return finish(true);
    if (!windowManagerAvailable(wm)) return finish(false, std::string(windowManagerName(wm)) + " is not installed");

    if (replacing) {
        pid_t old = state.manager;
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + state.settings, "XDG_CACHE_HOME=" + state.settings,
                                        "SESSION_MANAGER=", "DBUS_SESSION_BUS_ADDRESS=" + state.busAddress};
        bool compositor = wm == WindowManager::xfwm4Compositing;
        state.manager =
            spawnWith({"xfwm4", compositor ? "--compositor=on" : "--compositor=off", "--replace"}, env);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(old, nullptr, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > until) {
                stopGroup(old);
                break;
            }
            usleep(20000);
        }
    } else if (wm == WindowManager::openbox) {
        state.manager = spawnWith({"openbox", "--sm-disable"}, {});
    } else {
        char folder[] = "/tmp/zr-wm-XXXXXX";
        if (!mkdtemp(folder)) return finish(false, "no settings folder for xfwm4");
        state.settings = folder;
        // The settings daemon that the bus starts for xfwm4 keeps to the
        // private folder too.
        std::vector<std::string> env = {"XDG_CONFIG_HOME=" + state.settings, "XDG_CACHE_HOME=" + state.settings,
                                        "SESSION_MANAGER="};
        std::string address = startBus(state.bus, env);
        if (address.empty()) return finish(false, "no private session bus for xfwm4");
        env.push_back("DBUS_SESSION_BUS_ADDRESS=" + address);
        state.busAddress = address;
        bool compositor = wm == WindowManager::xfwm4Compositing;
        state.manager =
            spawnWith({"xfwm4", compositor ? "--compositor=on" : "--compositor=off", "--replace"}, env);
    }
    if (state.manager <= 0) return finish(false, std::string("could not start ") + windowManagerName(wm));
    state.current = wm;
    bool wantCompositor = wm == WindowManager::xfwm4Compositing;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto late = [&] {
        state.stop();
        return finish(false, std::string(windowManagerName(wm)) + " did not take the screen within 10 seconds");
    };
    while (!(managerWindow(dpy) && compositing(dpy) == wantCompositor)) {
        if (std::chrono::steady_clock::now() > deadline) return late();
        usleep(20000);
    }
    // A manager announces itself before it is done starting (openbox then
    // drops windows mapped meanwhile): ready once it manages a new window.
    ::Window probe = 0;
    auto newProbe = [&] {
        if (probe) XDestroyWindow(dpy, probe);
        probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 10, 10, 0, 0, 0);
        XMapWindow(dpy, probe);
        XSync(dpy, False);
        return std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
    };
    auto retry = newProbe();
    Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    auto managed = [&] {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(dpy, probe, wmState, 0, 1, False, AnyPropertyType, &type, &format, &count, &after, &data);
        if (data) XFree(data);
        return type != None;
    };
    while (!managed()) {
        if (std::chrono::steady_clock::now() > deadline) return late();
        if (std::chrono::steady_clock::now() > retry) retry = newProbe();
        usleep(20000);
    }
    XDestroyWindow(dpy, probe);
    XSync(dpy, False);
    return finish(true);
}

XvfbServer* XvfbServer::shared(std::string* error) {
    static std::unique_ptr<XvfbServer> server;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        if (!available()) {
            failure = std::string(kXvfb) + " is not installed (scripts/setup.sh installs xvfb)";
        } else {
            const int first = firstDisplay();
            for (int n = first; n < first + kDisplayCount && !server; ++n) {
                int pid = -1;
                UniqueFd lifeline;
                std::string name = tryStart(n, pid, lifeline);
                if (!name.empty()) server.reset(new XvfbServer(pid, std::move(lifeline), name));
            }
            if (!server)
                failure = "no display of :" + std::to_string(first) + "-:" + std::to_string(first + kDisplayCount - 1) +
                          " was free for Xvfb";
        }
        if (server) setenv("DISPLAY", server->name_.c_str(), 1);
        // Stopped when the test program ends.
        std::atexit([] { server.reset(); });
    }
    if (error) *error = failure;
    return server.get();
}

XvfbServer::~XvfbServer() {
    // The reaper stops the server once its pipe ends.
    lifeline_ = UniqueFd();
    if (reaper_ > 0) waitpid(reaper_, nullptr, 0);
}

bool keyboardLayoutsAvailable() { return installed("setxkbmap"); }

bool setKeyboardLayout(const std::string& layouts, const std::string& options) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !keyboardLayoutsAvailable()) return false;
    // An empty option first drops the options the server had.
    std::vector<std::string> args = {"setxkbmap", "-display", display, "-layout", layouts, "-option", ""};
    if (!options.empty()) args.insert(args.end(), {"-option", options});
    pid_t pid = spawnWith(args, {});
    if (pid <= 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    // The server keeps a group locked before (Caps Lock toggled to the
    // second layout); the new map starts on its first.
    Display* dpy = XOpenDisplay(display);
    if (!dpy) return false;
    bool locked = XkbLockGroup(dpy, XkbUseCoreKbd, 0);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return locked;
}

XClient::XClient() : dpy_(XOpenDisplay(nullptr)) {
    if (!dpy_) throw std::runtime_error("no X server to connect to");
}

XClient::~XClient() { XCloseDisplay(dpy_); }

void XClient::moveTo(int x, int y) {
    XTestFakeMotionEvent(dpy_, -1, x, y, CurrentTime);
    sync();
}

void XClient::press(unsigned button) {
    XTestFakeButtonEvent(dpy_, button, True, CurrentTime);
    sync();
}

void XClient::release(unsigned button) {
    XTestFakeButtonEvent(dpy_, button, False, CurrentTime);
    sync();
}

void XClient::keyDown(unsigned keycode) {
    XTestFakeKeyEvent(dpy_, keycode, True, CurrentTime);
    sync();
}

void XClient::keyUp(unsigned keycode) {
    XTestFakeKeyEvent(dpy_, keycode, False, CurrentTime);
    sync();
}

::Window XClient::makeWindow(int x, int y, int width, int height) {
    XSetWindowAttributes a{};
    a.override_redirect = True;
    a.background_pixel = WhitePixel(dpy_, DefaultScreen(dpy_));
    a.event_mask = ButtonPressMask;
    ::Window w = XCreateWindow(dpy_, root(), x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), 0,
                               CopyFromParent, InputOutput, CopyFromParent,
                               CWOverrideRedirect | CWBackPixel | CWEventMask, &a);
    XMapRaised(dpy_, w);
    sync();
    return w;
}

CGImageRef captureWindow(Display* dpy, ::Window window) {
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(dpy, window, &attrs) || attrs.width <= 0 || attrs.height <= 0) return nullptr;
    XImage* image = XGetImage(dpy, window, 0, 0, static_cast<unsigned>(attrs.width),
                              static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (!image) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, attrs.width, attrs.height);
    auto* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    bool alpha = attrs.depth == 32;
    for (int y = 0; y < attrs.height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < attrs.width; ++x) {
            auto pixel = static_cast<std::uint32_t>(XGetPixel(image, x, y));
            row[x] = alpha ? pixel : (pixel | 0xFF000000u);
        }
    }
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    return CGImage::adopt(surface);
}

bool saveWindowPNG(Display* dpy, ::Window window, const std::string& name) {
    const char* dir = std::getenv("ZR_DRAW_PNG_DIR");
    if (!dir || !*dir) return true;
    auto image = captureWindow(dpy, window);
    return image && image->writePNG(std::string(dir) + "/x11-" + name + ".png");
}

}  // namespace zrtest
