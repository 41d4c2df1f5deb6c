/*
 * Exercises helpers that style a view's layer, manage its subviews and tracking areas, find its
 * controllers, tell whether it is dark and draw it into an image. Each test builds its own views,
 * and most results are read back from the AppKit objects themselves, so a helper is not merely
 * checked against its own getter. The last test goes as far as pixels.
 */
#include <gtest/gtest.h>

#include "AppKit/NSButton.h"
#include "AppKit/NSImageView.h"
#include "AppKit/NSViewController.h"
#include "AppKit/NSWindow.h"
#include "AppKit/NSWindowController.h"
#include "Foundation/NSProcessInfo.h"
#include "NSView/ViewHierarchy.h"
#include "NSView/ViewHosting.h"
#include "NSView/ViewLayer.h"
#include "Sources/ZrKit/KitTestSupport.h"
#include "Support/Drawing/ImageTesting.h"
#include "ViewExtensionsTesting.h"

namespace {

TEST(ViewLayer, BackgroundColourTurnsLayerBackingOnAndOff) {
    auto view = NSView::create({{0, 0}, {10, 10}});
    EXPECT_EQ(zr::bgColor(*view), nullptr);
    // The view starts without a layer; giving it a colour turns layer backing on, and a null
    // colour below turns it off again.
    zr::setBgColor(*view, NSColor::colorWithRed(1, 0, 0, 0.5));
    ASSERT_TRUE(view->wantsLayer());
    ASSERT_TRUE(view->layer());
    EXPECT_EQ(view->layer()->backgroundColor(), (CGColor{1, 0, 0, 0.5}));
    auto read = zr::bgColor(*view);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->CGColor(), (CGColor{1, 0, 0, 0.5}));

    zr::setBgColor(*view, nullptr);
    EXPECT_FALSE(view->wantsLayer());
    EXPECT_EQ(zr::bgColor(*view), nullptr);
}

TEST(ViewLayer, ViewWithColourIsOfTheClassAsked) {
    // The template argument picks the class created. The layer exists as soon as the call returns,
    // with no window needed.
    std::shared_ptr<NSImageView> view = zr::viewWithColor<NSImageView>(NSColor::colorWithRed(0, 0, 1, 1));
    ASSERT_TRUE(view->layer());
    EXPECT_EQ(view->layer()->backgroundColor(), (CGColor{0, 0, 1, 1}));
}

TEST(ViewLayer, BordersAndCorners) {
    auto view = NSView::create({{0, 0}, {10, 10}});
    // The view has not asked for a layer, so setBorder has to turn layer backing on before it can
    // set anything.
    zr::setBorder(*view, NSColor::colorWithRed(0, 1, 0, 1), 2);
    EXPECT_EQ(view->layer()->borderColor(), (CGColor{0, 1, 0, 1}));
    EXPECT_EQ(view->layer()->borderWidth(), 2);
    zr::setBorderColor(*view, nullptr);
    // A null colour leaves the layer with no border colour at all, which differs from a
    // transparent one.
    EXPECT_EQ(view->layer()->borderColor(), std::nullopt);
    zr::setBorderWidth(*view, 3);
    EXPECT_EQ(view->layer()->borderWidth(), 3);

    // Radius 0: no masking, but clipping, the radius and smoothing still set.
    auto flat = NSView::create({{0, 0}, {10, 10}});
    flat->setWantsLayer(true);
    // Masking is switched on first so that the check below proves that radius 0 turns it off, and
    // not merely that it was never on.
    flat->layer()->setMasksToBounds(true);
    // Kept for comparison because a call that does not ask for smooth corners must leave the curve
    // as it was.
    const auto curveBefore = flat->layer()->cornerCurve();
    zr::setCornerRadius(*flat, 0, false);
    EXPECT_TRUE(flat->clipsToBounds());
    EXPECT_FALSE(flat->layer()->masksToBounds());
    EXPECT_EQ(flat->layer()->cornerRadius(), 0);
    EXPECT_TRUE(flat->layer()->allowsEdgeAntialiasing());
    EXPECT_EQ(flat->layer()->cornerCurve(), curveBefore);

    auto round = NSView::create({{0, 0}, {10, 10}});
    zr::setBorder(*round, NSColor::blackColor(), 1, 4, true);
    // A radius above 0 masks the layer to its bounds, unlike the flat view above.
    EXPECT_TRUE(round->layer()->masksToBounds());
    EXPECT_EQ(round->layer()->cornerRadius(), 4);
    EXPECT_EQ(round->layer()->cornerCurve(), kCACornerCurveContinuous);
    EXPECT_EQ(round->layer()->borderWidth(), 1);

    // The last argument limits the rounding to the corners named, here the two at the lower y edge
    // of the layer.
    zr::setCornerRadius(*round, 6, false, kCALayerMinXMinYCorner | kCALayerMaxXMinYCorner);
    EXPECT_EQ(round->layer()->maskedCorners(), unsigned(kCALayerMinXMinYCorner | kCALayerMaxXMinYCorner));
}

TEST(ViewLayer, SmoothCornersNeedTheSystemThatHasThem) {
    // Holds the reported system version at 10.14 until the end of the test. Asking for smooth
    // corners is then accepted but leaves the curve untouched.
    zrtest::ScopedMacOSVersion older("10.14");
    auto view = NSView::create({{0, 0}, {10, 10}});
    view->setWantsLayer(true);
    const auto curveBefore = view->layer()->cornerCurve();
    zr::setCornerRadius(*view, 4, true);
    EXPECT_EQ(view->layer()->cornerCurve(), curveBefore);
}

