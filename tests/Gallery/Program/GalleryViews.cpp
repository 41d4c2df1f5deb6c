/*
 * Draws or configures the small pieces that the gallery's windows are filled with. The click
 * counter and the icon are painted through the current graphics context, while a swatch is only a
 * layer with a background colour and rounded corners. An item's view must be loaded before it is
 * given a colour, because the colour goes to the layer made in loadView().
 */
#include "GalleryViews.h"

#include <cmath>
#include <numbers>

#include "AppKit/NSFont.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSStringDrawing.h"
#include "CoreGraphics/CGPath.h"

namespace gallery {

std::shared_ptr<NSTextField> caption(const std::string& text, CGPoint origin) {
    auto label = NSTextField::labelWithString(text);
    label->setFont(NSFont::systemFontOfSize(12, NSFontWeightSemibold));
    label->setTextColor(NSColor::secondaryLabelColor());
    // Measured after the font is set, as the size depends on it.
    label->sizeToFit();
    label->setFrameOrigin(origin);
    return label;
}

void CountingControl::drawRect(CGRect) {
    auto context = NSGraphicsContext::currentContext();
    if (!context) return;
    CGContext& cg = *context->CGContext();
    CGPath face;
    face.addRoundedRect(CGRectInset(bounds(), 1, 1), 8, 8);
    cg.addPath(face);
    cg.setFillColor(NSColor::controlAccentColor()->CGColor());
    cg.fillPath();
    NSStringAttributes attributes{NSFont::systemFontOfSize(13, NSFontWeightMedium), NSColor::whiteColor(), nullptr};
    std::string title = "ZrControl  " + std::to_string(clicks);
    CGSize size = sizeWithAttributes(title, attributes);
    drawAtPoint(title, {(bounds().size.width - size.width) / 2, (bounds().size.height - size.height) / 2}, attributes);
}

void SwatchItem::loadView() {
    auto swatch = NSView::create({{0, 0}, {40, 40}});
    swatch->setWantsLayer(true);
    swatch->layer()->setCornerRadius(8);
    setView(swatch);
}

void SwatchItem::setColor(const std::shared_ptr<NSColor>& color) {
    view()->layer()->setBackgroundColor(color->CGColor());
}

std::shared_ptr<NSImage> settingsIcon() {
    auto image = NSImage::initWithSize({16, 16});
    image->lockFocus();
    auto context = NSGraphicsContext::currentContext();
    CGContext& cg = *context->CGContext();
    cg.setFillColor({0, 0, 0, 1});
    for (int i = 0; i < 8; ++i) {
        // Eight dots, 45 degrees apart, centred on the edge of the disc below (radius 5.5 around
        // (8, 8)). Dot 0 spans x from 11.9 to 15.1, inside the 16-point image.
        double a = i * std::numbers::pi / 4;
        cg.fillEllipse({{8 + 5.5 * std::cos(a) - 1.6, 8 + 5.5 * std::sin(a) - 1.6}, {3.2, 3.2}});
    }
    cg.fillEllipse({{2.5, 2.5}, {11, 11}});
    // Erases the hub to transparency instead of painting it. It has to follow the fills, and
    // tinting the template then leaves the hole open.
    cg.setBlendMode(CGBlendMode::clear);
    cg.fillEllipse({{5.5, 5.5}, {5, 5}});
    image->unlockFocus();
    image->setTemplate(true);
    return image;
}

}  // namespace gallery
