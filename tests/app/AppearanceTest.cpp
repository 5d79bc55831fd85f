/*
 * Checks the stored appearance choice, colours painted on layers, the brand font and buttons with
 * callbacks, each test in a fresh simulated Mac from AppScene. The layer tests first fix the
 * system appearance to light, then change the application's, a window's or a view's own appearance
 * and read back the colours the layer holds. Tests that depend on the running application call
 * launch() themselves; the others use the classes directly on the prepared home.
 */
#include <filesystem>
#include <functional>

#include "main/core/look/AppAppearance.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/ClosureButton.h"
#include "main/core/look/LayerColours.h"
#include "main/core/look/WithWeight.h"
#include "platform/Bundle.h"
#include "platform/Preferences.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Window.h"
#include "tests/app/AppScene.h"

namespace cv {
namespace {

class AppearanceTest : public test::AppScene {};

// The match is exact: "dark" reads as dark, while "Dark" falls back to automatic, and so does the
// number 2, which has the wrong type.
TEST_F(AppearanceTest, StoredChoiceReadsAsAutoUnlessExactlyARawValue) {
    struct Row {
        const char* name;
        // Without a value the row removes the key instead of setting it, so a missing preference
        // is told apart from a stored but unknown one.
        std::optional<mac::PrefValue> stored;
        AppAppearance expected;
    } rows[] = {
        {"missing", std::nullopt, AppAppearance::automatic},
        {"dark", mac::PrefValue(std::string("dark")), AppAppearance::dark},
        {"light", mac::PrefValue(std::string("light")), AppAppearance::light},
        {"auto", mac::PrefValue(std::string("auto")), AppAppearance::automatic},
        {"capitalised", mac::PrefValue(std::string("Dark")), AppAppearance::automatic},
        {"a number", mac::PrefValue(int64_t{2}), AppAppearance::automatic},
    };
    auto prefs = mac::Preferences::standard();
    for (const auto& row : rows) {
        if (row.stored)
            prefs.set(AppAppearance::key, *row.stored);
        else
            prefs.remove(AppAppearance::key);
        EXPECT_EQ(AppAppearance::current(), row.expected) << row.name;
    }
}

TEST_F(AppearanceTest, TheChoiceTurnsWindowsAndPaintedLayersAtOnce) {
    // With a light system, a dark result after the launch can only come from the stored choice.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    // Stored before the launch, because the launch is what has to read and apply it.
    mac::Preferences::standard().set(AppAppearance::key, std::string("dark"));
    launch();
    EXPECT_EQ(mac::AppearanceCenter::effective(), mac::Appearance::darkAqua) << "launch applies the choice";

    AppAppearance::setCurrent(AppAppearance::automatic);
    // Automatic is the absence of an application appearance, which is why the effective one falls
    // back to the system's light on the next line.
    EXPECT_EQ(mac::AppearanceCenter::application(), std::nullopt);
    EXPECT_EQ(mac::AppearanceCenter::effective(), mac::Appearance::aqua);

    auto window = std::make_shared<mac::Window>(mac::Rect{100, 100, 200, 100}, mac::StyleMask::titled);
    auto view = mac::make<mac::View>(mac::Rect{0, 0, 50, 50});
    window->setContentView(mac::make<mac::View>());
    window->contentView()->addSubview(view);
    window->orderFront();
    const mac::RGBA lightFill{1, 1, 1, 1}, darkFill{0.1, 0.1, 0.1, 1};
    const mac::RGBA lightBorder{0, 0, 0, 1}, darkBorder{0.9, 0.9, 0.9, 1};
    // Each pair holds a light and a dark colour; painted while light is in effect, the layer must
    // get the white fill and the black border.
    LayerColours::paint(view, mac::Color::lightDark(lightFill, darkFill),
                        mac::Color::lightDark(lightBorder, darkBorder));
    ASSERT_TRUE(view->layer());
    EXPECT_EQ(view->layer()->backgroundColor, lightFill);
    EXPECT_EQ(view->layer()->borderColor, lightBorder);

    // A view released after painting is simply dropped.
    {
        // The view dies at the end of this block, so the switch to dark below runs with a painted
        // view that no longer exists.
        auto gone = mac::make<mac::View>();
        LayerColours::paint(gone, mac::Color::black(), std::nullopt);
    }

    AppAppearance::setCurrent(AppAppearance::dark);
    // The window's appearance is read straight after the change, the layer's colours only once
    // simulated time has moved on by 0.1 seconds.
    EXPECT_EQ(window->effectiveAppearance(), mac::Appearance::darkAqua);
    scene->wait(0.1);
    EXPECT_EQ(view->layer()->backgroundColor, darkFill);
    EXPECT_EQ(view->layer()->borderColor, darkBorder);

    AppAppearance::setCurrent(AppAppearance::light);
    scene->wait(0.1);
    EXPECT_EQ(view->layer()->backgroundColor, lightFill);
    window->close();
}

// One view starts outside any window and one inside a dark window, under a light system, so the
// same paint has to give two different fills.
TEST_F(AppearanceTest, PaintedLayersFollowTheViewTheyJoinAndTheirOwnAppearance) {
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    launch();
    const mac::RGBA lightFill{1, 1, 1, 1}, darkFill{0.1, 0.1, 0.1, 1};
    auto darkWindow = std::make_shared<mac::Window>(mac::Rect{100, 100, 200, 100}, mac::StyleMask::titled);
    darkWindow->setAppearance(mac::Appearance::darkAqua);
    darkWindow->setContentView(mac::make<mac::View>());
    auto outside = mac::make<mac::View>(mac::Rect{0, 0, 50, 50});
    auto inside = mac::make<mac::View>(mac::Rect{0, 0, 50, 50});
    darkWindow->contentView()->addSubview(inside);

    struct Row {
        const char* name;
        std::function<void()> change;
        mac::RGBA outside;
        // The rows run in order on the same two views, so a row's colours depend on the changes
        // before it. The outside view starts light, turns dark on joining the window and turns
        // light again with it; the inside view is light from the third row on, through its own
        // appearance.
        mac::RGBA inside;
    } rows[] = {
        {"painted",
         [&] {
             for (const auto& view : {outside, inside})
                 LayerColours::paint(view, mac::Color::lightDark(lightFill, darkFill), std::nullopt);
         },
         lightFill, darkFill},
        {"the outside view joins the dark window", [&] { darkWindow->contentView()->addSubview(outside); },
         darkFill, darkFill},
        {"the inside view takes its own light appearance",
         [&] { inside->setAppearance(mac::Appearance::aqua); }, darkFill, lightFill},
        {"the window turns light", [&] { darkWindow->setAppearance(mac::Appearance::aqua); }, lightFill,
         lightFill},
        {"a later paint wins",
         [&] { LayerColours::paint(inside, mac::Color::lightDark(darkFill, darkFill), std::nullopt); },
         lightFill, darkFill},
    };
    // No time passes between the change and the checks, so the fills must be right as soon as the
    // change returns. In the last row both colours of the pair are dark, so a dark fill in a light
    // window proves that the new paint replaced the old one.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.change();
        EXPECT_EQ(outside->layer()->backgroundColor, row.outside);
        EXPECT_EQ(inside->layer()->backgroundColor, row.inside);
    }
    darkWindow->close();
}

TEST_F(AppearanceTest, BrandFontUsesTheFamilyOfItsFile) {
    mac::Font font = BrandFont::title(24);
    EXPECT_FALSE(font.isSystemFont());
    EXPECT_EQ(font.family(), "Gabarito") << "the family registered from the resource file";
    // A title without a stated weight gets 800.
    EXPECT_EQ(font.weightAxis(), 800);
    EXPECT_EQ(BrandFont::title(24, 400).weightAxis(), 400);
    EXPECT_EQ(font.pointSize(), 24);

    mac::AttributedString mark = BrandFont::name(30);
    // The name is drawn in two runs: the first carries the title font, the second the blue. The
    // count is asserted because runs()[1] is read below.
    ASSERT_EQ(mark.runs().size(), 2u);
    EXPECT_EQ(mark.string(), "Corvalen");
    EXPECT_EQ(mark.runs()[1].attributes.color->resolved(mac::Appearance::aqua),
              BrandFont::corvalenBlue().resolved(mac::Appearance::aqua));
    EXPECT_EQ(mark.runs()[0].attributes.font, BrandFont::title(30, 800));
}

TEST_F(AppearanceTest, WithoutTheFontFileTheBoldSystemFontStandsIn) {
    auto path = mac::Bundle::main().pathForResource("Gabarito", "ttf");
    ASSERT_TRUE(path);
    // prepare() pointed the main bundle into the temporary home, and the file has to be gone
    // before the title font is asked for.
    std::filesystem::remove(*path);
    EXPECT_EQ(BrandFont::title(20), mac::Font::system(20, mac::FontWeight::bold));
}

TEST_F(AppearanceTest, ColoursAndWeights) {
    EXPECT_EQ(BrandFont::corvalenBlue().resolved(mac::Appearance::darkAqua),
              (mac::RGBA{26.0 / 255, 140.0 / 255, 1, 1}));
    EXPECT_EQ(brandBlue().resolved(mac::Appearance::aqua), (mac::RGBA{0.04, 0.42, 0.81, 1}));
    // Changing the weight of a brand title gives the system font at the same size of 17, not the
    // brand family in another weight.
    mac::Font semibold = withWeight(BrandFont::title(17), mac::FontWeight::semibold);
    EXPECT_EQ(semibold, mac::Font::system(17, mac::FontWeight::semibold));
}

TEST_F(AppearanceTest, ClosureButtonsRunTheirCallbacks) {
    int runs = 0;
    auto made = ClosureButton::make("Done", [&] { ++runs; });
    EXPECT_EQ(made->title(), "Done");
    // make() leaves the frame empty, so the caller has to size the button.
    EXPECT_EQ(made->frame(), mac::Rect{});
    made->performClick();
    EXPECT_EQ(runs, 1);

    auto plain = mac::make<ClosureButton>(mac::Rect{0, 0, 80, 24});
    plain->performClick();
    EXPECT_EQ(runs, 1) << "no handler yet";
    // Adding 10 instead of 1 shows which callback ran: 1 from the first button plus 10 gives 11.
    setHandler(*plain, [&] { runs += 10; });
    plain->performClick();
    EXPECT_EQ(runs, 11);
}

}  // namespace
}  // namespace cv
