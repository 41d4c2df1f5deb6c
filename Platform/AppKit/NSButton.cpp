/*
 * Measures and paints push buttons and check boxes from one set of stored values: title, images,
 * image position, state and colours. The setters here keep a value and ask for a redraw without
 * resizing, so the factories call sizeToFit once they have configured the button. titleAttributes
 * chooses the title's font and colour for both sizeThatFits and drawRect, which keeps measured and
 * drawn text alike. sizeThatFits adds the paddings that drawRect then takes off its box, working
 * inwards from bezel to check box to image and title, so a change to one needs the other.
 */
#include "AppKit/NSButton.h"

#include <algorithm>
#include <cmath>

namespace {

// Room between a bezel's edge and its content, and between image and title.
constexpr CGFloat kBezelPadding = 8;
constexpr CGFloat kBezelMinHeight = 21;
constexpr CGFloat kImageTitleSpacing = 4;
// A check box's box and the room between it and the title.
constexpr CGFloat kCheckboxSize = 14;
constexpr CGFloat kCheckboxSpacing = 4;

// What a push button's bezel and an empty check box are filled with: white
// in the light appearance, a mid grey in the dark one.
std::shared_ptr<NSColor> controlSurfaceColor() {
    // One shared colour serves both appearances because the choice is made in the provider; a null
    // appearance counts as light.
    static const auto color = NSColor::colorWithName(std::nullopt, [](const auto& a) {
        return NSColor::colorWithWhite(a && a->isDark() ? 0.35 : 1, 1);
    });
    return color;
}

}  // namespace

// Centres the scaled image in the box. A 40x20 image in a 20x20 box has a fit of min(0.5, 1) =
// 0.5, so both proportional modes give 20x10 placed 5 in from the box's y origin, while none keeps
// 40x20 and overhangs by 10 at either side. A 10x10 image has a fit of 2 there: proportionallyDown
// leaves it alone and proportionallyUpOrDown doubles it. An image with an empty side skips
// scaling, which avoids dividing by zero.
CGRect NSImageRectForScaling(CGSize image, CGRect box, NSImageScaling scaling) {
    CGSize size = image;
    if (image.width > 0 && image.height > 0) {
        CGFloat fit = std::min(box.size.width / image.width, box.size.height / image.height);
        switch (scaling) {
            case NSImageScaling::axesIndependently: size = box.size; break;
            case NSImageScaling::none: break;
            case NSImageScaling::proportionallyDown:
                if (fit < 1) size = {image.width * fit, image.height * fit};
                break;
            case NSImageScaling::proportionallyUpOrDown: size = {image.width * fit, image.height * fit}; break;
        }
    }
    return {{CGRectGetMidX(box) - size.width / 2, CGRectGetMidY(box) - size.height / 2}, size};
}

std::shared_ptr<NSButton> NSButton::buttonWithTitle(std::string title, const std::shared_ptr<NSObject>& target,
                                                    NSControlAction action) {
    return buttonWithTitleImage(std::move(title), nullptr, target, std::move(action));
}

std::shared_ptr<NSButton> NSButton::buttonWithImage(std::shared_ptr<NSImage> image,
                                                    const std::shared_ptr<NSObject>& target, NSControlAction action) {
    auto b = buttonWithTitleImage("", std::move(image), target, std::move(action));
    // Replaces the leading position set by the shared factory. A title given later stays hidden
    // for as long as the position is imageOnly.
    b->setImagePosition(NSCellImagePosition::imageOnly);
    b->sizeToFit();
    return b;
}

std::shared_ptr<NSButton> NSButton::buttonWithTitleImage(std::string title, std::shared_ptr<NSImage> image,
                                                         const std::shared_ptr<NSObject>& target,
                                                         NSControlAction action) {
    auto b = std::make_shared<NSButton>();
    b->setTitle(std::move(title));
    if (image) {
        b->setImage(std::move(image));
        b->setImagePosition(NSCellImagePosition::imageLeading);
    }
    b->setTarget(target);
    b->setAction(std::move(action));
    // Comes last because the fitting size depends on the title, the image and its position.
    b->sizeToFit();
    return b;
}

