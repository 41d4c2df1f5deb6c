// The system colours' light (Aqua) and dark (DarkAqua) values, one table.
// Vibrant appearances use the values of their family. Chosen to match the
// platform's look closely; sRGB components 0...1 and alpha.

#include <map>

#include "AppKit/NSColor.h"

namespace {

// Both values of one colour name, kept together so that a single lookup serves either appearance.
struct Pair {
    CGColor light;
    CGColor dark;
};

const std::map<std::string, Pair>& table() {
    // Built on the first call rather than at program start, so a lookup made while other static
    // objects are being initialised still finds a filled table.
    static const std::map<std::string, Pair> t = {
        {"labelColor", {{0, 0, 0, 0.85}, {1, 1, 1, 0.85}}},
        {"secondaryLabelColor", {{0, 0, 0, 0.5}, {1, 1, 1, 0.55}}},
        {"tertiaryLabelColor", {{0, 0, 0, 0.26}, {1, 1, 1, 0.25}}},
        {"textColor", {{0, 0, 0, 1}, {1, 1, 1, 1}}},
        {"placeholderTextColor", {{0, 0, 0, 0.25}, {1, 1, 1, 0.25}}},
        {"selectedTextBackgroundColor", {{0.702, 0.843, 1, 1}, {0.247, 0.392, 0.6, 1}}},
        {"unemphasizedSelectedTextBackgroundColor", {{0.863, 0.863, 0.863, 1}, {0.275, 0.275, 0.275, 1}}},
        {"controlAccentColor", {{0, 0.478, 1, 1}, {0.039, 0.518, 1, 1}}},
        {"windowBackgroundColor", {{0.925, 0.925, 0.925, 1}, {0.196, 0.196, 0.196, 1}}},
        {"separatorColor", {{0, 0, 0, 0.1}, {1, 1, 1, 0.1}}},
        {"gridColor", {{0.902, 0.902, 0.902, 1}, {1, 1, 1, 0.1}}},
        {"systemBlueColor", {{0, 0.478, 1, 1}, {0.039, 0.518, 1, 1}}},
        {"systemGreenColor", {{0.157, 0.804, 0.255, 1}, {0.196, 0.843, 0.294, 1}}},
        {"systemOrangeColor", {{1, 0.584, 0, 1}, {1, 0.624, 0.039, 1}}},
        {"systemRedColor", {{1, 0.231, 0.188, 1}, {1, 0.271, 0.227, 1}}},
        {"systemYellowColor", {{1, 0.8, 0, 1}, {1, 0.839, 0.039, 1}}},
        {"systemGrayColor", {{0.557, 0.557, 0.576, 1}, {0.596, 0.596, 0.616, 1}}},
    };
    return t;
}

}  // namespace

std::shared_ptr<NSColor> NSSystemColor(const std::string& name) {
    auto it = table().find(name);
    // Names must match exactly, including case; an unknown one gives null, which the caller has to
    // handle.
    if (it == table().end()) return nullptr;
    Pair pair = it->second;
    // The choice is left to the provider, which runs with an appearance, so one colour object can
    // follow a switch between light and dark. For labelColor it yields black at 0.85 alpha in
    // light and white at 0.85 in dark; a null appearance counts as light. The pair is captured by
    // value, so the provider does not depend on the table.
    return NSColor::colorWithName(name, [pair](const std::shared_ptr<NSAppearance>& appearance) {
        bool dark = appearance && appearance->isDark();
        return std::make_shared<NSColor>(dark ? pair.dark : pair.light);
    });
}
