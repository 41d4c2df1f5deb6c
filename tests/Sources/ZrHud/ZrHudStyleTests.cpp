// Styles, the module's images, the spinner's colour and the progress text.
#include <limits>
#include <string>

#include "AppKit/NSAppearance.h"
#include "AppKit/NSColor.h"
#include "AppKit/NSImageView.h"
#include "AppKit/NSProgressIndicator.h"
#include "HudTesting.h"
#include "Support/Drawing/ImageTesting.h"

namespace hudtest {
namespace {

using Style = HudTest;

// A pixel on the ring of a success or error image (80 by 80 pixels).
zrtest::Pixel ringPixel(const std::shared_ptr<NSImage>& image) {
    // A 40-point image is 80 pixels wide at scale 2, so (40, 5) is halfway along one axis and five
    // pixels from the edge on the other, which is where the ring runs.
    auto rep = image->bestRepresentationForScale(2);
    if (!rep) return {};
    return zrtest::pixelAt(rep->CGImageAtScale(2), 40, 5);
}

// The comparison is exact and includes the alpha, so a nearly white or a translucent label colour
// does not pass.
bool isWhite(const std::shared_ptr<NSColor>& c) {
    CGColor x = c->CGColor();
    return x.red == 1 && x.green == 1 && x.blue == 1 && x.alpha == 1;
}
bool isBlack(const std::shared_ptr<NSColor>& c) {
    CGColor x = c->CGColor();
    return x.red == 0 && x.green == 0 && x.blue == 0 && x.alpha == 1;
}

// The raw values are a fixed mapping. A number beyond the last style gives nullopt and not a
// default, which is tried right after the last value and at the largest value of one byte.
TEST(ZrHudStyle, RawValues) {
    EXPECT_EQ(ZrHudStyleFromRawValue(0), ZrHudStyle::automatic);
    EXPECT_EQ(ZrHudStyleFromRawValue(1), ZrHudStyle::dark);
    EXPECT_EQ(ZrHudStyleFromRawValue(2), ZrHudStyle::light);
    EXPECT_EQ(ZrHudStyleFromRawValue(3), std::nullopt);
    EXPECT_EQ(ZrHudStyleFromRawValue(255), std::nullopt);
}

// The panel is meant to contrast with the application, so a dark application gives a light panel
// and the reverse. A forced appearance outranks the system's: with a light system and dark forced,
// automatic becomes light. With neither set the application counts as light, and the panel is
// dark.
TEST_F(Style, AutomaticTakesTheOppositeOfTheApplication) {
    struct Case {
        std::shared_ptr<NSAppearance> system, forced;
        ZrHudStyle automatic;
    } cases[] = {
        {nullptr, nullptr, ZrHudStyle::dark},
        {NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua), nullptr, ZrHudStyle::light},
        {NSAppearance::appearanceNamed(NSAppearanceNameAqua), nullptr, ZrHudStyle::dark},
        {NSAppearance::appearanceNamed(NSAppearanceNameAqua), NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua),
         ZrHudStyle::light},
        {NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua), NSAppearance::appearanceNamed(NSAppearanceNameAqua),
         ZrHudStyle::dark},
    };
    for (const auto& c : cases) {
        NSApp()->setSystemAppearance(c.system);
        // Null is assigned too, which clears the appearance that an earlier case may have forced.
        NSApp()->setAppearance(c.forced);
        EXPECT_EQ(ZrHud::resolvedStyle(ZrHudStyle::automatic), c.automatic);
        // Explicit styles pass through untouched under every combination of appearances; only
        // automatic is resolved.
        EXPECT_EQ(ZrHud::resolvedStyle(ZrHudStyle::dark), ZrHudStyle::dark);
        EXPECT_EQ(ZrHud::resolvedStyle(ZrHudStyle::light), ZrHudStyle::light);
    }
}

