#include <systemd/sd-bus.h>

#include <filesystem>

#include "AppKit/DetachedLaunch.h"
#include "AppKit/NSWorkspace.h"
#include "Foundation/DBusConnection.h"

namespace {

// The file manager is asked on the user's behalf: it should answer at once
// or not at all.
constexpr std::uint64_t kShowItemsTimeoutMicroseconds = 2'000'000;

int appendShowItems(sd_bus_message* m, const std::vector<NSURLPtr>& urls) {
    int r = sd_bus_message_open_container(m, 'a', "s");
    for (const auto& url : urls)
        if (r >= 0) r = sd_bus_message_append(m, "s", url->absoluteString().c_str());
    if (r >= 0) r = sd_bus_message_close_container(m);
    // No start-up notification id.
    if (r >= 0) r = sd_bus_message_append(m, "s", "");
    return r;
}

}  // namespace

bool NSWorkspace::activateFileViewerSelectingURLs(const std::vector<NSURLPtr>& fileURLs) {
    std::vector<NSURLPtr> items;
    for (const auto& url : fileURLs)
        if (url && url->isFileURL()) items.push_back(url);
    if (items.empty()) return false;
    if (auto bus = DBusConnection::open(DBusConnection::Bus::session))
        if (bus->callMethod(
                "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                "ShowItems", [&](sd_bus_message* m) { return appendShowItems(m, items); }, nullptr, nullptr,
                kShowItemsTimeoutMicroseconds))
            return true;
    std::filesystem::path folder = std::filesystem::path(items.front()->path()).parent_path();
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return false;
    // An absolute path never reads as an option.
    return LaunchDetached({"xdg-open", folder.string()}).error == 0;
}
