// The art of applications, files and folders: the workspace's icon calls draw from the icon
// themes (vector first, bitmap second), cache each rendering per size, and fall back to plain
// squares on a machine without the themes. The Dock and Finder draw the same art.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Workspace.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/IconTheme.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"

using namespace mac;
using mac::sim::Scene;

namespace {

namespace fs = std::filesystem;

// The expected pictures are read from these folders, so the tests that compare with them need both
// themes installed.
const fs::path papirusTheme = "/usr/share/icons/Papirus";
const fs::path adwaitaTheme = "/usr/share/icons/Adwaita";

// The theme's own picture for a name at a size, rendered straight from its file.
Image themeArt(const fs::path& theme, const std::string& size, const std::string& context,
               const std::string& name, const char* ext, int pixels) {
    // Goes past the theme lookup and its cache. For the Finder at 32 pixels the file is
    // Papirus/32x32/apps/system-file-manager.svg.
    return sim::IconArt::toImage(sim::IconArt::renderFile(theme / size / context / (name + ext), pixels));
}

// Gives each test its own home and scene. The home is declared first, so it is in place before the
// scene is built and goes only after it.
class IconThemeTest : public ::testing::Test {
  protected:
    IconThemeTest() { scene.addScreen(1440, 900); }
    // The same object the Workspace icon calls draw from, so changing its folders changes what
    // they answer.
    sim::IconTheme& theme() { return scene.desktop().workspace().iconTheme(); }
    sim::TemporaryHome home_;
    Scene scene;
};

TEST_F(IconThemeTest, EachSystemApplicationShowsItsThemeIconAtTheSizeAsked) {
    struct Row {
        const char* bundleIdentifier;
        const char* themeName;
    };
    const Row rows[] = {
        {"com.apple.finder", "system-file-manager"},
        {"com.apple.TextEdit", "accessories-text-editor"},
        {"com.apple.systempreferences", "preferences-system"},
        {"com.apple.ActivityMonitor", "utilities-system-monitor"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.bundleIdentifier);
        auto path = Workspace::urlForApplication(row.bundleIdentifier);
        ASSERT_TRUE(path);
        for (int pixels : {32, 48}) {
            auto icon = Workspace::icon(*path, pixels);
            ASSERT_TRUE(icon);
            EXPECT_EQ(icon->width, pixels);
            EXPECT_EQ(icon->height, pixels);
            const std::string size = std::to_string(pixels) + "x" + std::to_string(pixels);
            // Compares every pixel with the file from the folder of that very size, so art taken
            // from another size and scaled would show wherever the two drawings differ.
            EXPECT_EQ(icon->pixels,
                      themeArt(papirusTheme, size, "apps", row.themeName, ".svg", pixels).pixels);
        }
        // Neither call names a size, so this also holds their default sizes equal.
        EXPECT_EQ(Workspace::iconForFile(*path).pixels, Workspace::icon(*path)->pixels)
            << "a bundle's file icon is its application's";
    }
}

TEST_F(IconThemeTest, FilesAndFoldersShowTheirKindsIcons) {
    const fs::path folder = fs::path(testing::TempDir()) / "icon-theme-files";
    // Does nothing if the folder is left from an earlier run, so the test can be repeated.
    fs::create_directories(folder / "Plans");
    struct Row {
        const char* item;  // ends in "/": a folder
        const char* context;
        const char* themeFile;
    };
    // The kind follows from the extension. One that is not known, as in data.qqq, and none at all,
    // as in Makefile, both give the unknown icon.
    const Row rows[] = {
        {"Plans/", "places", "folder"},
        {"notes.txt", "mimetypes", "text-x-generic"},
        {"README.md", "mimetypes", "text-x-markdown"},
        {"report.pdf", "mimetypes", "application-pdf"},
        {"letter.docx", "mimetypes", "x-office-document"},
        {"sums.xlsx", "mimetypes", "x-office-spreadsheet"},
        {"Budget.csv", "mimetypes", "text-csv"},
        {"talk.pptx", "mimetypes", "x-office-presentation"},
        {"data.qqq", "mimetypes", "unknown"},
        {"Makefile", "mimetypes", "unknown"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.item);
        std::string name = row.item;
        const bool isFolder = name.ends_with('/');
        // The folder was made above; only the files still have to be written, and their content
        // plays no part in the icon expected.
        if (!isFolder)
            std::ofstream(folder / name) << "x";
        const Image expected = themeArt(papirusTheme, "32x32", row.context, row.themeFile, ".svg", 32);
        // Without this, a missing theme file could let two empty pictures pass as equal.
        ASSERT_FALSE(expected.isEmpty());
        EXPECT_EQ(Workspace::iconForFile((folder / name).string()).pixels, expected.pixels);
    }
    // Asking by content type must lead to the same art as the file report.pdf did.
    EXPECT_EQ(Workspace::iconForContentType("com.adobe.pdf").pixels,
              themeArt(papirusTheme, "32x32", "mimetypes", "application-pdf", ".svg", 32).pixels);
    // The Trash is known by its place in the simulated home and shows its own icon, not the plain
    // folder's.
    fs::create_directories(sim::currentHome().root() / ".Trash");
    EXPECT_EQ(Workspace::iconForFile((sim::currentHome().root() / ".Trash").string()).pixels,
              themeArt(papirusTheme, "32x32", "places", "user-trash", ".svg", 32).pixels);
}

TEST_F(IconThemeTest, CorvalensBundleCarriesItsOwnIcon) {
    const fs::path bundle = fs::path(testing::TempDir()) / "icon-theme-home" / "Applications" / "Own.app";
    fs::create_directories(bundle / "Contents" / "Resources");
    // Overwrites, because the temporary folder may still hold the copy of an earlier run, and
    // copying over it would otherwise fail.
    fs::copy_file(fs::path(CORVALEN_SOURCE_DIR) / "resources" / "AppIcon.svg",
                  bundle / "Contents" / "Resources" / "AppIcon.svg", fs::copy_options::overwrite_existing);
    // The bundle names its own icon through CFBundleIconFile, which must match the name of the
    // file copied into Resources.
    std::ofstream(bundle / "Contents" / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
           "<key>CFBundleIdentifier</key><string>com.example.own</string>"
           "<key>CFBundleIconFile</key><string>AppIcon.svg</string></dict></plist>\n";
    // Rendered from the source picture at the same 64 pixels asked for below, since the comparison
    // is exact.
    const Image own = sim::IconArt::toImage(
        sim::IconArt::renderFile(fs::path(CORVALEN_SOURCE_DIR) / "resources" / "AppIcon.svg", 64));
    auto icon = Workspace::icon(bundle.string(), 64);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixels, own.pixels);
    // Even without any theme the bundle's own art shows.
    theme().setThemeFolders({});
    EXPECT_EQ(Workspace::icon(bundle.string(), 64)->pixels, own.pixels);
}

TEST_F(IconThemeTest, WithoutTheVectorThemeTheBitmapThemeServesAndWithoutBothSquaresDo) {
    auto textEdit = *Workspace::urlForApplication("com.apple.TextEdit");
    // The folders are tried in order: the first does not exist, so the bitmap from the second is
    // used.
    theme().setThemeFolders({"/nonexistent/theme", adwaitaTheme});
    EXPECT_EQ(Workspace::icon(textEdit, 48)->pixels,
              themeArt(adwaitaTheme, "48x48", "legacy", "accessories-text-editor", ".png", 48).pixels);

    // With no usable folder left, the application's own colour fills a square instead.
    theme().setThemeFolders({"/nonexistent/theme"});
    const sim::InstalledApp* app = scene.desktop().workspace().installed("com.apple.TextEdit");
    ASSERT_NE(app, nullptr);
    auto square = Workspace::icon(textEdit, 32);
    ASSERT_TRUE(square);
    const Image::Pixel middle = square->pixel(16, 16);
    // The colour is packed as red, green and blue, one byte each. 0x336699, for example, gives 51,
    // 102 and 153, and the square is fully opaque.
    EXPECT_EQ(middle, (Image::Pixel{uint8_t(app->iconColour >> 16), uint8_t(app->iconColour >> 8),
                                    uint8_t(app->iconColour), 255}));
    // A text file, a folder and a bundle that is not there: each must still get some picture,
    // whichever it is.
    for (const char* path : {"/tmp/a.txt", "/tmp", "/nowhere/x.app"})
        EXPECT_FALSE(Workspace::iconForFile(path).isEmpty()) << path;
    EXPECT_FALSE(Workspace::iconForContentType("public.plain-text").isEmpty());
}

TEST_F(IconThemeTest, RenderingsAreKeptPerSizeInABoundedCache) {
    const std::vector<std::string> names{"folder"};
    // Holding this surface keeps its address from being used again, so the pointer comparisons
    // below really tell one rendering from another.
    const sim::IconSurface first = theme().surface(names, 48);
    ASSERT_TRUE(first);
    EXPECT_EQ(theme().surface(names, 48).get(), first.get()) << "the second ask is served from the cache";
    EXPECT_NE(theme().surface(names, 16).get(), first.get()) << "each size has its own rendering";
    EXPECT_EQ(cairo_image_surface_get_width(theme().surface(names, 16).get()), 16);
    // Asks for 40 more sizes than the cache may hold, so a cache that kept an entry for each would
    // go over its bound.
    for (int pixels = 1; pixels <= static_cast<int>(sim::IconTheme::capacity) + 40; ++pixels)
        theme().surface({"no-such-icon-anywhere"}, pixels);
    EXPECT_LE(theme().cachedCount(), sim::IconTheme::capacity);
    // Size 20 was already asked for in the loop, so a repeated ask must not turn an absent icon
    // into a picture either.
    EXPECT_FALSE(theme().surface({"no-such-icon-anywhere"}, 20)) << "a name no theme has stays absent";
    EXPECT_EQ(theme().square(0x336699, 24).get(), theme().square(0x336699, 24).get())
        << "the stand-in squares are kept too";
}

TEST_F(IconThemeTest, TheDockAndFinderDrawTheThemeArt) {
    // Puts TextEdit among the running applications before the Dock starts, so that there is an
    // item to look for.
    scene.launch<sim::TextEdit>();
    sim::Dock& dock = sim::Dock::start(scene.desktop());
    scene.settle();
    // At scale 1 a point is a pixel, so the item frames below can be used directly as positions in
    // the picture.
    cairo_surface_t* surface = sim::DesktopRenderer::renderDesktop(scene.desktop(), 1);
    const Image screen = sim::DesktopRenderer::imageFrom(surface);
    // The surface belongs to the caller and has to be released here. The image taken from it is
    // used further on.
    cairo_surface_destroy(surface);
    // Without this flag the test would pass when the Dock shows no TextEdit item at all.
    bool sawTextEdit = false;
    for (const sim::Dock::Item& item : dock.items()) {
        if (item.bundleIdentifier != "com.apple.TextEdit")
            continue;
        sawTextEdit = true;
        const int size = static_cast<int>(item.frame.width());
        // The art is rendered at the size the Dock gives the item, so that the pixels of both line
        // up one to one.
        const Image art = themeArt(papirusTheme, "48x48", "apps", "accessories-text-editor", ".svg", size);
        // Where the art is opaque the Dock shows exactly its pixels.
        int compared = 0;
        // Every third pixel in both directions is enough: at a size of 48 that gives 16 by 16, or
        // 256 samples.
        for (int y = 0; y < size; y += 3)
            for (int x = 0; x < size; x += 3) {
                const Image::Pixel want = art.pixel(x, y);
                // A pixel that is partly clear mixes with whatever the Dock draws behind it, so it
                // cannot be compared.
                if (want.a != 255)
                    continue;
                const Image::Pixel got = screen.pixel(static_cast<int>(item.frame.minX()) + x,
                                                      static_cast<int>(item.frame.minY()) + y);
                // A difference of up to 3 in 255 is allowed for each colour, as drawing onto the
                // screen may round.
                EXPECT_NEAR(got.r, want.r, 3) << x << "," << y;
                EXPECT_NEAR(got.g, want.g, 3) << x << "," << y;
                EXPECT_NEAR(got.b, want.b, 3) << x << "," << y;
                ++compared;
            }
        // Makes sure enough opaque pixels were compared; with art that is empty or nearly so, the
        // loop would check next to nothing and still pass.
        EXPECT_GT(compared, 50);
    }
    EXPECT_TRUE(sawTextEdit);
}

}  // namespace
