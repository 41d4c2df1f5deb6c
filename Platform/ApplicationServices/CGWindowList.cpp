/*
 * Answers window-list and screen-picture requests by asking the X server afresh each time, over a
 * connection that lasts for one call. Unsupported options are turned down before connecting. The
 * list path takes the stacking order from the root window, then reads each window's attributes and
 * properties and skips those that have vanished. The picture path clips the bounds to the screen,
 * fetches the root window's pixels and copies them into a cairo surface. Both consult the screen
 * capture permission, but a denial only drops names from the list, while it prevents the picture
 * altogether.
 */
#include "ApplicationServices/CGWindowList.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ApplicationServices/PrivacyPermissions.h"
#include "ApplicationServices/ServerConnection.h"

namespace {

constexpr CGWindowListOption kRelativeOptions =
    kCGWindowListOptionOnScreenAboveWindow | kCGWindowListOptionOnScreenBelowWindow | kCGWindowListOptionIncludingWindow;

// One property's items; empty when the window has none or it cannot be read.
template <class Item>
std::vector<Item> property(Display* dpy, ::Window window, Atom name, Atom type) {
    // The length limit counts 32-bit units, so at most 65536 of them (256 KiB) are read and
    // anything beyond is left out.
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    if (XGetWindowProperty(dpy, window, name, 0, 1 << 16, False, type, &actualType, &format, &count, &after, &data) !=
            Success ||
        !data)
        return items;
    // When the property has another type, the server reports that type and no items, but Xlib may
    // still have allocated a buffer. The mismatch therefore falls through to XFree instead of
    // returning early.
    if (actualType == type) {
        if (format == 32) {
            // Xlib hands out format 32 items as an array of long, which is 8 bytes each on 64-bit
            // Linux, so stepping through them as 32-bit integers would read wrong values.
            auto* longs = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<Item>(longs[i]));
        } else if (format == 8) {
            for (unsigned long i = 0; i < count; ++i) items.push_back(static_cast<Item>(data[i]));
        }
    }
    XFree(data);
    return items;
}

// The top-level client windows, front first.
std::vector<::Window> clientWindows(Display* dpy, ::Window root) {
    Atom stacking = XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False);
    auto managed = property<::Window>(dpy, root, stacking, XA_WINDOW);
    // Without a window manager that publishes the stacking list, the root's direct children stand
    // in for it.
    if (managed.empty()) {
        ::Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &count) && children) {
            managed.assign(children, children + count);
            XFree(children);
        }
    }
    // Both lists run from the bottom of the stack up.
    std::reverse(managed.begin(), managed.end());
    return managed;
}

bool isDesktopElement(Display* dpy, ::Window window) {
    Atom type = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
    Atom desktop = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DESKTOP", False);
    auto types = property<Atom>(dpy, window, type, XA_ATOM);
    // A window may list several types in order of preference; the desktop type counts at any
    // position.
    return std::find(types.begin(), types.end(), desktop) != types.end();
}

// The window's name when this client may read it: the UTF-8 name, else
// the plain one.
std::optional<std::string> windowName(Display* dpy, ::Window window) {
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // The plain name is asked for with any type, because it may be stored in more than one text
    // encoding; its bytes are returned unconverted. A UTF-8 name that exists but is empty is
    // returned as it is, without trying the plain one.
    for (auto [name, type] : {std::pair{netName, utf8}, std::pair{Atom(XA_WM_NAME), Atom(AnyPropertyType)}}) {
        data = nullptr;
        if (XGetWindowProperty(dpy, window, name, 0, 1 << 16, False, type, &actualType, &format, &count, &after,
                               &data) == Success &&
            data && actualType != None && format == 8) {
            std::string text(reinterpret_cast<const char*>(data), count);
            XFree(data);
            return text;
        }
        // A reply of the wrong format still carries a buffer, which has to go before the next pass
        // resets the pointer.
        if (data) XFree(data);
    }
    return std::nullopt;
}

}  // namespace

