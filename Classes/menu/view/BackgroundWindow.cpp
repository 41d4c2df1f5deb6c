/*
 * Lays out one box per menu tile with the tiles' own layout function and lights a box when its
 * tile reports a hover. MenuViewController posts the report, the registration made in create()
 * passes its user info to hoverChanged, and the index in it selects the box.
 */
#include "menu/view/BackgroundWindow.h"

#include "AppKit/NSColor.h"
#include "AppManager/NotificationNames.h"
#include "NSObject/Notifications.h"
#include "ZrFlipView/ZrFlipView.h"
#include "ZrKit/DictionaryGetters.h"

namespace {
constexpr CGRect kPanelRect{{0, 0}, {450, 600}};
}

BackgroundWindow::BackgroundWindow() : NSWindow(kPanelRect, NSWindowStyleMaskBorderless) {
    setBackgroundColor(NSColor::clearColor());
    auto content = ZrFlipView::create(kPanelRect);
    setContentView(content);
    std::array<NSView*, kMenuTileCount> placed{};
    for (int i = 0; i < kMenuTileCount; ++i) {
        content->addSubview(box(i));
        placed[static_cast<std::size_t>(i)] = box(i).get();
    }
    layoutMenuTiles(placed, frame().size.width);
}

std::shared_ptr<BackgroundWindow> BackgroundWindow::create() {
    auto window = std::make_shared<BackgroundWindow>();
    std::weak_ptr<BackgroundWindow> weak = window;
    zr::addNotification(window, NotificationNameMenuBoxHoverChanged, {},
                        [weak](const NSNotificationPtr& notification) {
                            if (auto w = weak.lock()) w->hoverChanged(notification->userInfo());
                        });
    return window;
}

const std::shared_ptr<HardwareBox2View>& BackgroundWindow::box(int index) {
    // An index outside the array makes at() throw, so hoverChanged checks the range before it
    // calls this.
    auto& slot = boxes_.at(static_cast<std::size_t>(index));
    if (!slot) slot = HardwareBox2View::create();
    return slot;
}

void BackgroundWindow::hoverChanged(const Any& userInfo) {
    const AnyDictionary* info = userInfo.asDictionary();
    if (!info) return;
    auto index = zr::int_(*info, "index");
    auto hover = zr::bool_(*info, "hover");
    // Checked before the narrowing cast, so that a huge value cannot wrap round to a valid index.
    if (!index || !hover || *index < 0 || *index >= kMenuTileCount) return;
    box(static_cast<int>(*index))->setHover(*hover);
}
