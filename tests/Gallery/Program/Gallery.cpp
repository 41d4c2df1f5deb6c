/*
 * Builds the components window and the window for the heads-up panel, shows both, then switches on
 * states that otherwise need a pointer. show() drives everything: the two builders only return
 * windows, and the hover states are set afterwards by walking the content view's direct subviews.
 * That walk picks components by type, so a tip button or button row placed inside another view
 * would not be reached. The components window is laid out with fixed frames in a flipped content
 * view, where y grows downwards from the top edge.
 */
#include "Gallery.h"

#include <string>

#include "AppKit/NSButton.h"
#include "AppKit/NSCollectionViewFlowLayout.h"
#include "AppKit/NSFont.h"
#include "GalleryViews.h"
#include "ZrCollectionView/ZrCollectionView.h"
#include "ZrFlipView/ZrFlipView.h"
#include "ZrHud/ZrHud.h"
#include "ZrScrollLabel/ZrScrollLabel.h"
#include "ZrTextField/ZrTextField.h"
#include "ZrTheme/ZrTheme.h"
#include "ZrTipButton/ZrTipButton.h"
#include "ZrWindowButton/ZrWindowOperateView.h"

namespace gallery {

namespace {

// The content size in points. The collection view takes its width from it: 720 - 40 = 680, a
// margin of 20 on either side.
constexpr CGFloat kWidth = 720, kHeight = 470;

// The palette repeats after eight colours, so items 0, 8 and 16 look alike. The index must not be
// negative, as the remainder would then be negative too and point before the table.
std::shared_ptr<NSColor> swatchColor(long index) {
    static const CGFloat hues[][3] = {{0.93, 0.33, 0.31}, {0.98, 0.6, 0.2},  {0.96, 0.8, 0.22}, {0.4, 0.76, 0.36},
                                      {0.2, 0.67, 0.62},  {0.25, 0.55, 0.9}, {0.45, 0.4, 0.85}, {0.8, 0.4, 0.75}};
    const auto& h = hues[index % 8];
    return NSColor::colorWithSRGBRed(h[0], h[1], h[2], 1);
}

}  // namespace

void Gallery::show() {
    auto components = componentsWindow();
    auto hud = hudWindow();
    // The components window has to stay first: the program's delegate attaches itself to
    // windows().front() and quits when that window closes.
    windows_ = {components, hud};
    hud->orderFront();
    // Ordered after the other window, so this one ends up in front and takes the keyboard.
    components->makeKeyAndOrderFront();
    // What hovering shows: the tip under the tip button, and the window
    // buttons' glyphs.
    for (const auto& view : components->contentView()->subviews()) {
        if (auto tip = std::dynamic_pointer_cast<ZrTipButton>(view)) tip->showTip();
        if (auto row = std::dynamic_pointer_cast<ZrWindowOperateView>(view))
            for (auto type : {ZrWindowButtonType::close, ZrWindowButtonType::miniaturize, ZrWindowButtonType::fullScreen})
                if (auto button = row->button(type)) button->setHover(true);
    }
    // The configuration is shared by the whole program and not passed to showSuccess, so the style
    // is set before that call.
    ZrHud::config.style = ZrHudStyle::dark;
    ZrHud::showSuccess("Memory freed", hud);
}

// Each section is a caption with its component some 20 to 35 points below. Components go straight
// into the content view, which is where show() looks for them.
std::shared_ptr<NSWindow> Gallery::componentsWindow() {
    // The gallery test computes its pointer position from this window's place on the screen, so
    // moving the window means changing the test as well.
    auto window = NSWindow::create({{80, 200}, {kWidth, kHeight}}, NSWindowStyleMaskTitled | NSWindowStyleMaskClosable);
    // The gallery test finds the window by this exact title.
    window->setTitle("Component Gallery");
    auto content = ZrFlipView::create({{0, 0}, {kWidth, kHeight}});
    window->setContentView(content);

    // Flipped view and control.
    content->addSubview(caption("Flipped view and control", {20, 16}));
    auto flip = ZrFlipView::create({{20, 40}, {200, 70}});
    flip->setWantsLayer(true);
    flip->layer()->setBackgroundColor(NSColor::colorWithSRGBRed(0.85, 0.9, 0.97, 1)->CGColor());
    flip->layer()->setCornerRadius(10);
    // Inset by 15 points on each side of the 200 by 70 view: 200 - 30 = 170 and 70 - 30 = 40.
    auto control = std::make_shared<CountingControl>(CGRect{{15, 15}, {170, 40}});
    control->setTarget(control);
    // The action reaches the control through its sender argument. Capturing the shared pointer
    // instead would make the control own itself through its stored action.
    control->setAction([](NSObject&, const std::shared_ptr<NSControl>& sender) {
        if (auto counting = std::dynamic_pointer_cast<CountingControl>(sender)) {
            ++counting->clicks;
            // The count is a plain field, so changing it does not redraw the face.
            counting->setNeedsDisplay(true);
        }
    });
    flip->addSubview(control);
    content->addSubview(flip);

    // Tip button.
    content->addSubview(caption("Tip button", {260, 16}));
    auto tip = ZrTipButton::create(settingsIcon(), std::string("Settings"), nullptr, std::nullopt, true, false);
    // The gallery test rests the pointer at (262 + 12, 50 + 12), the middle of this frame, so both
    // must change together.
    tip->setFrame({{262, 50}, {24, 24}});
    content->addSubview(tip);

    // Scrolling label.
    content->addSubview(caption("Scrolling label", {460, 16}));
    auto label = ZrScrollLabel::create({{460, 48}, {220, 22}});
    label->setText(std::string("A label whose text is too long for it scrolls while the pointer rests on it"));
    label->setFont(NSFont::systemFontOfSize(13));
    label->setTextColor(NSColor::labelColor());
    content->addSubview(label);

    // Window control buttons.
    content->addSubview(caption("Window buttons", {20, 130}));
    auto row = ZrWindowOperateView::create(
        {ZrWindowButtonType::close, ZrWindowButtonType::miniaturize, ZrWindowButtonType::fullScreen});
    row->setFrameOrigin({22, 160});
    content->addSubview(row);

    // Text fields.
    content->addSubview(caption("Text fields", {260, 130}));
    auto field = ZrTextField::create({{260, 156}, {180, 24}});
    field->setStringValue("Editable text");
    content->addSubview(field);
    auto secure = ZrSecureTextField::create({{460, 156}, {180, 24}});
    secure->setStringValue("password");
    content->addSubview(secure);

    // Appearance switch: one button a choice.
    content->addSubview(caption("Appearance", {20, 210}));
    CGFloat x = 20;
    auto titles = ZrTheme::titles();
    for (long raw = 0; raw < static_cast<long>(titles.size()); ++raw) {
        // Takes each position in the title list as a theme's raw value. The result is dereferenced
        // unchecked, so every title needs a theme with that number.
        auto choice = *ThemeTypeFromRawValue(raw);
        // The choice is captured by value because the action runs long after this turn of the loop
        // has ended.
        auto button = NSButton::buttonWithTitle(titles[static_cast<std::size_t>(raw)], nullptr,
                                                [choice](NSObject&, const std::shared_ptr<NSControl>&) { ZrTheme::apply(choice); });
        button->setTarget(button);
        button->sizeToFit();
        button->setFrameOrigin({x, 236});
        // Reads the width that sizeToFit has just set, so buttons with titles of different lengths
        // stay 10 points apart.
        x += button->frame().size.width + 10;
        content->addSubview(button);
    }

    // Collection view: a line of swatches that the wheel scrolls sideways.
    content->addSubview(caption("Collection view", {20, 290}));
    auto flow = NSCollectionViewFlowLayout::create();
    flow->setItemSize({40, 40});
    flow->setMinimumInteritemSpacing(10);
    flow->setMinimumLineSpacing(10);
    flow->setSectionInset({10, 10, 10, 10});
    flow->setScrollDirection(NSCollectionViewScrollDirection::horizontal);
    auto collection = ZrCollectionView::create(flow);
    // The height holds exactly one row: 10 + 40 + 10 = 60. The 24 swatches need 24 * 40 + 23 * 10
    // + 20 = 1210 points, more than the 680 visible, so there is something to scroll.
    collection->setFrame({{20, 316}, {kWidth - 40, 60}});
    collection->setWantsLayer(true);
    collection->layer()->setBackgroundColor(NSColor::colorWithSRGBRed(0.5, 0.5, 0.5, 0.12)->CGColor());
    collection->layer()->setCornerRadius(8);
    // The identifier must match the one the item handler asks for. The handler's static cast
    // relies on this class being registered under it.
    collection->registerItemClass(NSCollectionView::itemClass<SwatchItem>(), "swatch");
    collection->setNumberOfItemsHandler([](NSCollectionView&, NSInteger) { return NSInteger{24}; });
    collection->setItemHandler([](NSCollectionView& cv, const NSIndexPath& path) {
        auto item = std::static_pointer_cast<SwatchItem>(cv.makeItemWithIdentifier("swatch", path));
        item->setColor(swatchColor(path.item));
        return std::static_pointer_cast<NSCollectionViewItem>(item);
    });
    content->addSubview(collection);
    // Comes after the class and both handlers are set, since loading the items depends on them.
    collection->reloadData();

    content->addSubview(caption("The heads-up display floats over the window beside this one.", {20, 400}));
    keep_.push_back(control);
    return window;
}

// Starts at x = 820, 20 points right of the components window, which ends at 80 + 720 = 800.
std::shared_ptr<NSWindow> Gallery::hudWindow() {
    auto window = NSWindow::create({{820, 420}, {320, 220}}, NSWindowStyleMaskTitled | NSWindowStyleMaskClosable);
    window->setTitle("Heads-up display");
    window->setBackgroundColor(NSColor::colorWithSRGBRed(0.23, 0.4, 0.6, 1));
    return window;
}

}  // namespace gallery