std::optional<AnyArray> CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow) {
    if ((option & kRelativeOptions) || relativeToWindow != kCGNullWindowID) return std::nullopt;
    // Besides closing the connection on every return, this object installs the quiet error handler
    // that the loop below relies on: a request about a vanished window then fails instead of
    // ending the process.
    ServerConnection connection;
    Display* dpy = connection.display();
    if (!dpy) return std::nullopt;
    const bool namesReadable = !PrivacyPermissionIsDenied(PrivacyPermission::screenCapture);
    Atom pidAtom = XInternAtom(dpy, "_NET_WM_PID", False);
    AnyArray windows;
    for (::Window window : clientWindows(dpy, DefaultRootWindow(dpy))) {
        XWindowAttributes attributes;
        // Gone since the list was read.
        if (!XGetWindowAttributes(dpy, window, &attributes)) continue;
        // IsViewable needs the window and all its ancestors to be mapped. A window merely covered
        // by others still counts as on screen.
        const bool onScreen = attributes.map_state == IsViewable;
        if ((option & kCGWindowListOptionOnScreenOnly) && !onScreen) continue;
        if ((option & kCGWindowListExcludeDesktopElements) && isDesktopElement(dpy, window)) continue;
        AnyDictionary description{
            {kCGWindowNumber, Any(static_cast<long long>(window))},
            {kCGWindowLayer, Any(0)},
            {kCGWindowIsOnscreen, Any(onScreen)},
        };
        auto pids = property<long>(dpy, window, pidAtom, XA_CARDINAL);
        // The key is left out, not set to 0, when the window gives no usable process id.
        if (!pids.empty() && pids.front() > 0) description[kCGWindowOwnerPID] = Any(pids.front());
        if (namesReadable)
            if (auto name = windowName(dpy, window)) description[kCGWindowName] = Any(std::move(*name));
        windows.push_back(Any(std::move(description)));
    }
    return windows;
}

CGImageRef CGWindowListCreateImage(CGRect screenBounds, CGWindowListOption listOption, CGWindowID windowID,
                                   CGWindowImageOption) {
    // The option must match exactly, so adding kCGWindowListExcludeDesktopElements is refused too.
    if (listOption != kCGWindowListOptionOnScreenOnly || windowID != kCGNullWindowID) return nullptr;
    if (PrivacyPermissionIsDenied(PrivacyPermission::screenCapture)) return nullptr;
    ServerConnection connection;
    Display* dpy = connection.display();
    if (!dpy) return nullptr;
    const double screenWidth = DisplayWidth(dpy, DefaultScreen(dpy));
    const double screenHeight = DisplayHeight(dpy, DefaultScreen(dpy));
    // Whole pixels covering the bounds, kept on the screen; the bounds are
    // checked while still doubles so that no conversion can overflow.
    const double x0 = std::max(0.0, std::floor(screenBounds.origin.x));
    const double y0 = std::max(0.0, std::floor(screenBounds.origin.y));
    // An origin of 10.4 with a width of 5.2 ends at 15.6, so x0 is 10 and x1 is 16: six columns,
    // partly covered ones included.
    const double x1 = std::min(screenWidth, std::ceil(screenBounds.origin.x + screenBounds.size.width));
    const double y1 = std::min(screenHeight, std::ceil(screenBounds.origin.y + screenBounds.size.height));
    // Bounds beside the screen end here: x = -50 with width 20 gives x0 = 0 and x1 = -30.
    if (!(x1 > x0 && y1 > y0)) return nullptr;
    const int x = static_cast<int>(x0), y = static_cast<int>(y0);
    const int width = static_cast<int>(x1 - x0), height = static_cast<int>(y1 - y0);
    // XGetImage fails with an error if the rectangle reaches outside the root window, which is why
    // the bounds were clipped first.
    XImage* image = XGetImage(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    auto* pixels = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int row = 0; row < height; ++row) {
        // The stride is in bytes, so the row offset is added to the byte pointer before the cast.
        // Widening to ptrdiff_t keeps row * stride from overflowing int.
        auto* out = reinterpret_cast<std::uint32_t*>(pixels + static_cast<std::ptrdiff_t>(row) * stride);
        // XGetPixel hides the image's byte order and pixel size. The alpha byte is then forced to
        // opaque: 0x00336699 becomes 0xFF336699.
        for (int column = 0; column < width; ++column)
            out[column] = static_cast<std::uint32_t>(XGetPixel(image, column, row)) | 0xFF000000u;
    }
    // Cairo has to be told that the pixels were written directly, behind its back.
    cairo_surface_mark_dirty(surface);
    XDestroyImage(image);
    return CGImage::adopt(surface);
}