TEST(ViewHierarchy, AddsInOrderAndRemovesByClass) {
    auto parent = NSView::create({{0, 0}, {100, 100}});
    auto plain = NSView::create();
    auto button = std::make_shared<NSButton>();
    auto image = std::make_shared<NSImageView>();
    zr::addSubviews(*parent, {plain, button, image});
    ASSERT_EQ(parent->subviews().size(), 3u);
    EXPECT_EQ(parent->subviews()[2], image);  // later ones on top

    // An empty class filter matches nothing, so it removes nothing; clearing the whole view is the
    // job of removeAllSubviews.
    zr::removeSubviews(*parent, {});
    EXPECT_EQ(parent->subviews().size(), 3u);
    zr::removeSubviews(*parent, zr::viewClass<NSButton>());
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<NSView>>{plain, image}));
    // A base class takes its derived classes along.
    zr::removeSubviews(*parent, zr::viewClass<NSControl>());
    // NSImageView derives from NSControl, so the image goes too, while the plain NSView stays.
    EXPECT_EQ(parent->subviews(), (std::vector<std::shared_ptr<NSView>>{plain}));
    // The local pointers kept both views alive after their removal, so they can be added again.
    zr::addSubviews(*parent, {button, image});
    zr::removeAllSubviews(*parent);
    EXPECT_TRUE(parent->subviews().empty());
    EXPECT_EQ(button->superview(), nullptr);
}

TEST(ViewHierarchy, TrackingAreas) {
    // The frame starts at {5, 5} so that it differs from the bounds, which start at {0, 0}; the
    // short form further down must use the bounds.
    auto view = NSView::create({{5, 5}, {40, 30}});
    auto owner = std::make_shared<NSResponder>();
    auto area = zr::addMouseTrackingArea(*view, {{1, 2}, {3, 4}}, NSTrackingMouseMoved, owner);
    EXPECT_EQ(area->owner(), owner);
    EXPECT_FALSE(area->userInfo().has_value());
    // With no rect or owner given, the area covers the view's bounds and the view itself gets the
    // messages.
    auto own = zr::addMouseTracking(*view, NSTrackingMouseEnteredAndExited);
    EXPECT_EQ(own->owner(), view);
    EXPECT_TRUE(viewext::same(own->rect(), view->bounds()));
    EXPECT_EQ(view->trackingAreas().size(), 2u);
    zr::removeAllTrackingAreas(*view);
    EXPECT_TRUE(view->trackingAreas().empty());
}

TEST(ViewHosting, ControllersAndDarkness) {
    auto view = NSView::create({{0, 0}, {10, 10}});
    // A view outside any window has neither kind of controller, and the lookups answer null.
    EXPECT_EQ(zr::vc(*view), nullptr);
    EXPECT_EQ(zr::wc(*view), nullptr);

    auto window = NSWindow::create({{0, 0}, {100, 100}});
    auto controller = std::make_shared<NSViewController>();
    controller->setView(NSView::create({{0, 0}, {100, 100}}));
    window->setContentViewController(controller);
    auto windowController = NSWindowController::create(window);
    window->contentView()->addSubview(view);
    // The view is only a subview of the controller's view, so the lookup has to go beyond the view
    // it is given.
    EXPECT_EQ(zr::vc(*view), controller);
    EXPECT_EQ(zr::wc(*view), windowController);

    const struct {
        const NSAppearanceName* name;
        bool dark;
    } cases[] = {{&NSAppearanceNameAqua, false}, {&NSAppearanceNameDarkAqua, true},
                 {&NSAppearanceNameVibrantLight, false}, {&NSAppearanceNameVibrantDark, true}};
    for (const auto& c : cases) {
        // Set on the view itself, so its own appearance decides, whatever the window has. The
        // vibrant variants count with their light or dark base.
        view->setAppearance(NSAppearance::appearanceNamed(*c.name));
        EXPECT_EQ(zr::isDark(*view), c.dark) << *c.name;
    }
}

TEST(ViewHosting, ThumbImageDrawsTheViewAndNothingForAnEmptyView) {
    // A blue panel with a rounded red badge in its top right corner.
    auto view = NSView::create({{0, 0}, {60, 40}});
    zr::setBgColor(*view, NSColor::colorWithRed(0, 0, 1, 1));
    auto badge = zr::viewWithColor(NSColor::colorWithRed(1, 0, 0, 1));
    // View coordinates start at the bottom: the badge covers x 40 to 56 and y 20 to 36 of a view
    // 40 high, which are rows 4 to 20 of the bitmap. Its centre at y 28 is therefore row 40 - 28 =
    // 12.
    badge->setFrame({{40, 20}, {16, 16}});
    // A radius of 8 on a 16 by 16 square makes it round, so the pixel at its top left corner, {40,
    // 4}, shows the blue panel.
    zr::setCornerRadius(*badge, 8, true);
    view->addSubview(badge);
    auto image = zr::thumbImage(*view);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size().width, 60);
    EXPECT_EQ(image->size().height, 40);
    ASSERT_EQ(image->representations().size(), 1u);
    auto bitmap = image->CGImageForProposedRect(nullptr, nullptr);
    ASSERT_TRUE(bitmap);
    EXPECT_TRUE(zrtest::savePNG(bitmap, "view-thumb-image"));
    // Pixels read as alpha, red, green, blue, one byte each, so this is opaque blue.
    EXPECT_EQ(bitmap->pixel(5, 5), 0xFF0000FFu);
    EXPECT_EQ(bitmap->pixel(48, 12), 0xFFFF0000u);  // the badge's centre, row 0 at the top
    EXPECT_EQ(bitmap->pixel(40, 4), 0xFF0000FFu);   // outside its rounded corner

    auto empty = NSView::create();
    // A view of zero size gives null, not an image without pixels, so callers have to check the
    // result.
    EXPECT_EQ(zr::thumbImage(*empty), nullptr);
}

}  // namespace
