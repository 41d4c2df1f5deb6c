/*
 * Follows the path from a file, a type or a MIME type to the icon that stands for it. The fixture
 * points HOME and the XDG variables at a prepared icon tree, so the theme search order, the names
 * tried for a type and the size chosen depend on that tree rather than on the machine. The
 * workspace tests go the whole way: they draw the returned image into a canvas and recognise the
 * icon by the colour in its middle. The IconTheme tests check the steps below that: order, lookup
 * by size, and names for a MIME type.
 */
#include <gtest/gtest.h>

#include <memory>

#include "AppKit/IconTheme.h"
#include "AppKit/NSGraphicsContext.h"
#include "AppKit/NSImage.h"
#include "AppKit/NSWorkspace.h"
#include "Support/Drawing/ImageTesting.h"
#include "Support/TestSupport.h"
#include "UniformTypeIdentifiers/UTType.h"

namespace {

constexpr OSType kFolderCode = 0x666c6472;  // fldr

// The icon fixture: a theme "Velvet" (folders at 24 and 48, a plain-text
// icon at 24) inheriting hicolor (plain text at 32, a scalable generic
// image), a small MIME database, and settings that name Velvet.
class WorkspaceIcons : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so home_ exists when its paths are
    // needed, and workspace_ is fetched before the variables are set. Without settings
    // XDG_CONFIG_HOME leads into the temporary home, where the fixture puts no settings.
    explicit WorkspaceIcons(bool withSettings = true) {
        const std::string root = zrtest::fixturePath("icons");
        set("HOME", home_.path());
        set("XDG_DATA_HOME", home_ / "data");
        set("XDG_DATA_DIRS", root + "/data-dirs");
        set("XDG_CONFIG_HOME", withSettings ? root + "/config" : home_ / "config");
        set("XDG_CONFIG_DIRS", home_ / "config-dirs");
    }
    void set(const char* name, const std::string& value) {
        // Kept in env_ so that each variable holds for the whole test. env_ is declared after
        // home_ and therefore destroyed first, while the directory its values name is still there.
        env_.push_back(std::make_unique<zrtest::ScopedEnv>(name, value.c_str()));
    }
    // The colour in the middle of the image drawn 32 x 32.
    static zrtest::Pixel middle(const std::shared_ptr<NSImage>& image, const std::string& name) {
        auto cg = zrtest::makeCanvas(32, 32);
        // The current context is shared state: it is saved before the canvas takes its place and
        // restored after drawing, so one call leaves nothing behind for the next.
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithCGContext(cg, false));
        image->drawInRect(CGRectMake(0, 0, 32, 32));
        NSGraphicsContext::restoreGraphicsState();
        auto out = cg->makeImage();
        zrtest::savePNG(out, "icon-" + name);
        return zrtest::pixelAtPoint(out, 16, 16);
    }

    zrtest::TempDir home_;
    std::vector<std::unique_ptr<zrtest::ScopedEnv>> env_;
    std::shared_ptr<NSWorkspace> workspace_ = NSWorkspace::sharedWorkspace();
};

class WorkspaceIconsWithoutSettings : public WorkspaceIcons {
protected:
    WorkspaceIconsWithoutSettings() : WorkspaceIcons(false) {}
};

TEST_F(WorkspaceIcons, TheThemeOrderFollowsTheSettingsAndInheritance) {
    EXPECT_EQ(IconTheme::configuredTheme(), std::optional<std::string>("Velvet"));
    // Velvet comes first as the configured theme, hicolor next as its parent, and Adwaita last
    // although nothing in the fixture names it.
    EXPECT_EQ(IconTheme::searchOrder(), (std::vector<std::string>{"Velvet", "hicolor", "Adwaita"}));
}

TEST_F(WorkspaceIconsWithoutSettings, WithoutSettingsAdwaitaAndHicolor) {
    EXPECT_EQ(IconTheme::configuredTheme(), std::nullopt);
    // With no configured theme Adwaita moves to the front and hicolor becomes the last resort.
    EXPECT_EQ(IconTheme::searchOrder(), (std::vector<std::string>{"Adwaita", "hicolor"}));
    // hicolor has no folder, and no theme here is Adwaita.
    EXPECT_EQ(workspace_->iconForFileType(NSFileTypeForHFSTypeCode(kFolderCode)), nullptr);
}

struct IconCase {
    const char* name;
    const char* path;        // through iconForFile
    const char* file;        // expected icon file, relative to the fixture's icons folder; null: no icon
    zrtest::Pixel colour;
};

class WorkspaceIconFiles : public WorkspaceIcons, public ::testing::WithParamInterface<IconCase> {};

