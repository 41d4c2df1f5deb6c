/*
 * Builds buttons whose clicks go to a closure. The platform factories get a null target and an
 * empty action, because `finishButton` installs both through `setClickedHandler`. The templates in
 * the header build on the same helpers: style first, then an image if there is one, and finishing
 * last.
 */
#include "NSControl/ButtonFactories.h"

namespace zr {

std::shared_ptr<NSButton> makeButton(std::shared_ptr<NSImage> image, ClickedHandler handler) {
    auto button = NSButton::buttonWithImage(std::move(image), nullptr, {});
    detail::finishButton(*button, std::move(handler));
    return button;
}

std::shared_ptr<NSButton> makeButton(std::string title, ClickedHandler handler) {
    auto button = NSButton::buttonWithTitle(std::move(title), nullptr, {});
    detail::finishButton(*button, std::move(handler));
    return button;
}

std::shared_ptr<NSButton> makeButton(std::string title, std::shared_ptr<NSImage> image, ClickedHandler handler) {
    auto button = NSButton::buttonWithTitleImage(std::move(title), std::move(image), nullptr, {});
    detail::finishButton(*button, std::move(handler));
    return button;
}

// A null font or colour leaves the button's own setting in place, whereas the title is always
// written, even when empty.
void detail::styleButton(NSButton& button, std::string title, const std::shared_ptr<NSFont>& font,
                         const std::shared_ptr<NSColor>& titleColor) {
    button.setTitle(std::move(title));
    if (font) button.setFont(font);
    if (titleColor) button.setContentTintColor(titleColor);
}

// The header's template calls this only with an image, so without one the requested position is
// not applied.
void detail::placeImage(NSButton& button, std::shared_ptr<NSImage> image, NSCellImagePosition position) {
    button.setImage(std::move(image));
    button.setImageScaling(NSImageScaling::proportionallyUpOrDown);
    button.setImagePosition(position);
}

void detail::finishButton(NSButton& button, ClickedHandler handler) {
    button.setBordered(false);
    setClickedHandler(button, std::move(handler));
}

}  // namespace zr
