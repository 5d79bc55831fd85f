// Pictures of the settings window's own pages (General, My Usage, Software Update, Help and
// Feedback) in light and in dark, for a person to look at; each checked to be drawn and by the
// rules of look, and compared with their reviewed references.

#include "main/core/fixes/Pause.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "platform/ui/Bitmap.h"
#include "tests/settings/SettingsScene.h"
#include "tests/support/PictureReference.h"

namespace cv {
namespace {

using Section = SettingsSection;

class OwnPagesPictureTest : public test::SettingsScene {};

TEST_F(OwnPagesPictureTest, EachPageInLightAndDark) {
    launch();
    delegate->core.excludedApps.setBundles({"com.apple.TextEdit", "com.example.game"});
    for (int i = 0; i < 12; ++i)
        for (int n = 0; n <= (12 - i) * 7; ++n)
            delegate->core.usage.add(Fix::allCases[size_t(i)]);
    openSettings();
    struct Page {
        Section section;
        const char* name;
    };
    for (auto appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        scene->settle();
        for (const Page& p : {Page{Section::general, "general"}, Page{Section::myUsage, "usage"},
                              Page{Section::update, "update"}, Page{Section::help, "help"},
                              Page{Section::feedback, "feedback"}}) {
            settings().select(p.section);
            const mac::Image image = picture();
            ASSERT_FALSE(image.isEmpty()) << p.name;
            const bool dark = appearance == mac::Appearance::darkAqua;
            // The page's background, below the title.
            const auto pixel = image.pixel(760 * 2, 30 * 2);
            EXPECT_EQ(pixel.r < 100, dark) << p.name;
            const mac::Bitmap bitmap = mac::Bitmap::fromImage(image);
            const std::string name = std::string("page-") + p.name + (dark ? "-dark" : "-light");
            bitmap.writePNG((output() / (name + ".png")).string());
            EXPECT_TRUE(test::matchesReference(bitmap, "settings-" + name));
            // Text whole or marked, readable, and no card over another.
            ExplorerLog look;
            LookRules(look).check(window(), name);
            EXPECT_TRUE(look.lines().empty()) << ::testing::PrintToString(look.lines());
        }
    }
}

}  // namespace
}  // namespace cv