std::shared_ptr<NSButton> NSButton::checkboxWithTitle(std::string title, const std::shared_ptr<NSObject>& target,
                                                      NSControlAction action) {
    auto b = std::make_shared<NSButton>();
    b->setButtonType(NSButtonType::switch_);
    // Must precede sizeToFit: a bordered button would be measured with 16 more width and a height
    // of at least 21.
    b->setBordered(false);
    b->setTitle(std::move(title));
    b->setTarget(target);
    b->setAction(std::move(action));
    b->sizeToFit();
    return b;
}

void NSButton::setBezelStyle(NSBezelStyle style) {
    bezel_ = style;
    setNeedsDisplay(true);
}

void NSButton::setBordered(bool on) {
    bordered_ = on;
    setNeedsDisplay(true);
}

void NSButton::setTitle(std::string title) {
    title_ = std::move(title);
    // A plain title drops the attributed one, so font and colour follow the button's own state
    // again.
    attributedTitle_.reset();
    setNeedsDisplay(true);
}

std::shared_ptr<NSAttributedString> NSButton::attributedTitle() const {
    if (attributedTitle_) return attributedTitle_;
    // Built anew on each call from the current state; an object handed out earlier does not follow
    // later changes to the button.
    return std::make_shared<NSAttributedString>(title_, titleAttributes());
}

void NSButton::setAttributedTitle(std::shared_ptr<NSAttributedString> title) {
    // The plain string is kept in step because measuring, drawing and the tests for an empty title
    // read title_. Null therefore clears the title rather than bringing back an earlier plain one.
    title_ = title ? title->string() : std::string();
    attributedTitle_ = std::move(title);
    setNeedsDisplay(true);
}

void NSButton::setBezelColor(std::shared_ptr<NSColor> color) {
    bezelColor_ = std::move(color);
    setNeedsDisplay(true);
}

// The position is derived from the title as it is at this moment, and only while it is noImage.
// Setting the image before the title thus chooses imageOnly, which goes on hiding a title set
// afterwards; buttonWithTitleImage sets the title first.
void NSButton::setImage(std::shared_ptr<NSImage> image) {
    image_ = std::move(image);
    // A button told nothing of where its image goes shows the image it is
    // given: alone, or before its title.
    if (image_ && imagePosition_ == NSCellImagePosition::noImage)
        imagePosition_ = title_.empty() ? NSCellImagePosition::imageOnly : NSCellImagePosition::imageLeft;
    setNeedsDisplay(true);
}

void NSButton::setAlternateImage(std::shared_ptr<NSImage> image) {
    alternateImage_ = std::move(image);
    setNeedsDisplay(true);
}

void NSButton::setImagePosition(NSCellImagePosition p) {
    imagePosition_ = p;
    setNeedsDisplay(true);
}

void NSButton::setImageScaling(NSImageScaling s) {
    imageScaling_ = s;
    setNeedsDisplay(true);
}

void NSButton::setContentTintColor(std::shared_ptr<NSColor> color) {
    tint_ = std::move(color);
    setNeedsDisplay(true);
}

void NSButton::setState(NSControlStateValue state) {
    state_ = state;
    setNeedsDisplay(true);
}

// Applies the state change of a click. For the toggling types anything but on becomes on, so mixed
// goes to on and never comes back by clicking. A radio button can only be switched on here, and
// the remaining types keep their state.
void NSButton::performClickEffect() {
    switch (type_) {
        case NSButtonType::pushOnPushOff:
        case NSButtonType::toggle:
        case NSButtonType::switch_:
        case NSButtonType::onOff: setState(state_ == NSControlStateValueOn ? NSControlStateValueOff : NSControlStateValueOn); break;
        case NSButtonType::radio: setState(NSControlStateValueOn); break;
        default: break;
    }
}