TEST_P(WorkspaceIconFiles, TheNearestIconOfTheFirstThemeThatHasIt) {
    const auto& c = GetParam();
    // A relative name is placed under the temporary home. The test creates no file there, so
    // notes.txt has to get its type from its name.
    std::string path = c.path[0] == '/' ? c.path : home_ / c.path;
    auto image = workspace_->iconForFile(path);
    // The file field only decides here whether an icon is expected at all; which icon came back is
    // judged by the colour below.
    if (!c.file) {
        EXPECT_EQ(image, nullptr);
        return;
    }
    ASSERT_NE(image, nullptr);
    // The image reports 32 x 32 whatever the size of its file: the folder case comes from a 24 x
    // 24 PNG.
    EXPECT_EQ(image->size().width, 32);
    EXPECT_EQ(image->size().height, 32);
    auto p = middle(image, c.name);
    EXPECT_EQ(p.a, 255);
    // Two steps of tolerance per channel leave room for rounding when the icon is scaled or
    // rasterised.
    EXPECT_NEAR(p.r, c.colour.r, 2);
    EXPECT_NEAR(p.g, c.colour.g, 2);
    EXPECT_NEAR(p.b, c.colour.b, 2);
}

// The lambda turns the name field into the test's name, so names must be unique and hold only
// letters and digits, as GoogleTest requires. They also go into the names of the saved PNG files.
INSTANTIATE_TEST_SUITE_P(
    Desktop, WorkspaceIconFiles,
    ::testing::Values(
        // Velvet's own plain-text icon (24) beats hicolor's exact 32.
        IconCase{"TextFromTheTheme", "notes.txt", "Velvet/24x24/mimetypes/text-plain.png", {0, 255, 0, 255}},
        // image/png has no icon of its own: the generic image, an SVG of hicolor.
        IconCase{"GenericImageFromTheParent", "photo.PNG", "hicolor/scalable/mimetypes/image-x-generic.svg",
                 {128, 0, 128, 255}},
        IconCase{"Folder", "/", "Velvet/24x24/places/folder.png", {0, 0, 255, 255}},
        IconCase{"NothingForAnUnknownType", "report.vdoc", nullptr, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WorkspaceIcons, LookupPicksTheNearestSizeAndSkipsPathNames) {
    std::string icons = zrtest::fixturePath("icons") + "/data-dirs/icons/";
    // Velvet has folders at 24 and 48. For 32 the distances are 8 and 16, so 24 wins; for 44 they
    // are 20 and 4, so 48 wins.
    EXPECT_EQ(IconTheme::lookup({"folder"}, 32), icons + "Velvet/24x24/places/folder.png");
    EXPECT_EQ(IconTheme::lookup({"folder"}, 44), icons + "Velvet/48x48/places/folder.png");
    // Names are tried in order: "missing" yields nothing and the search goes on to "folder".
    EXPECT_EQ(IconTheme::lookup({"missing", "folder"}, 48), icons + "Velvet/48x48/places/folder.png");
    // A name that contains a path is not followed, even though this one spells out an existing
    // folder icon.
    EXPECT_EQ(IconTheme::lookup({"../Velvet/24x24/places/folder", ".."}, 24), std::nullopt);
}

TEST_F(WorkspaceIcons, TheFolderTypeCodeAndFolderTypesGiveTheFolder) {
    EXPECT_EQ(NSFileTypeForHFSTypeCode(kFolderCode), "'fldr'");
    // Three spellings of one type, the quoted HFS code, the UTType and its identifier, must all
    // end at Velvet's blue folder.
    for (const auto& image : {workspace_->iconForFileType(NSFileTypeForHFSTypeCode(kFolderCode)),
                              workspace_->iconForContentType(UTType::folder()),
                              workspace_->iconForFileType("public.folder")}) {
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(middle(image, "folder").b, 255);
    }
    // A bare file name extension is accepted as a file type as well as an identifier.
    ASSERT_NE(workspace_->iconForFileType("txt"), nullptr);
    EXPECT_EQ(middle(workspace_->iconForFileType("public.plain-text"), "text").g, 255);
}

TEST_F(WorkspaceIcons, MimeTypesNameTheirIconsMostSpecificFirst) {
    // The slash becomes a dash for the exact name, and the part before it gives the generic
    // fallback: image/png gives image-png, then image-x-generic.
    EXPECT_EQ(IconTheme::iconNamesForMimeType("image/png"),
              (std::vector<std::string>{"image-png", "image-x-generic"}));
    // velvet-document cannot be derived from the type's text; such a specially assigned name goes
    // ahead of the two derived ones.
    EXPECT_EQ(IconTheme::iconNamesForMimeType("application/x-velvet-doc"),
              (std::vector<std::string>{"velvet-document", "application-x-velvet-doc", "application-x-generic"}));
}

}  // namespace