// Each pass follows one configured style to the places it has to reach: the panel, its effect
// view, the label, the success image, the progress ring and the spinner's filter. Only the
// automatic rows change with the system's look.
TEST_F(Style, ThePanelsLookFollowsTheConfiguredStyle) {
    auto dark = NSAppearance::appearanceNamed(NSAppearanceNameDarkAqua);
    struct Case {
        ZrHudStyle config;
        bool systemDark;
        // The style expected once automatic has been resolved; for the explicit styles it equals
        // the configured one.
        ZrHudStyle panel;
    } cases[] = {
        {ZrHudStyle::automatic, true, ZrHudStyle::light},  {ZrHudStyle::automatic, false, ZrHudStyle::dark},
        {ZrHudStyle::light, false, ZrHudStyle::light},     {ZrHudStyle::light, true, ZrHudStyle::light},
        {ZrHudStyle::dark, true, ZrHudStyle::dark},        {ZrHudStyle::dark, false, ZrHudStyle::dark},
    };
    for (const auto& c : cases) {
        NSApp()->setSystemAppearance(c.systemDark ? dark : nullptr);
        // The show functions take no style argument, so the shared configuration has to be set
        // before they are called.
        ZrHud::config.style = c.config;
        // A dark panel carries white content. The flag therefore selects the vibrant dark
        // appearance, white text, a ring with red 255 and a spinner level of 1, and a light panel
        // gets the opposite of each.
        bool whiteLook = c.panel == ZrHudStyle::dark;
        auto label = std::to_string(static_cast<int>(c.config)) + (c.systemDark ? " dark system" : " light system");

        auto hud = ZrHud::showSuccess("Done", window);
        EXPECT_EQ(hud->style(), c.panel) << label;
        EXPECT_EQ(hud->hudView()->style(), c.panel) << label;
        EXPECT_EQ(hud->hudView()->visualEffectView()->appearance()->name(),
                  whiteLook ? NSAppearanceNameVibrantDark : NSAppearanceNameVibrantLight)
            << label;
        EXPECT_TRUE(whiteLook ? isWhite(hud->textLabel()->textColor()) : isBlack(hud->textLabel()->textColor()))
            << label;
        // The custom view is an image view here but a progress view further down, hence the cast.
        // The assertion stops the test before a null result is dereferenced.
        auto image = std::dynamic_pointer_cast<NSImageView>(hud->customView());
        ASSERT_TRUE(image);
        EXPECT_EQ(image->tag(), ZrHud::kSuccessTag);
        zrtest::Pixel ring = ringPixel(image->image());
        // Red 0 alone would not prove a black ring, since a clear pixel can have it too. The alpha
        // shows that something is drawn at this point.
        EXPECT_GT(ring.a, 200) << label;
        EXPECT_EQ(ring.r, whiteLook ? 255 : 0) << label;

        auto progress = ZrHud::showProgress(0.5f, std::nullopt, window);
        auto ringView = std::dynamic_pointer_cast<ZrHudProgressView>(progress->customView());
        ASSERT_TRUE(ringView);
        EXPECT_EQ(ringView->style(), c.panel) << label;

        // The filter is asked for with the configured style, not the resolved one, so for
        // automatic it has to come to the same answer as the panel did.
        auto filter = ZrHud::spinnerFilter(c.config);
        ASSERT_TRUE(filter);
        // With the minimum and the maximum equal, a clamp leaves one possible value for each
        // colour component: 1 and 1 force white, 0 and 0 force black.
        CGFloat level = whiteLook ? 1 : 0;
        auto min = filter->valueForKey("inputMinComponents"), max = filter->valueForKey("inputMaxComponents");
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(min->valueAtIndex(i), level) << label;
            EXPECT_EQ(max->valueAtIndex(i), level) << label;
        }
        // The fourth component keeps its full range from 0 to 1, so faded spokes stay faded: an
        // alpha of 0.6 goes in and 0.6 comes out.
        EXPECT_EQ(min->W(), 0);
        EXPECT_EQ(max->W(), 1);
        // Whatever the spinner draws comes out in that colour.
        CGColor spoke = filter->filteredColor({0.5, 0.3, 0.8, 0.6});
        EXPECT_EQ(spoke.red, level);
        EXPECT_EQ(spoke.blue, level);
        EXPECT_DOUBLE_EQ(spoke.alpha, 0.6);

        // Both panels of this case go away before the next style is configured on the same window.
        ZrHud::hideAll(window);
    }
}

// The image follows the style the panel has at the moment of the change, not the configuration.
// The configuration stays light, yet after setStyle(dark) the error image has a white ring.
TEST_F(Style, ChangedImagesFollowThePanelsStyle) {
    ZrHud::config.style = ZrHudStyle::light;
    auto hud = ZrHud::showText("Plain", window);
    hud->setStyle(ZrHudStyle::dark);
    hud->changeToError("Failed");
    auto image = std::dynamic_pointer_cast<NSImageView>(hud->customView());
    ASSERT_TRUE(image);
    EXPECT_EQ(ringPixel(image->image()).r, 255);
    EXPECT_EQ(image->frame().size.width, 40);
    EXPECT_EQ(image->frame().size.height, 40);
    // The style has to be set before the change, because the image is picked while the panel
    // changes.
    hud->setStyle(ZrHudStyle::light);
    hud->changeToSuccess("Fixed");
    // The view is fetched again and the old pointer dropped, so the check holds whether the change
    // replaced the view or reused it.
    image = std::dynamic_pointer_cast<NSImageView>(hud->customView());
    EXPECT_EQ(ringPixel(image->image()).r, 0);
    EXPECT_GT(ringPixel(image->image()).a, 200);
}

