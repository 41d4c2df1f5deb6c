/*
 * Builds gradients whose colours and locations pair up by index, then copies those pairs into
 * Cairo patterns as colour stops.
 */
#include "CoreGraphics/CGGradient.h"

std::shared_ptr<CGGradient> CGGradient::create(std::vector<CGColor> colors, std::vector<CGFloat> locations) {
    if (colors.empty()) return nullptr;
    if (locations.empty()) {
        // Three colours get 0, 0.5 and 1; a single colour gets 0, which avoids dividing by zero.
        for (std::size_t i = 0; i < colors.size(); ++i)
            locations.push_back(colors.size() == 1 ? 0 : static_cast<CGFloat>(i) / static_cast<CGFloat>(colors.size() - 1));
    }
    if (locations.size() < colors.size()) return nullptr;
    // Surplus locations are dropped so both lists have equal length, which addStops relies on when
    // it indexes them together.
    locations.resize(colors.size());
    auto g = std::make_shared<CGGradient>();
    g->colors_ = std::move(colors);
    g->locations_ = std::move(locations);
    return g;
}

void CGGradient::addStops(cairo_pattern_t* pattern) const {
    for (std::size_t i = 0; i < colors_.size(); ++i) {
        const auto& c = colors_[i];
        cairo_pattern_add_color_stop_rgba(pattern, locations_[i], c.red, c.green, c.blue, c.alpha);
    }
}

std::shared_ptr<CGGradient> CGGradientCreateWithColors(const std::shared_ptr<CGColorSpace>&, std::vector<CGColor> colors,
                                                       std::vector<CGFloat> locations) {
    // The colour space argument is ignored.
    return CGGradient::create(std::move(colors), std::move(locations));
}