std::shared_ptr<NSColor> NSButton::titleColorOnBezel() const {
    // A title on a solid custom bezel (an accent-coloured default button,
    // say) must stay readable on it: white on a dark bezel, black on a light
    // one. A pressed or switched-on button draws the grey bezel instead.
    bool on = state_ == NSControlStateValueOn && type_ != NSButtonType::momentaryPushIn;
    // Null means that no contrast colour applies, and titleAttributes falls back to the label
    // colour. The test for on matches the one in drawRect that picks the grey fill; the two must
    // stay alike.
    if (!bordered_ || !bezelColor_ || isHighlighted() || on) return nullptr;
    ::CGColor c = bezelColor_->CGColor();
    // Through a mostly transparent bezel the background shows, so the bezel's own colour says
    // little about contrast.
    if (c.alpha < 0.5) return nullptr;
    // Weighted by how bright each component looks: pure red gives 0.2126 and a white title, while
    // yellow gives 0.2126 + 0.7152 = 0.9278 and a black one.
    double luminance = 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
    return luminance < 0.6 ? NSColor::whiteColor() : NSColor::blackColor();
}

NSStringAttributes NSButton::titleAttributes() const {
    // A disabled button greys even a coloured title.
    if (attributedTitle_) {
        // Works on a copy, so the stored title regains its own colour once the button is enabled
        // again. Its colour also takes precedence over the tint and the bezel contrast.
        NSStringAttributes a = attributedTitle_->attributes();
        if (!isEnabled()) a.foregroundColor = NSColor::tertiaryLabelColor();
        return a;
    }
    NSStringAttributes a;
    a.font = font();
    // The order decides: disabled wins over everything, and the tint colours the title only
    // without a bezel, where no contrast has to be kept.
    if (!isEnabled())
        a.foregroundColor = NSColor::tertiaryLabelColor();
    else if (tint_ && !bordered_)
        a.foregroundColor = tint_;
    else if (auto onBezel = titleColorOnBezel())
        a.foregroundColor = onBezel;
    else
        a.foregroundColor = NSColor::labelColor();
    return a;
}

// The proposed size is ignored. For a bordered button with a 30x14 title and a 16x16 image on its
// left, the content is 30 + 16 + 4 = 50 wide and 16 high; the bezel makes that 66x21. The primary
// image is measured even while the alternate one is showing.
CGSize NSButton::sizeThatFits(CGSize) const {
    bool showsImage = image_ && imagePosition_ != NSCellImagePosition::noImage;
    bool showsTitle = !title_.empty() && imagePosition_ != NSCellImagePosition::imageOnly;
    CGSize text = showsTitle ? sizeWithAttributes(title_, titleAttributes()) : CGSizeZero;
    CGSize img = showsImage ? image_->size() : CGSizeZero;
    CGSize content;
    bool vertical = imagePosition_ == NSCellImagePosition::imageAbove || imagePosition_ == NSCellImagePosition::imageBelow;
    bool overlap = imagePosition_ == NSCellImagePosition::imageOverlaps;
    CGFloat gap = showsImage && showsTitle && !overlap ? kImageTitleSpacing : 0;
    if (vertical)
        content = {std::max(text.width, img.width), text.height + img.height + gap};
    else if (overlap)
        content = {std::max(text.width, img.width), std::max(text.height, img.height)};
    else
        content = {text.width + img.width + gap, std::max(text.height, img.height)};
    if (isCheckbox()) {
        content.width += kCheckboxSize + (showsTitle ? kCheckboxSpacing : 0);
        content.height = std::max(content.height, kCheckboxSize);
    }
    if (bordered_) {
        content.width += 2 * kBezelPadding;
        content.height = std::max(content.height, kBezelMinHeight);
    }
    // Rounded up so that a fractional text width is not cut short.
    return {std::ceil(content.width), std::ceil(content.height)};
}