// The tag decides whether there is an image at all and the style decides its colour. A tag that is
// neither success nor error, such as 0 or 30000, leaves the view without one.
TEST_F(Style, SetImageChoosesByTag) {
    struct Case {
        long tag;
        ZrHudStyle style;
        int red;  // of the ring; -1: no image
    } cases[] = {
        {ZrHud::kSuccessTag, ZrHudStyle::dark, 255}, {ZrHud::kSuccessTag, ZrHudStyle::light, 0},
        {ZrHud::kErrorTag, ZrHudStyle::dark, 255},   {ZrHud::kErrorTag, ZrHudStyle::light, 0},
        {0, ZrHudStyle::dark, -1},                   {30000, ZrHudStyle::light, -1},
    };
    for (const auto& c : cases) {
        // Each case gets a new view, so a null image afterwards means that setImage put none
        // there.
        auto view = std::make_shared<NSImageView>(CGRect{{0, 0}, {40, 40}});
        view->setTag(c.tag);
        ZrHud::setImage(view, c.style);
        if (c.red < 0) {
            EXPECT_EQ(view->image(), nullptr) << c.tag;
            continue;
        }
        ASSERT_TRUE(view->image()) << c.tag;
        EXPECT_EQ(ringPixel(view->image()).r, c.red) << c.tag;
    }
}

TEST_F(Style, TheBundleHoldsTheFourImagesAtTwiceTheScale) {
    // The names carry the scale and the extension in full; the next test shows that shorter forms
    // find nothing.
    for (const char* name : {"success_white@2x.png", "success_black@2x.png", "error_white@2x.png", "error_black@2x.png"}) {
        auto image = ZrHud::image(name);
        ASSERT_TRUE(image) << name;
        EXPECT_TRUE(image->isValid()) << name;
        // The size is in points: 80 pixels at twice the scale make 40.
        EXPECT_EQ(image->size().width, 40) << name;
        EXPECT_EQ(image->size().height, 40) << name;
        // The middle is clear; the glyph and ring are not.
        auto rep = image->bestRepresentationForScale(2);
        EXPECT_EQ(rep->pixelsWide(), 80u);
        EXPECT_EQ(zrtest::pixelAt(rep->CGImageAtScale(2), 12, 12).a, 0) << name;
    }
    // The check mark and the cross differ where the check's long stroke runs.
    auto check = ZrHud::image("success_white@2x.png")->bestRepresentationForScale(2)->CGImageAtScale(2);
    // Both are the white variants, so a difference between them can only come from the shape.
    auto cross = ZrHud::image("error_white@2x.png")->bestRepresentationForScale(2)->CGImageAtScale(2);
    EXPECT_FALSE(zrtest::imagesMatch(check, cross, 8));
}

// An unknown name gives an empty image object, not a null pointer, so callers have to ask isValid.
// A name without its extension, a path out of the folder and an empty name all end the same way.
TEST_F(Style, MissingImagesAreEmpty) {
    for (const char* name : {"success_white", "success_white@2x", "nothing.png", "../Info.plist", ""}) {
        auto image = ZrHud::image(name);
        ASSERT_TRUE(image) << name;
        EXPECT_FALSE(image->isValid()) << name;
        EXPECT_EQ(image->size().width, 0) << name;
    }
}

// Progress is limited to 0 through 1, with NaN taken as 0 and infinity as 1. The percentage drops
// its fraction and does not round: 0.999 gives 99%. The float nearest to 0.53 lies slightly below
// it, so a hundred times that is just under 53 and the text is 52%.
TEST(ZrHudProgressView, ProgressIsClampedAndTruncated) {
    struct Case {
        float progress;
        float kept;
        const char* text;
    } cases[] = {
        {0, 0, "0%"},          {0.25f, 0.25f, "25%"}, {1, 1, "100%"},      {1.5f, 1, "100%"},
        {-0.2f, 0, "0%"},      {0.999f, 0.999f, "99%"}, {0.53f, 0.53f, "52%"}, {0.005f, 0.005f, "0%"},
        {std::numeric_limits<float>::quiet_NaN(), 0, "0%"}, {std::numeric_limits<float>::infinity(), 1, "100%"},
    };
    auto view = ZrHudProgressView::create({{0, 0}, {40, 40}});
    EXPECT_EQ(view->progress(), 0);
    // The text is empty until the first setProgress; setting 0 explicitly is what produces "0%".
    EXPECT_EQ(view->progressText(), "");
    EXPECT_EQ(view->style(), ZrHudStyle::automatic);
    EXPECT_TRUE(view->isFlipped());
    // One view takes all the cases in turn, so NaN, which arrives after 0.005, has to overwrite
    // the stored value with 0 and not merely be ignored.
    for (const auto& c : cases) {
        view->setProgress(c.progress);
        EXPECT_FLOAT_EQ(view->progress(), c.kept) << c.progress;
        EXPECT_EQ(view->progressText(), c.text) << c.progress;
    }
}

}  // namespace
}  // namespace hudtest
