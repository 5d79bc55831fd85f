// Pictures of the settings pages and of the window in dark and light, as the self-test's hooks
// ask for them.

#include <filesystem>
#include <fstream>

#include "main/core/look/AppAppearance.h"
#include "main/settings/SettingsPictures.h"
#include "platform/Screens.h"
#include "platform/ui/Bitmap.h"
#include "tests/settings/SettingsScene.h"

namespace cv {
namespace {

using Section = SettingsSection;

// The application is launched for each test, but the settings window is not opened, so a test can
// check that taking pictures does not open it.
class SettingsPicturesTest : public test::SettingsScene {
  protected:
    void SetUp() override {
        SettingsScene::SetUp();
        launch();
    }
    // Lists the names in the order of Section::allCases, using the application's own naming
    // function.
    static std::vector<std::string> pageFiles() {
        std::vector<std::string> names;
        for (Section::Value s : Section::allCases)
            names.push_back(settingsPictureName(Section(s).rawValue()));
        return names;
    }
    // Copies the pictures where a person can look at them after the run.
    static void keep(const std::filesystem::path& folder, const std::string& prefix) {
        // The light and dark runs produce files of the same names, so the prefix keeps them apart.
        // Overwriting lets a repeated run replace its earlier copies.
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            std::filesystem::copy_file(entry.path(), output() / (prefix + entry.path().filename().string()),
                                       std::filesystem::copy_options::overwrite_existing);
    }
    // Compares red, green and blue and ignores alpha. Colour parts from 0 to 1 are scaled and
    // rounded: 0.5 becomes 128, so with the default tolerance 122 to 134 pass.
    static bool near(mac::Image::Pixel p, mac::RGBA c, int tolerance = 6) {
        auto close = [&](uint8_t v, double want) {
            return std::abs(int(v) - int(want * 255 + 0.5)) <= tolerance;
        };
        return close(p.r, c.r) && close(p.g, c.g) && close(p.b, c.b);
    }
};

TEST_F(SettingsPicturesTest, EveryPageInLightAndDarkWithoutOpeningTheWindow) {
    // Spelled out once, because the loop below takes its names from the same function that it
    // checks. The space and the ampersand stay in the file name.
    EXPECT_EQ(pageFiles().at(2), "settings-keyboard & mouse.png");
    for (auto appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setApplication(appearance);
        scene->settle();
        const auto folder = home->home().logs() / "Corvalen-settings";
        // Removes the pictures of the previous appearance, so a page that was not drawn again is
        // missed instead of passing with its old picture.
        std::filesystem::remove_all(folder);
        delegate->settingsHooks.handleHook("settingssnapshot", {});
        for (const auto& name : pageFiles()) {
            auto bitmap = mac::Bitmap::readPNG((folder / name).string());
            ASSERT_TRUE(bitmap) << name;
            EXPECT_EQ(bitmap->width(), 1560) << name;
            EXPECT_EQ(bitmap->height(), 1440) << name;
        }
        keep(folder, isDark(appearance) ? "dark-" : "light-");
        // The Windows page: sidebar, the page background, a card and the first heading.
        const mac::Image windows =
            mac::Bitmap::readPNG((folder / "settings-windows.png").string())->toImage();
        // Positions are given in points and doubled for pixels: point 100, 650 is pixel 200, 1300
        // of the 1560 by 1440 picture.
        EXPECT_TRUE(near(windows.pixel(100 * 2, 650 * 2), sidebarColour().resolved(appearance))) << "sidebar";
        EXPECT_TRUE(near(windows.pixel(775 * 2, 700 * 2), pageColour().resolved(appearance))) << "page";
        if (!isDark(appearance)) {
            EXPECT_TRUE(near(windows.pixel(600 * 2, 197 * 2), cardColour().resolved(appearance))) << "card";
        }
        // Searches the heading's area for one orange pixel and stops at the first, so a later
        // pixel cannot overwrite the result. The wide tolerance of 40 allows for text edges
        // blended with the background.
        bool orange = false;
        for (int x = 240 * 2; x < 420 * 2 && !orange; ++x)
            for (int y = 80 * 2; y < 120 * 2 && !orange; ++y)
                orange = near(windows.pixel(x, y), headingOrange().resolved(appearance), 40);
        EXPECT_TRUE(orange) << "heading";
    }
    EXPECT_EQ(settings().window(), nullptr) << "the window was never opened";
    EXPECT_EQ(settings().selected(), Section::general);
}

TEST_F(SettingsPicturesTest, SnapshotsLeaveTheOpenWindowOnItsPage) {
    openSettings();
    click(*settings().navRows().at(Section::windows));
    // A low screen makes the pictures shorter: 1320 pixels, or 660 points, instead of 1440. The
    // real frame is restored right after the snapshots, before any check can fail.
    mac::AppWindows::setMainScreenVisibleFrame({0, 0, 1440, 700});
    const auto folder = home->home().root() / "pictures";
    settings().snapshotAll(folder);
    mac::AppWindows::setMainScreenVisibleFrame(mac::Screens::all().front().visibleFrame);
    EXPECT_EQ(mac::Bitmap::readPNG((folder / "settings-help.png").string())->height(), 1320);
    EXPECT_EQ(settings().selected(), Section::windows);
    EXPECT_TRUE(settings().navRows().at(Section::windows)->isSelected());
    EXPECT_EQ(settings().navRows().at(Section::windows)->window(), &window()) << "points at the window again";
    EXPECT_TRUE(window().isVisible());
}

TEST_F(SettingsPicturesTest, FoldersThatCannotBeMadeGetNothing) {
    const auto file = home->home().root() / "a-file";
    // A regular file stands where a parent folder would be needed, so creating a folder beneath it
    // must fail.
    std::ofstream(file) << "x";
    settings().snapshotAll(file / "inside");
    EXPECT_FALSE(std::filesystem::exists(file / "inside"));
    auto view = std::make_shared<mac::View>(mac::Rect{0, 0, 10, 10});
    // Drawing a single picture does not create its folder, so a missing one stays missing.
    renderToPNG(*view, {10, 10}, home->home().root() / "missing" / "x.png");
    EXPECT_FALSE(std::filesystem::exists(home->home().root() / "missing"));
}

TEST_F(SettingsPicturesTest, TheAppearanceCheckCapturesTheRealWindowAndPutsItBack) {
    AppAppearance::setCurrent(AppAppearance::dark);
    const auto folder = home->home().logs() / "Corvalen-appearance";
    delegate->settingsHooks.handleHook("appearancecheck", {});
    ASSERT_NE(settings().window(), nullptr) << "built for the check";
    EXPECT_FALSE(window().isVisible()) << "left closed";
    auto dark = mac::Bitmap::readPNG((folder / "1-dark.png").string());
    auto light = mac::Bitmap::readPNG((folder / "2-light-after-switch.png").string());
    ASSERT_TRUE(dark && light);
    EXPECT_EQ(dark->width(), 1560);
    // The same spot is sampled in both pictures. The wide gap between 80 and 200 tells dark from
    // light without depending on exact colours.
    EXPECT_LT(dark->toImage().pixel(200, 1200).r, 80);
    EXPECT_GT(light->toImage().pixel(200, 1200).r, 200);
    keep(folder, "check-");
    EXPECT_EQ(mac::AppearanceCenter::application(), mac::Appearance::darkAqua) << "the user's choice stays";

    // The second round starts with the window open and moved, so the check has to give back its
    // visibility, key state and position. Automatic means no appearance is set for the
    // application, hence the empty value at the end.
    AppAppearance::setCurrent(AppAppearance::automatic);
    openSettings();
    window().setFrameOrigin({40, 50});
    settings().appearanceCheck(home->home().root() / "again");
    EXPECT_TRUE(window().isVisible());
    EXPECT_TRUE(window().isKeyWindow());
    EXPECT_EQ(window().frame().origin, (mac::Point{40, 50}));
    EXPECT_EQ(mac::AppearanceCenter::application(), std::nullopt);
}

}  // namespace
}  // namespace cv