void NSButton::drawRect(CGRect) {
    auto ctx = NSGraphicsContext::currentContext();
    if (!ctx) return;
    CGContext& cg = *ctx->CGContext();
    CGRect box = bounds();
    if (bordered_) {
        CGPath bezel;
        // Half a point in, the one-point stroke centred on this path stays inside the bounds.
        CGRect r = CGRectInset(box, 0.5, 0.5);
        CGFloat radius = bezel_ == NSBezelStyle::rounded ? std::min<CGFloat>(6, r.size.height / 2) : 0;
        bezel.addRoundedRect(r, radius, radius);
        bool on = state_ == NSControlStateValueOn && type_ != NSButtonType::momentaryPushIn;
        // Pressed or switched on, the grey fill takes precedence even over a custom bezel colour.
        auto fill = isHighlighted() || on ? NSColor::systemGrayColor()->colorWithAlphaComponent(0.45)
                    : bezelColor_       ? bezelColor_
                                          : controlSurfaceColor();
        cg.beginPath();
        cg.addPath(bezel);
        cg.setFillColor(fill->CGColor());
        cg.fillPath();
        cg.beginPath();
        cg.addPath(bezel);
        cg.setLineWidth(1);
        cg.setStrokeColor(NSColor::separatorColor()->CGColor());
        cg.strokePath();
        box = CGRectInset(box, kBezelPadding, 0);
    }
    if (isCheckbox()) {
        drawCheckbox(cg, box);
        // What follows lays out the image and title in the room left of the box's far edge, so the
        // check box itself stays uncovered.
        box.origin.x += kCheckboxSize + kCheckboxSpacing;
        box.size.width -= kCheckboxSize + kCheckboxSpacing;
    }

    auto image = image_;
    // A momentaryChange button swaps its image while pressed; the other types swap it while on.
    // Without an alternate image the primary one stays.
    bool alternate = (state_ == NSControlStateValueOn && type_ != NSButtonType::momentaryChange) ||
                     (isHighlighted() && type_ == NSButtonType::momentaryChange);
    if (alternate && alternateImage_) image = alternateImage_;
    bool showsImage = image && imagePosition_ != NSCellImagePosition::noImage;
    bool showsTitle = !title_.empty() && imagePosition_ != NSCellImagePosition::imageOnly;
    auto attributes = titleAttributes();
    CGSize text = showsTitle ? sizeWithAttributes(title_, attributes) : CGSizeZero;

    // Image and title share the whole box unless both are shown and the position puts them side by
    // side or stacked; imageOverlaps relies on this.
    CGRect imageBox = box, titleBox = box;
    if (showsImage && showsTitle) {
        CGFloat w = image->size().width, h = image->size().height;
        switch (imagePosition_) {
            case NSCellImagePosition::imageLeft:
            case NSCellImagePosition::imageLeading: {
                // Centres the pair as a unit. In a box 100 wide from 0, a 16 wide image and a 30
                // wide title take 50, so start is 25: the image covers 25 to 41 and the title 45
                // to 75.
                CGFloat start = CGRectGetMidX(box) - (w + kImageTitleSpacing + text.width) / 2;
                imageBox = {{start, box.origin.y}, {w, box.size.height}};
                titleBox = {{start + w + kImageTitleSpacing, box.origin.y}, {text.width, box.size.height}};
                break;
            }
            case NSCellImagePosition::imageRight:
            case NSCellImagePosition::imageTrailing: {
                CGFloat start = CGRectGetMidX(box) - (w + kImageTitleSpacing + text.width) / 2;
                titleBox = {{start, box.origin.y}, {text.width, box.size.height}};
                imageBox = {{start + text.width + kImageTitleSpacing, box.origin.y}, {w, box.size.height}};
                break;
            }
            case NSCellImagePosition::imageAbove:
            case NSCellImagePosition::imageBelow: {
                // "Above" is towards the top of the screen whatever the flipping.
                bool imageFirstInY = (imagePosition_ == NSCellImagePosition::imageAbove) == isFlipped();
                // The smaller y of the stacked pair. In an unflipped view y grows upwards, so for
                // imageAbove the title comes first and the image gets the larger y.
                CGFloat start = CGRectGetMidY(box) - (h + kImageTitleSpacing + text.height) / 2;
                CGRect first{{box.origin.x, start}, {box.size.width, imageFirstInY ? h : text.height}};
                CGRect second{{box.origin.x, start + first.size.height + kImageTitleSpacing},
                              {box.size.width, imageFirstInY ? text.height : h}};
                imageBox = imageFirstInY ? first : second;
                titleBox = imageFirstInY ? second : first;
                break;
            }
            default: break;
        }
    }

    if (showsImage) {
        // Next to a title the image's box is as wide as the image, and when stacked as high, so
        // proportional scaling can shrink the image but not enlarge it. Alone, it may grow to fill
        // the box.
        CGRect r = NSImageRectForScaling(image->size(), imageBox, imageScaling_);
        CGFloat fraction = isEnabled() ? 1 : 0.5;
        if (image->isTemplate())
            image->drawTemplateInRect(r, tint_ ? tint_ : NSColor::labelColor(), fraction, true);
        else
            image->drawInRect(r, CGRectZero, NSCompositingOperation::sourceOver, fraction, true);
    }
    if (showsTitle) {
        // A check box's title starts right after the box instead of being centred, so titles line
        // up in a column of check boxes.
        CGFloat x = isCheckbox() ? titleBox.origin.x : CGRectGetMidX(titleBox) - text.width / 2;
        drawAtPoint(title_, {x, CGRectGetMidY(titleBox) - text.height / 2}, attributes);
    }
}

