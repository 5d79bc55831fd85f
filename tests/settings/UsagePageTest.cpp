// The My Usage page on a simulated Mac: the tiles, the ranked rows with their bars and the fold
// between the top 10 and every fix, built from the counts the fixes reported.

#include <cctype>

#include "main/settings/FoldRow.h"
#include "main/settings/UsageBar.h"
#include "platform/ui/Bitmap.h"
#include "tests/settings/SettingsScene.h"

namespace cv {
namespace {

using Section = SettingsSection;

// "d MMM yyyy": one or two digits, a capitalised three-letter month and four digits.
bool isDayMonthYear(const std::string& text) {
    // The cast matters because isdigit is undefined for negative values, which a plain char can
    // hold for bytes outside ASCII.
    auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    // The position of the first space equals the number of digits: 1 for "5 Mar 2031", 2 for "15
    // Mar 2031". Checking the first character and the one before the space then covers both
    // lengths.
    const size_t day = text.find(' ');
    if (day == std::string::npos || day < 1 || day > 2 || !digit(text[0]) || !digit(text[day - 1]))
        return false;
    const std::string rest = text.substr(day + 1);
    // The length is tested first, so the fixed positions after it exist: "Mar 2031" has eight
    // characters, with the space at index 3.
    return rest.size() == 8 && std::isupper(static_cast<unsigned char>(rest[0])) &&
           std::islower(static_cast<unsigned char>(rest[1])) &&
           std::islower(static_cast<unsigned char>(rest[2])) && rest[3] == ' ' && digit(rest[4]) &&
           digit(rest[5]) && digit(rest[6]) && digit(rest[7]);
}

// Counts are fed straight into the app's usage store, in place of making each fix act, and read
// back from the page.
class UsagePageTest : public test::SettingsScene {
  protected:
    void SetUp() override {
        SettingsScene::SetUp();
        launch();
    }
    // Adds one at a time, as single uses of a fix would. It does not touch the page: a test has to
    // show the page again or let time pass to see the new counts.
    void count(Fix fix, int times) {
        for (int i = 0; i < times; ++i)
            delegate->core.usage.add(fix);
    }
    void showUsage() {
        settings().show(Section::myUsage);
        layout();
    }
    // The fractions come in page order, which is the order of the ranking.
    std::vector<double> bars() {
        std::vector<double> out;
        for (auto* bar : pageViewsOf<UsageBar>())
            out.push_back(bar->fraction());
        return out;
    }
    // Null when the page has no fold. Pressing the fold rebuilds the list, so callers fetch it
    // again afterwards.
    FoldRow* fold() {
        auto rows = pageViewsOf<FoldRow>();
        return rows.empty() ? nullptr : rows.front();
    }
};

TEST_F(UsagePageTest, WithNoCountsOnlyTheTilesAndNothingCountedYet) {
    showUsage();
    EXPECT_NE(label("None yet"), nullptr);
    EXPECT_NE(label("MOST USED"), nullptr);
    EXPECT_NE(label("Nothing counted yet"), nullptr);
    EXPECT_NE(label("times Corvalen helped\nthis week"), nullptr);
    EXPECT_EQ(label("This week"), nullptr) << "no column header";
    EXPECT_EQ(fold(), nullptr);
    int zeros = 0;
    // Each comparison adds 0 or 1. The two zeros are the totals for this week and for all time;
    // the third tile reads "None yet".
    for (auto* f : pageViewsOf<mac::TextField>())
        zeros += f->stringValue() == "0";
    EXPECT_EQ(zeros, 2);
}

TEST_F(UsagePageTest, TheThreeTilesShareTheTallestHeight) {
    // Nothing counted ("None yet", shorter than the totals' tiles), then a fix counted.
    for (int counted : {0, 1}) {
        // The pass without counts has to come first, as the counts stay in the app for the second
        // pass.
        if (counted)
            count(Fix::homeEnd, 3);
        for (mac::Appearance appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
            mac::AppearanceCenter::setSystem(appearance);
            showUsage();
            mac::TextField* small = label("your most used fix");
            ASSERT_NE(small, nullptr);
            // The tile is the card around the label; its row holds all three.
            mac::View* card = small;
            // Climbs from the label until it meets the card. It stops at null when there is none,
            // which the check after the loop turns into a failure instead of a crash.
            while (card && card->className() != "CardView")
                card = card->superview();
            ASSERT_TRUE(card && card->superview());
            const auto& tiles = card->superview()->subviews();
            ASSERT_EQ(tiles.size(), 3u);
            for (const auto& tile : tiles) {
                // Equal height alone would let a tile slip down in the row, so the edge is
                // compared as well, each against the first tile.
                EXPECT_EQ(tile->frame().height(), tiles[0]->frame().height()) << counted;
                EXPECT_EQ(tile->frame().minY(), tiles[0]->frame().minY()) << counted;
            }
            const bool dark = appearance == mac::Appearance::darkAqua;
            mac::Bitmap::fromImage(picture()).writePNG(
                (output() / ("usage-tiles-" + std::to_string(counted) + (dark ? "-dark" : "-light") + ".png"))
                    .string());
        }
    }
}

TEST_F(UsagePageTest, ThePrivacyNotesLockDrawsInColour) {
    // The lock is an emoji: drawn from the colour emoji font, not as a missing-glyph box in the
    // text's grey. Its first few points hold gold, which no grey text has.
    for (mac::Appearance appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        showUsage();
        mac::TextField* note = nullptr;
        for (auto* field : pageViewsOf<mac::TextField>())
            if (field->stringValue().starts_with("\U0001F512"))
                note = field;
        ASSERT_NE(note, nullptr);
        // The note must be scrolled into sight before the picture is taken, because the samples
        // are read from the visible window.
        reveal(*note);
        const mac::Image img = picture();
        const mac::Rect frame = serverFrame();
        // Pixels per point, taken from the picture itself: 1560 pixels across a 780 point window
        // give 2.
        const double scale = img.width / frame.width();
        const mac::Rect b = note->bounds();
        // In a flipped view the top edge is at the smallest y, otherwise at the largest.
        // onScreen() then gives a position measured downwards, as the rows of the picture are.
        const mac::Point topLeft = onScreen(*note, {b.minX(), note->isFlipped() ? b.minY() : b.maxY()});
        int coloured = 0;
        // Half-point steps over 16 by 16 points give 32 by 32, or 1024 samples.
        for (double y = 0; y < 16; y += 0.5)
            for (double x = 0; x < 16; x += 0.5) {
                const mac::Image::Pixel p =
                    img.pixel(static_cast<int>((topLeft.x - frame.minX() + x) * scale),
                              static_cast<int>((topLeft.y - frame.minY() + y) * scale));
                // In grey, red and blue are about equal and their difference is near 0. Gold has
                // strong red and little blue, so it passes both tests.
                coloured += p.r > 150 && p.r - p.b > 80;
            }
        EXPECT_GT(coloured, 10);
        const bool dark = appearance == mac::Appearance::darkAqua;
        mac::Bitmap::fromImage(img).writePNG(
            (output() / (dark ? "usage-lock-dark.png" : "usage-lock-light.png")).string());
    }
}

TEST_F(UsagePageTest, TotalsAreGroupedAndTheMostUsedFixWraps) {
    // The two counts add up to 1,236 for the totals while the top fix alone has 1,234, so the two
    // labels cannot be mistaken for each other.
    count(Fix::homeEnd, 1234);
    count(Fix::altTab, 2);
    showUsage();
    EXPECT_NE(label("1,236"), nullptr) << "this week and all time";
    EXPECT_NE(label("1,234"), nullptr);
    EXPECT_NE(label(std::string(Fix(Fix::homeEnd).name())), nullptr);
    EXPECT_NE(label("This week"), nullptr);
    EXPECT_NE(label("Total"), nullptr);
    // The line break is part of the label's text, so the prefix must contain it; what follows the
    // prefix is the date alone.
    const std::string since = "since you started\non ";
    bool found = false;
    for (auto* f : pageViewsOf<mac::TextField>())
        if (f->stringValue().starts_with(since)) {
            found = true;
            // "d MMM yyyy": a day, a three-letter month and a four-digit year.
            const std::string date = f->stringValue().substr(since.size());
            EXPECT_TRUE(isDayMonthYear(date)) << date;
        }
    EXPECT_TRUE(found);
}

TEST_F(UsagePageTest, BarsAndTheFoldFollowTheRanking) {
    struct Case {
        const char* name;
        std::vector<std::pair<Fix, int>> counts;
        std::vector<double> bars;
        bool folds;
    };
    // Bars are measured against the highest count. One use beside 1000 would be 0.001 and too thin
    // to see, so 0.02 is the least expected; two equal counts both fill the bar.
    const Case cases[] = {
        {"1 of 1000", {{Fix::homeEnd, 1000}, {Fix::altTab, 1}}, {1.0, 0.02}, false},
        {"a top of 1", {{Fix::homeEnd, 1}, {Fix::altTab, 1}}, {1.0, 1.0}, false},
    };
    for (const Case& c : cases) {
        // The store is emptied before each case, or the counts of the case before would change the
        // ranking.
        delegate->core.usage.reset(mac::mainLoop().now());
        for (auto [fix, n] : c.counts)
            count(fix, n);
        showUsage();
        EXPECT_EQ(bars(), c.bars) << c.name;
    }

    // These are the two sides of the limit: ten fixes fit without a fold, while the eleventh
    // brings the fold and leaves ten bars showing.
    for (size_t fixes : {10u, 11u}) {
        delegate->core.usage.reset(mac::mainLoop().now());
        for (size_t i = 0; i < fixes; ++i)
            count(Fix::allCases[i], static_cast<int>(20 - i));
        showUsage();
        EXPECT_EQ(bars().size(), 10u) << fixes;
        EXPECT_EQ(fold() != nullptr, fixes == 11) << fixes;
    }
    // The loop ended with eleven fixes, so the page still has its fold for the steps that follow.
    ASSERT_NE(fold(), nullptr);
    EXPECT_EQ(fold()->accessibilityLabel(), "Show all 11");
    fold()->accessibilityPerformPress();
    layout();
    EXPECT_EQ(bars().size(), 11u);
    ASSERT_NE(fold(), nullptr);
    EXPECT_EQ(fold()->accessibilityLabel(), "Show the top 10");
}

TEST_F(UsagePageTest, NewCountsRebuildTheShownPage) {
    showUsage();
    EXPECT_NE(label("Nothing counted yet"), nullptr);
    count(Fix::homeEnd, 3);
    // The page is not shown again here. A little over a second of simulated time must be enough
    // for the open page to pick up the counts.
    scene->wait(1.1);
    EXPECT_EQ(label("Nothing counted yet"), nullptr);
    EXPECT_EQ(bars().size(), 1u);
}

}  // namespace
}  // namespace cv
