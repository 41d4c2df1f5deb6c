/*
 * Sizes text fields to their text and configures them as labels or multi-line fields. Both sizing
 * functions go through `fit`, which measures, rounds, limits and then writes the frame.
 */
#include "NSControl/TextFieldConveniences.h"

#include <algorithm>
#include <cmath>

namespace zr {
namespace {

// The platform is never handed the height limit; it only trims the answer.
void fit(NSTextField& field, CGFloat maxWidth, CGFloat maxHeight) {
    const CGSize natural = field.sizeThatFits({maxWidth, std::numeric_limits<CGFloat>::max()});
    // With limits of 120 by 40, a natural 80.2 by 16.4 becomes 81 by 17, and 150 by 45 becomes 120
    // by 40. Limits apply after rounding, so a fractional maximum is kept as it is.
    const CGSize size{std::min(maxWidth, std::ceil(natural.width)), std::min(maxHeight, std::ceil(natural.height))};
    field.setFrame({field.frame().origin, size});
}

}  // namespace

CGSize sizeWith(NSTextField& field, CGFloat maxWidth) {
    fit(field, maxWidth, std::numeric_limits<CGFloat>::max());
    return field.frame().size;
}

NSTextField& sizeToFit(NSTextField& field, CGFloat maxWidth, CGFloat maxHeight) {
    fit(field, maxWidth, maxHeight);
    return field;
}

NSTextField& enableMultilineTruncation(NSTextField& field, long maxNumberOfLines) {
    // Single-line mode makes the cell ignore wrapping, so it has to be off for the rest to work.
    field.setUsesSingleLineMode(false);
    field.setMaximumNumberOfLines(maxNumberOfLines);
    field.setLineBreakMode(NSLineBreakMode::byWordWrapping);
    auto cell = field.cell();
    cell->setWraps(true);
    cell->setScrollable(false);
    // AppKit honours this only with word or character wrapping, hence the line break mode set
    // above.
    cell->setTruncatesLastVisibleLine(true);
    return field;
}

std::shared_ptr<NSTextField> makeTextField(std::string title, bool wrapper, std::shared_ptr<NSFont> font,
                                           std::shared_ptr<NSColor> textColor, NSTextAlignment alignment,
                                           NSLineBreakMode lineBreakMode, std::optional<bool> isSelectable) {
    auto field = wrapper ? NSTextField::wrappingLabelWithString(std::move(title))
                         : NSTextField::labelWithString(std::move(title));
    if (textColor) field->setTextColor(std::move(textColor));
    if (font) field->setFont(std::move(font));
    field->setAlignment(alignment);
    // Applied to both kinds of label, so it replaces the mode a wrapping label starts with.
    field->setLineBreakMode(lineBreakMode);
    if (isSelectable) field->setSelectable(*isSelectable);
    return field;
}

}  // namespace zr
