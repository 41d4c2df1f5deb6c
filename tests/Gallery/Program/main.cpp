// The component gallery: every interface component of the package in a
// window, for looking at them (under Xvfb, or on a desktop). Quits when the
// components window closes.

#include <memory>

#include "AppKit/NSApplication.h"
#include "Gallery.h"

namespace {

class GalleryDelegate : public NSApplicationDelegate, public NSWindowDelegate {
public:
    void applicationDidFinishLaunching(const std::shared_ptr<NSNotification>&) override {
        gallery.show();
        gallery.windows().front()->setDelegate(self);
    }
    void windowWillClose(const std::shared_ptr<NSNotification>&) override { NSApp()->terminate(); }

    gallery::Gallery gallery;
    std::weak_ptr<GalleryDelegate> self;
};

}  // namespace

int main() {
    auto delegate = std::make_shared<GalleryDelegate>();
    delegate->self = delegate;
    NSApp()->setDelegate(delegate);
    NSApp()->run();
}
