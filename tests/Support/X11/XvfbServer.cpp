#include "Support/X11/XvfbServer.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace zrtest {

namespace {

constexpr const char* kXvfb = "/usr/bin/Xvfb";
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

// Starts Xvfb on `number`; the display name once it accepts clients, empty
// when it gave up (the display is taken).
std::string tryStart(int number, int& pidOut) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {};
    std::string display = ":" + std::to_string(number);
    std::string size = std::to_string(kXvfbWidth) + "x" + std::to_string(kXvfbHeight) + "x24";
    // No reset when the last client leaves: tests connect and disconnect in
    // turn, and a resetting server refuses the next one for a moment.
    std::vector<std::string> args = {kXvfb, display,     "-displayfd", "3",       "-screen",
                                     "0",   size.c_str(), "-nolisten", "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    int rc = posix_spawn(&pid, kXvfb, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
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
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        return {};
    }
    pidOut = pid;
    return ":" + answer.substr(0, answer.find('\n'));
}

}  // namespace

bool XvfbServer::available() { return access(kXvfb, X_OK) == 0; }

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
                std::string name = tryStart(n, pid);
                if (!name.empty()) server.reset(new XvfbServer(pid, name));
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
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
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