void NSButton::drawCheckbox(CGContext& cg, CGRect box) {
    // The path is 13 wide and the stroke adds half a point on each side, which makes up the full
    // 14. In a box 20 high from 0 the path starts at 10 - 7 + 0.5 = 3.5 and the frame covers 3 to
    // 17.
    CGRect r{{box.origin.x + 0.5, CGRectGetMidY(box) - kCheckboxSize / 2 + 0.5}, {kCheckboxSize - 1, kCheckboxSize - 1}};
    // Mixed counts as on here and gets the accent fill too; only the mark drawn over it differs.
    bool on = state_ != NSControlStateValueOff;
    CGPath frame;
    frame.addRoundedRect(r, 3, 3);
    cg.beginPath();
    cg.addPath(frame);
    auto accent = isEnabled() ? NSColor::controlAccentColor() : NSColor::tertiaryLabelColor();
    auto surface = controlSurfaceColor();
    if (isHighlighted()) surface = surface->colorWithAlphaComponent(0.6);
    cg.setFillColor((on ? accent : surface)->CGColor());
    cg.fillPath();
    cg.beginPath();
    cg.addPath(frame);
    cg.setLineWidth(1);
    cg.setStrokeColor(on ? accent->CGColor() : NSColor::systemGrayColor()->CGColor());
    cg.strokePath();
    if (!on) return;
    // A tick for on, a bar for mixed; "down" is towards the box's bottom edge.
    CGFloat down = isFlipped() ? 1 : -1;
    CGPoint c{CGRectGetMidX(r), CGRectGetMidY(r)};
    cg.beginPath();
    if (state_ == NSControlStateValueMixed) {
        cg.move({c.x - 3.5, c.y});
        cg.addLine({c.x + 3.5, c.y});
    } else {
        // With the centre at (7, 10) in a flipped view, the tick runs from (3.5, 10) down to (6,
        // 13) and up to (10.5, 6.5). Unflipped, the sign of down mirrors the y offsets so that it
        // still looks upright.
        cg.move({c.x - 3.5, c.y});
        cg.addLine({c.x - 1, c.y + 3 * down});
        cg.addLine({c.x + 3.5, c.y - 3.5 * down});
    }
    cg.setLineWidth(2);
    cg.setStrokeColor({1, 1, 1, 1});
    cg.strokePath();
}
