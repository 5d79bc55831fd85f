/*
 * Checks the release notes on their way from a text file to the windows that show them. `parse`
 * makes releases of the text, `releasesSince` picks those newer than the last version run, and
 * `split` and `symbol` prepare a note for display. The scene tests write notes into the app's
 * bundle and drive two windows: one that announces an update by itself after 2.5 seconds, and one
 * with the full list, which is read on a queue and filled while open. `checkAfterUpdate` and
 * `show` return before their window is ready, so the tests have to run the main loop before they
 * look.
 */
#include <fstream>

#include "main/core/app/OutsideText.h"
#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/WhatsNewController.h"
#include "platform/Preferences.h"
#include "platform/Utf8.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "tests/onboarding/UpdateScene.h"
#include "tests/support/ModalPerson.h"

namespace cv {
namespace {

using Release = WhatsNewController::Release;

// A line opens a release when only digits and dots, with a digit first, stand before its first
// bar; other lines with text are notes of the release above. Text that is not valid UTF-8 is
// refused whole: the last but one row loses even its well-formed 1.0.
TEST(ReleaseNotes, LineRules) {
    struct Row {
        const char* what;
        std::string text;
        std::vector<Release> releases;
    } rows[] = {
        {"releases newest first with trimmed notes",
         "1.7|May 2026\n  Grab and move :: Hold  \n\n1.6.1|\n1.6|April\nPlain note\n",
         {{"1.7", "May 2026", {"Grab and move :: Hold"}},
          {"1.6.1", "", {}},
          {"1.6", "April", {"Plain note"}}}},
        {"notes before the first version are dropped", "Intro\n1.0|x\nA", {{"1.0", "x", {"A"}}}},
        {"the date keeps further bars", "2.0|a|b\n", {{"2.0", "a|b", {}}}},
        {"a blank before the bar makes a note", "1.0|x\n1.1 |y\n", {{"1.0", "x", {"1.1 |y"}}}},
        {"a line starting with a letter is a note", "1.0|x\nv1.1|y\n", {{"1.0", "x", {"v1.1|y"}}}},
        {"a leading dot is a note", "1.0|x\n.1|y\n", {{"1.0", "x", {".1|y"}}}},
        {"Unicode spaces and carriage returns are trimmed",
         "1.0|x\n\u3000\u00a0note\u2003\r\n",
         {{"1.0", "x", {"note"}}}},
        {"CRLF line ends leave no return in the date or notes",
         "1.0|x\r\nnote\r\n",
         {{"1.0", "x", {"note"}}}},
        {"Arabic-Indic digits open a release", "\u0661.\u0662|x\n", {{"\u0661.\u0662", "x", {}}}},
        {"not UTF-8", "1.0|x\n\xff\xfe\n", {}},
        {"empty", "", {}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(WhatsNewController::parse(row.text), row.releases) << row.what;
}

TEST(ReleaseNotes, SplitAndSymbols) {
    // Only the first " :: " separates name and text, so a later one stays in the text.
    auto named = WhatsNewController::split("Grab and move :: Hold :: it");
    EXPECT_EQ(named.name, "Grab and move");
    EXPECT_EQ(named.text, "Hold :: it");
    // No separator means no name at all, which differs from the next case, where the separator is
    // there and the name before it is empty.
    EXPECT_FALSE(WhatsNewController::split("No name here").name);
    EXPECT_EQ(WhatsNewController::split(" :: text").name, "");
    struct Row {
        const char* note;
        const char* symbol;
    } rows[] = {{"Grab and move", "arrow.up.and.down.and.arrow.left.and.right"},
                {"Close the WINDOW", "xmark"},
                {"CPU meter", "chart.xyaxis.line"},
                {"Alt-Tab", "rectangle.on.rectangle"},
                {"Snap windows into place", "rectangle.split.2x1"},
                {"Home and End that work", "arrow.left.and.right"},
                {"Finder address bar", "folder"},
                {"Plain paste", "doc.on.clipboard"},
                {"Fixes", "wrench.and.screwdriver"},
                {"Something else", "sparkles"}};
    // "Something else" stands for a note that fits none of the other symbols: it still gets one,
    // sparkles.
    for (const auto& row : rows)
        EXPECT_EQ(UpdatedWindow::symbol(row.note), row.symbol) << row.note;
}

// Pieces compare as numbers, so 1.10 is above 1.9. A missing piece counts as 0, a piece that is no
// number adds nothing, and an empty piece is skipped: read as 0, it would make 1..2 lower than
// 1.2. Thirty digits don't fit a 64-bit integer, yet a difference in the last one still decides.
TEST(ReleaseNotes, Compare) {
    struct Row {
        const char* a;
        const char* b;
        int order;
    } rows[] = {{"1.10", "1.9", 1},
                {"1.6", "1.6.0", 0},
                {"01.1", "1.1", 0},
                {"1.a", "1.0", 0},
                {"1.+3", "1.3", 0},
                {"1..2", "1.2", 0},
                {"1.-1", "1.0", -1},
                {"", "0", 0},
                {"2.0", "10.0", -1},
                {"1.123456789012345678901234567890", "1.123456789012345678901234567889", 1},
                {"1.999999999999999999999999999999", "1.2", 1}};
    for (const auto& row : rows) {
        EXPECT_EQ(WhatsNewController::compare(row.a, row.b), row.order) << row.a << " vs " << row.b;
        // Swapping the two versions has to turn the sign around, or the answer would depend on
        // which one is passed first.
        EXPECT_EQ(WhatsNewController::compare(row.b, row.a), -row.order) << row.b << " vs " << row.a;
    }
}

TEST(ReleaseNotes, ReleasesSince) {
    const std::vector<Release> releases = {
        {"1.7", "", {"a"}}, {"1.6.1", "", {}}, {"1.6", "", {"b"}}, {"1.5", "", {"c"}}};
    auto versions = [](const std::vector<Release>& list) {
        std::vector<std::string> out;
        for (const auto& r : list)
            out.push_back(r.version);
        return out;
    };
    using V = std::vector<std::string>;
    // The last version is left out and the current one included. 1.6.1 lies between them but has
    // no notes, so it is left out as well.
    EXPECT_EQ(versions(WhatsNewController::releasesSince("1.5", "1.7", releases)), (V{"1.7", "1.6"}));
    EXPECT_EQ(versions(WhatsNewController::releasesSince(std::nullopt, "1.7", releases)), (V{"1.7"}));
    EXPECT_EQ(versions(WhatsNewController::releasesSince("1.6", "1.6.1", releases)), V{});
    // `compare` calls 1.6 and 1.6.0 equal, so a match by `compare` would wrongly show the notes of
    // 1.6 here.
    EXPECT_EQ(versions(WhatsNewController::releasesSince(std::nullopt, "1.6.0", releases)), V{})
        << "without a last version the text must match exactly";
}

// Each test starts with these four releases in the bundle, 1.6.1 without notes; a test that needs
// others writes the file again.
class CheckAfterUpdateTest : public test::UpdateScene {
  protected:
    void SetUp() override {
        UpdateScene::SetUp();
        writeNotes("1.7|\nGrab and move :: Hold\n1.6.1|\n1.6|\nAlt-Tab :: Faster\n1.5|\nOld\n", appBundle());
    }
};

TEST_F(CheckAfterUpdateTest, AnnouncesOnlyUpdatesOfExistingUsers) {
    struct Row {
        const char* what;
        std::optional<std::string> stored;
        bool existingUser;
        std::string current;
        std::vector<std::string> shown;
    } rows[] = {{"a fresh installation", std::nullopt, false, "1.7", {}},
                {"the same version again", "1.7", true, "1.7", {}},
                {"1.5 to 1.7 over an empty 1.6.1", "1.5", true, "1.7", {"Grab and move", "Alt-Tab"}},
                {"a downgrade", "1.7", true, "1.6", {}},
                {"an existing user without a stored version", std::nullopt, true, "1.7", {"Grab and move"}},
                {"a current version without notes", "1.6", true, "1.6.1", {}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        setBundle(row.current);
        // The stored version outlasts a row, since each check writes it. A row without one
        // therefore has to remove the key, or it would start from the version of the row before.
        auto defaults = mac::Preferences::standard();
        if (row.stored)
            defaults.set("lastRunVersion", *row.stored);
        else
            defaults.remove("lastRunVersion");
        // Built anew for each row, so the check that there is no window after 2.4 seconds can't
        // meet the window of the row before.
        UpdatedWindow updated([] {});
        WhatsNewController whatsNew(updated);
        whatsNew.checkAfterUpdate(row.existingUser);
        // This holds for every row, also for those that show nothing. As the same version again
        // announces nothing, an app that quits before the window opens doesn't announce the update
        // at its next launch.
        EXPECT_EQ(defaults.text("lastRunVersion"), row.current) << "the version is stored first";
        scene->wait(2.4);
        EXPECT_EQ(updated.window(), nullptr) << "nothing before 2.5 seconds";
        // 2.4 and 0.2 seconds make 2.6, just past the delay of 2.5.
        scene->wait(0.2);
        EXPECT_EQ(updated.shownItems(), row.shown);
        EXPECT_EQ(updated.window() != nullptr, !row.shown.empty());
    }
}

// Notes are bounded as every text from outside is: the length of a note (its name included), the
// marks on one character, the notes of a release, the releases; the window lays out a bounded
// number of cards.
TEST_F(CheckAfterUpdateTest, NotesAreBoundedAsOutsideTextIs) {
    // One character of 4,001 bytes: the letter and 2,000 marks of two bytes each. A limit on
    // characters alone would let it through.
    const std::string marks = [] {
        std::string out = "e";
        for (int i = 0; i < 2000; ++i)
            out += "\u0301";
        return out;
    }();
    std::string manyNotes = "2.0|\n", manyReleases;
    for (int i = 0; i < 100; ++i)
        manyNotes += "Note " + std::to_string(i) + "\n";
    // The versions run from 1.200 down to 1.1, newest first as in a real file, with one note each.
    for (int i = 0; i < 200; ++i)
        manyReleases += "1." + std::to_string(200 - i) + "|\nA note\n";
    struct Row {
        const char* what;
        std::string text;
        size_t releases, notes;
    } rows[] = {
        {"a name of a megabyte", "2.0|\n" + std::string(1 << 20, 'n') + " :: text\n", 1, 1},
        {"a note of four megabytes", "2.0|\nName :: " + std::string(4 << 20, 't') + "\n", 1, 1},
        {"2,000 marks on one letter", "2.0|\nName :: " + marks + "\n", 1, 1},
        {"a hundred notes", manyNotes, 1, WhatsNewController::maxNotes},
        {"two hundred releases", manyReleases, WhatsNewController::maxReleases, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto releases = WhatsNewController::parse(row.text);
        // Both sizes are asserted, not just expected, because `front()` on an empty list is
        // undefined.
        ASSERT_EQ(releases.size(), row.releases);
        ASSERT_EQ(releases.front().notes.size(), row.notes);
        for (const auto& note : releases.front().notes) {
            EXPECT_LE(mac::characterCount(note), OutsideText::maxCharacters + 1);
            // A code point takes at most four bytes in UTF-8, so characters times code points per
            // character times four is the most a note may occupy.
            EXPECT_LE(note.size(), OutsideText::maxCharacters * 4 * OutsideText::maxCodePointsPerCharacter);
        }
    }

    // A file over the limit is not read.
    writeNotes("2.0|\nName :: note\n" + std::string(WhatsNewController::maxBytes, '\n'), appBundle());
    EXPECT_TRUE(WhatsNewController::releases().empty());

    UpdatedWindow updated([] {});
    // `parse` has already cut the list to `maxReleases` with one note each; the window then
    // applies its own, separate limit to the cards.
    updated.show(WhatsNewController::parse(manyReleases), "1.200");
    EXPECT_EQ(updated.shownItems().size(), UpdatedWindow::maxShownNotes);
}

// Thirty releases of twenty notes, each note opening with "Note <release>.<n> :: ".
std::string thirtyReleases(const std::string& lastVersion = "1.30.0") {
    std::string text = lastVersion + "|May\n";
    for (int release = 30; release > 0; --release) {
        // The heading of release 30 is written before the loop, so this round adds only its notes.
        // The text keeps thirty headings and 600 notes whatever `lastVersion` is, and two such
        // texts differ in their first line alone.
        if (release != 30)
            text += "1." + std::to_string(release) + ".0|May\n";
        for (int n = 0; n < 20; ++n)
            text += "Note " + std::to_string(release) + "." + std::to_string(n) +
                    " :: " + std::string(40, 'x') + " window snap and keep on top of the others\n";
    }
    return text;
}

// Looks through all windows of the app and not just the controller's own, so a second window left
// behind by another `show` would be counted. Closed windows are not visible and don't count.
int whatsNewWindows() {
    int count = 0;
    for (const auto& window : mac::AppWindows::all())
        count += window->isVisible() && window->title() == "What's New in Corvalen";
    return count;
}

// With long notes the window opens before its whole list is built and takes the rest below while
// it is open: scrolled to the end by the wheel, it shows the last release's last note, drawn as a
// window holding the whole list at once draws it. The notes are read off the main thread: the
// window shows once they are in.
TEST_F(CheckAfterUpdateTest, TheWhatsNewWindowScrolledToTheEndShowsEveryRelease) {
    writeNotes(thirtyReleases(), appBundle());
    UpdatedWindow updated([] {});
    WhatsNewController whatsNew(updated);
    whatsNew.show();
    // The window may not exist yet or may exist unseen; both are right before the notes are in.
    EXPECT_TRUE(!whatsNew.window() || !whatsNew.window()->isVisible()) << "the notes are read on a queue";
    EXPECT_FALSE(whatsNew.listComplete());
    ASSERT_TRUE(
        mac::mainLoop().runUntil([&] { return whatsNew.window() && whatsNew.window()->isVisible(); }, 30));
    EXPECT_FALSE(whatsNew.listComplete()) << "only what is in view is built at once";

    auto scrollOf = [](mac::View* root) {
        for (mac::View* v : mac::allViews(root))
            if (auto* scroll = dynamic_cast<mac::ScrollView*>(v))
                return scroll;
        // The cast gives both returns of the lambda the same type, which the deduction of its
        // return type needs.
        return static_cast<mac::ScrollView*>(nullptr);
    };
    mac::ScrollView* scroll = scrollOf(whatsNew.window()->contentView());
    ASSERT_NE(scroll, nullptr);
    // The person turns the wheel until the list goes no further.
    double last = -1;
    // `last` starts at -1 so that the first turn runs from position 0. The loop ends when a turn
    // moves nothing, and the limit of 2,000 turns keeps a list that never comes to rest from
    // hanging the test.
    for (int turn = 0; turn < 2000 && scroll->scrollPosition().y != last; ++turn) {
        last = scroll->scrollPosition().y;
        scene->scrollLines(test::screenCentre(*scene, *scroll), -10);
        scene->settle();
    }
    EXPECT_TRUE(whatsNew.listComplete());
    EXPECT_TRUE(scroll->hasVerticalScroller());
    const mac::Rect visible = scroll->documentVisibleRect();
    EXPECT_EQ(visible.maxY(), scroll->documentView()->frame().height()) << "at the end";
    int headings = 0, lastNotes = 0;
    for (mac::View* v : mac::allViews(scroll->documentView())) {
        auto* field = dynamic_cast<mac::TextField*>(v);
        if (!field)
            continue;
        // `rfind` with position 0 can match only at the start, so this tests for a prefix; the
        // result adds 0 or 1.
        headings += field->stringValue().rfind("VERSION 1.", 0) == 0;
        // The file ends with release 1 and its notes run from 0 to 19, so this is its very last
        // note. In the list a name is followed by a full stop and not by " :: ".
        if (field->stringValue().rfind("Note 1.19. ", 0) != 0)
            continue;
        // The field's bounds are converted to the document's coordinates because `visible` is
        // given in those.
        const mac::Rect r = field->convertTo(field->bounds(), scroll->documentView());
        EXPECT_GE(r.minY(), visible.minY());
        EXPECT_LE(r.maxY(), visible.maxY());
        ++lastNotes;
    }
    EXPECT_EQ(headings, 30);
    EXPECT_EQ(lastNotes, 1) << "the last release's last note is in view";

    // The same notes built whole in a window of the same size, scrolled as far.
    mac::Window whole(whatsNew.window()->frame(), mac::StyleMask::titled | mac::StyleMask::closable);
    whole.setTitle(whatsNew.window()->title());
    // `content()` supplies the whole list at once, which makes this window the reference for the
    // one filled in parts.
    whole.setContentView(whatsNew.content());
    mac::ScrollView* wholeScroll = scrollOf(whole.contentView());
    ASSERT_NE(wholeScroll, nullptr);
    EXPECT_EQ(wholeScroll->documentView()->frame(), scroll->documentView()->frame());
    // A position far beyond the list stands for its end, so the height need not be worked out.
    wholeScroll->scrollTo({0, 1e9});
    whatsNew.window()->layoutIfNeeded();
    whole.layoutIfNeeded();
    const mac::Bitmap a = mac::renderView(*whatsNew.window()->contentView(), {480, 480}, 1);
    const mac::Bitmap b = mac::renderView(*whole.contentView(), {480, 480}, 1);
    // The sizes have to match first: `std::equal` is given no end for `b` and would read as many
    // pixels from it as `a` has.
    ASSERT_EQ(a.width(), b.width());
    ASSERT_EQ(a.height(), b.height());
    EXPECT_TRUE(std::equal(a.data(), a.data() + size_t(a.width()) * size_t(a.height()), b.data()));
}

// Whatever happens while the notes are read, the window follows the person's last word: a second
// `show` opens one window with the notes it read, a close after asking keeps the window closed,
// and a window minimised while its list fills still completes it.
TEST_F(CheckAfterUpdateTest, TheWhatsNewWindowFollowsWhatHappensWhileTheNotesAreRead) {
    UpdatedWindow updated([] {});
    WhatsNewController whatsNew(updated);
    // Looks the window up at each call and goes through it unchecked, so it may be called only
    // once there is a window.
    auto headings = [&] {
        std::vector<std::string> out;
        for (mac::View* v : mac::allViews(whatsNew.window()->contentView()))
            if (auto* field = dynamic_cast<mac::TextField*>(v);
                field && field->stringValue().starts_with("VERSION "))
                out.push_back(field->stringValue());
        return out;
    };

    // Shown twice, the notes changed between: one window, the second read's notes.
    whatsNew.show();
    // Whichever file the first read saw, the notes of the second have to stand in the end. The
    // fixture's file has four releases and this one thirty, so the count of headings tells them
    // apart.
    writeNotes(thirtyReleases("2.0"), appBundle());
    whatsNew.show();
    ASSERT_TRUE(mac::mainLoop().runUntil([&] { return whatsNew.listComplete(); }, 30));
    EXPECT_EQ(whatsNewWindows(), 1);
    ASSERT_EQ(headings().size(), 30u);
    EXPECT_EQ(headings().front(), "VERSION 2.0 · MAY");

    // Asked for again while open, then closed before the notes are in: it stays closed.
    whatsNew.show();
    EXPECT_TRUE(whatsNew.window()->isVisible()) << "an open window comes to the front at once";
    whatsNew.window()->close();
    ASSERT_TRUE(mac::mainLoop().runUntil([&] { return whatsNew.listComplete(); }, 30));
    // Gives a late result the chance to bring the window back before the windows are counted.
    scene->settle();
    EXPECT_EQ(whatsNewWindows(), 0);

    // Minimised just after it opened, the list is completed all the same, and shown when restored.
    whatsNew.show();
    ASSERT_TRUE(mac::mainLoop().runUntil([&] { return whatsNew.window()->isVisible(); }, 30));
    // If the list were complete already, minimising the window would prove nothing about filling
    // it.
    ASSERT_FALSE(whatsNew.listComplete());
    whatsNew.window()->miniaturize();
    EXPECT_TRUE(mac::mainLoop().runUntil([&] { return whatsNew.listComplete(); }, 30));
    whatsNew.window()->deminiaturize();
    EXPECT_EQ(headings().size(), 30u);
}

// A 30-digit version piece compares without wrapping around.
TEST_F(CheckAfterUpdateTest, LargeAndStrangeResources) {
    writeNotes("123456789012345678901234567890.1|x\nHuge :: version\n", appBundle());
    setBundle("123456789012345678901234567890.1");
    // The first pieces differ only in their last digit. If both were clamped to the same largest
    // integer, .9 against .1 would make this a downgrade and nothing would be shown.
    mac::Preferences::standard().set("lastRunVersion", "123456789012345678901234567889.9");
    UpdatedWindow updated([] {});
    WhatsNewController whatsNew(updated);
    whatsNew.checkAfterUpdate(true);
    scene->wait(3);
    EXPECT_EQ(updated.shownItems(), std::vector<std::string>{"Huge"});
}

}  // namespace
}  // namespace cv
