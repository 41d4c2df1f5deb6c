/*
 * Turns the profiler's text into the name of an image for the machine. readModelName() runs the
 * tool and hands its output to modelName(), which finds the model's line; pictureName() then looks
 * the model up in a fixed table and asks the caller's exists function about the candidates in
 * turn. A missing model or image ends in the fallback name, which is returned without asking
 * exists.
 */
#include "menu/view/HealthPicture.h"

#include <utility>
#include <vector>

#include "ZrKit/KitText.h"
#include "ZrKit/ProcessRunner.h"

namespace health_picture {

std::optional<std::string> modelName(const std::optional<std::string>& profilerOutput) {
    if (!profilerOutput) return std::nullopt;
    const std::string& text = *profilerOutput;
    std::size_t start = 0;
    // At the last line end equals size(), so start becomes size() + 1 and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.find("Model Name:") == std::string::npos) continue;
        // The last non-empty piece between colons.
        std::string last;
        // A line "  Model Name: MacBook Pro" splits into "  Model Name" and " MacBook Pro"; the
        // second piece is kept and trimmed to "MacBook Pro".
        std::size_t from = 0;
        while (from <= line.size()) {
            std::size_t colon = line.find(':', from);
            if (colon == std::string::npos) colon = line.size();
            if (colon > from) last = line.substr(from, colon - from);
            from = colon + 1;
        }
        return zr::detail::trimmingWhitespaceAndNewlines(last);
    }
    return std::nullopt;
}

std::string pictureName(const std::optional<std::string>& model, long major,
                        const std::function<bool(const std::string&)>& exists) {
    if (!model) return kFallback;
    const std::string version = "_os_" + std::to_string(major);
    // Each model's candidates, looked up in order.
    static const std::vector<std::pair<std::string, std::vector<std::string>>> table = {
        {"MacBook Air", {"MacBookAir"}}, {"MacBook Pro", {"MacBookPro"}}, {"MacBook Neo", {"MacBookNEO_default"}},
        {"MacBook", {"MacBookNEO_default"}}, {"iMac", {"iMac", "iMac_default"}}, {"iMac Pro", {"iMac", "iMac_default"}},
        {"Mac mini", {"Macmini_default"}}, {"Mac Studio", {"MacStudio_default"}}, {"Mac Pro", {"MacPro_default"}},
    };
    for (const auto& [name, candidates] : table) {
        // Whole names are compared, so "MacBook" does not catch "MacBook Air" and the order of the
        // models does not matter.
        if (name != *model) continue;
        for (const auto& candidate : candidates) {
            // Three candidates carry the system version, the others are used as they stand. An
            // iMac on system 26 tries "iMac_os_26", then "iMac_default", then gets the fallback.
            const std::string image =
                candidate == "MacBookAir" || candidate == "MacBookPro" || candidate == "iMac" ? candidate + version : candidate;
            if (exists(image)) return image;
        }
        return kFallback;
    }
    return kFallback;
}

std::optional<std::string> readModelName() {
    return modelName(ExecuteCustomCMD("/usr/sbin/system_profiler", {"SPHardwareDataType"}, false));
}

}  // namespace health_picture
