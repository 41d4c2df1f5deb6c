#include "menu/controller/StatusManager.h"

#include "AppKit/NSImage.h"
#include "AppKit/NSStatusBar.h"
#include "ZrKit/ZrLog.h"

void StatusManager::setupStatusItem() {
    statusItem_ = NSStatusBar::systemStatusBar()->statusItemWithLength(NSSquareStatusItemLength);
    const auto& button = statusItem_->button();
    if (!button) return;
    auto image = NSImage::imageNamed("menu_logo");
    if (image) image->setTemplate(true);
    button->setImage(image);
    button->setImageScaling(NSImageScaling::proportionallyDown);
    button->setTarget(self());
    button->setAction([](NSObject& target, const std::shared_ptr<NSControl>& sender) {
        static_cast<StatusManager&>(target).showMenuVc(sender);
    });
}

void StatusManager::showMenuVc(const std::shared_ptr<NSObject>& sender) {
    // The panel under the item is not there yet; the click is only noted.
    ZrLog({std::string("status item clicked"), sender ? sender->className() : std::string("no sender")},
          ZrLogStyle::flag());
}
