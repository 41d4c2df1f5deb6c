/*
 * Renders the items of a log call into one entry and passes it to one of two outputs, chosen by
 * the system version. Two atomic switches control it: one lets entries through at all, the other
 * appends the call site. The shared logger object takes no part in writing.
 */
#include "ZrKit/ZrLog.h"

#include <string>
#include <vector>

#include "Foundation/NSProcessInfo.h"
#include "ZrKit/LogValueFormatter.h"
#include "ZrKit/ZrLogOutput.h"

std::atomic<bool> Zr_LOG_RELEASE{false};
std::atomic<bool> Zr_LOG_MORE{false};

namespace {

// The last path component, as the platform's path texts give it.
std::string_view lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path == "/") return path;
    auto slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void ZrLog(std::initializer_list<ZrLogItem> items, const ZrLogStyle& style, std::string_view file,
           std::string_view function, int line) {
    // Comes before any rendering, so a silent call formats nothing. Relaxed order is enough
    // because the flag guards no other data.
    if (!Zr_LOG_RELEASE.load(std::memory_order_relaxed)) return;

    std::string message;
    for (const ZrLogItem& item : items) {
        // The first item is recognised by its address. Items a and b give "a👈\nb👈", while a single
        // item gets no marker.
        if (&item != items.begin()) message += "👈\n";
        message += ZrLogFormatter().format(item.value(), 0, false);
    }
    if (items.size() >= 2) message += "👈";

    const std::string prefix = style.prefix();
    std::string entry = prefix.empty() ? message : prefix + " " + message;

    if (Zr_LOG_MORE.load(std::memory_order_relaxed)) {
        entry += "\n👉 [ ";
        entry += function;
        entry += " 第" + std::to_string(line) + "行 ] in ";
        entry += lastPathComponent(file);
    }

    if (NSProcessInfo::processInfo()->isOperatingSystemAtLeastVersion({26, 0, 0})) {
        zr::detail::writeUnifiedLog({zr::detail::logSubsystem(), "ZrLog", std::move(entry)});
    } else {
        zr::detail::writeNSLog(entry);
    }
}

const std::shared_ptr<ZrLogger>& ZrLogger::shared() {
    // Never released: late log calls during process exit still find it.
    static const auto* instance = new std::shared_ptr<ZrLogger>(new ZrLogger());
    return *instance;
}
