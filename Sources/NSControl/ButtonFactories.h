#pragma once
// Borderless buttons made with their click closure (see ControlHandlers.h).
// The forms that start from the platform's button factories make
// NSButton itself; the forms that start from plain construction make the
// class asked for. Main thread only.
//
//   auto close = zr::makeButton(NSImage::imageNamed("close"), [](NSControl&) { dismiss(); });

#include <memory>
#include <optional>
#include <string>

#include "AppKit/NSButton.h"
#include "NSControl/ControlHandlers.h"

namespace zr {

std::shared_ptr<NSButton> makeButton(std::shared_ptr<NSImage> image, ClickedHandler handler);
std::shared_ptr<NSButton> makeButton(std::string title, ClickedHandler handler);
std::shared_ptr<NSButton> makeButton(std::string title, std::shared_ptr<NSImage> image, ClickedHandler handler);
// Title, then the font and the title colour (as content tint) when given.
template <class B = NSButton>
std::shared_ptr<B> makeButton(std::string title, std::shared_ptr<NSFont> font, std::shared_ptr<NSColor> titleColor,
                              ClickedHandler handler);
// Title (empty when none), font and colour when given; an image, when
// given, is scaled proportionally up or down at the position asked.
template <class B = NSButton>
std::shared_ptr<B> makeButton(std::shared_ptr<NSImage> image, NSCellImagePosition imagePosition,
                              std::optional<std::string> title, std::shared_ptr<NSColor> titleColor,
                              std::shared_ptr<NSFont> font, ClickedHandler handler);

namespace detail {
void styleButton(NSButton& button, std::string title, const std::shared_ptr<NSFont>& font,
                 const std::shared_ptr<NSColor>& titleColor);
void placeImage(NSButton& button, std::shared_ptr<NSImage> image, NSCellImagePosition position);
void finishButton(NSButton& button, ClickedHandler handler);
}  // namespace detail

template <class B>
std::shared_ptr<B> makeButton(std::string title, std::shared_ptr<NSFont> font, std::shared_ptr<NSColor> titleColor,
                              ClickedHandler handler) {
    auto button = std::make_shared<B>();
    detail::styleButton(*button, std::move(title), font, titleColor);
    detail::finishButton(*button, std::move(handler));
    return button;
}

template <class B>
std::shared_ptr<B> makeButton(std::shared_ptr<NSImage> image, NSCellImagePosition imagePosition,
                              std::optional<std::string> title, std::shared_ptr<NSColor> titleColor,
                              std::shared_ptr<NSFont> font, ClickedHandler handler) {
    auto button = std::make_shared<B>();
    detail::styleButton(*button, title.value_or(""), font, titleColor);
    if (image) detail::placeImage(*button, std::move(image), imagePosition);
    detail::finishButton(*button, std::move(handler));
    return button;
}

}  // namespace zr
