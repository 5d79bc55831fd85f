// The address bar as the user meets it on the simulated Mac: Control+L, Option+D or F4 over a
// Finder window or over TextEdit's open and save panels, typing with suggestions, and Return
// taking Finder or the panel to the folder.
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "main/core/keys/EventFlags.h"
#include "platform/EventTap.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Window.h"
#include "tests/app/AppScene.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
constexpr uint64_t C = Flag::control;

// The shared starting point: one Finder window showing Documents, with Work inside it and
// Downloads beside it. The tests lean on these names: "~/Dow" has to match Downloads alone, while
// "~/Do" matches both Documents and Downloads.
class AddressBarScene : public test::AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        launch();
        // A null tap ends SetUp at this line, and gtest then skips the test body, so no test runs
        // against a bar that can't get its keys.
        ASSERT_NE(eventTap(), nullptr);
        finder = &scene->launch<mac::sim::Finder>();
        userHome = mac::FileLocations::home();
        fs::create_directories(userHome / "Downloads");
        fs::create_directories(userHome / "Documents" / "Work");
        window = finder->openFolder(userHome / "Documents");
        scene->settle();
    }

    FinderAddressBar& bar() { return delegate->addressBar; }
    // Asks for the key window rather than for `window`, so it follows whichever Finder window the
    // user would see in front. With no browser there it gives an empty path, which fails a
    // comparison with a real folder instead of crashing.
    fs::path shownFolder() {
        const auto* b = finder->browser(finder->keyWindow());
        return b ? b->folder() : fs::path();
    }
    // Looked up afresh on each call, so a test sees the frame after a move or resize. These frames
    // count y downwards from the primary screen's top, while the bar's panel frame counts upwards
    // from its bottom; the tests convert with the screen's height of 900.
    mac::Rect finderFrame() { return scene->windows().window(window)->frame; }
    // Settles after the keys so that the suggestions, the list and the hint have caught up with
    // the text before a test reads them.
    void typeInBar(const std::string& text) {
        scene->type(text);
        scene->settle();
    }
    // Lets Finder's Go to Folder run its course after the bar handed the path over.
    void letFinderGo() { scene->wait(1.5); }
    // Pictures go under the build folder. Creating a folder that exists already is no error, so
    // tests can call this in any order and more than once.
    static fs::path outputFolder() {
        auto out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "finder";
        fs::create_directories(out);
        return out;
    }

    // Points at the application launched by the scene; the fixture doesn't own it.
    mac::sim::Finder* finder = nullptr;
    fs::path userHome;
    // The window server's number for the Finder window under test. A test that opens another
    // folder stores the new number here, because finderFrame() looks the window up by it.
    uint32_t window = 0;
};

TEST_F(AddressBarScene, ControlLShowsTheFoldersPathSelectedWhileFinderStaysActive) {
    scene->press(mac::KeyCode::l, C);
    ASSERT_TRUE(bar().isShowing());
    const std::string documents = (userHome / "Documents").string();
    EXPECT_EQ(bar().typedText(), documents);
    EXPECT_EQ(bar().lastShownPath(), documents);
    EXPECT_TRUE(bar().hasKeyboard());
    // The bar takes the keyboard without making its own application active: Finder is still the
    // frontmost process while the typing goes to the bar.
    EXPECT_EQ(scene->desktop().frontmostPid(), finder->pid());
    EXPECT_EQ(bar().hint(), FinderAddressBar::hintText);

    // Typing replaces the selected path; no key reaches Finder meanwhile.
    typeInBar("xyz");
    EXPECT_EQ(bar().typedText(), "xyz");
    EXPECT_FALSE(finder->isRenaming());
    EXPECT_EQ(shownFolder(), userHome / "Documents");

    // The bar's frame: 8 in, 52 below the window's top, flipped by the primary screen's height.
    const mac::Rect f = finderFrame();
    const mac::Rect b = bar().panel()->frame();
    EXPECT_EQ(b.minX(), f.minX() + 8);
    // The window's width less 8 points on either side, but never under 320. A 700-point window
    // gives 684; a 240-point one would give 224 and so gets 320.
    EXPECT_EQ(b.width(), std::max(f.width() - 16, 320.0));
    EXPECT_EQ(b.height(), 40);
    // minY() is the bar's lower edge, hence the bar's own height of 40 comes off as well. For a
    // window whose top is at 150 that makes 900 - 150 - 52 - 40 = 658, with the bar's upper edge
    // at 698.
    EXPECT_EQ(b.minY(), 900 - f.minY() - 52 - 40);
}

TEST_F(AddressBarScene, OptionDAndF4OpenItToo) {
    // The flags of F4 are written uint64_t{0} because the braced list needs pairs of a single
    // type; a plain 0 would make the second one a pair with an int and the loop wouldn't compile.
    for (auto [code, flags] :
         {std::pair{mac::KeyCode::d, Flag::option}, std::pair{mac::KeyCode::f4, uint64_t{0}}}) {
        scene->press(code, flags);
        EXPECT_TRUE(bar().isShowing()) << code;
        // One Escape is enough here: nothing has been typed, so no list is open to take the first
        // one.
        scene->press(mac::KeyCode::escape);
        EXPECT_FALSE(bar().isShowing()) << code;
    }
}

// A key held while the bar opens comes up where it went down: the bar takes only the key-ups
// of the keys it took. A listening tap at the stream's tail sees what reaches Finder.
TEST_F(AddressBarScene, AKeyHeldWhileTheBarOpensComesUpInFinder) {
    using T = mac::EventType;
    std::map<int64_t, int> down;  // key-downs minus key-ups that reached Finder, per key
    auto tail = mac::EventTap::create(mac::TapPlacement::tailAppend, mac::TapKind::listenOnly,
                                      mac::eventMaskBit(T::keyDown) | mac::eventMaskBit(T::keyUp),
                                      [&](T type, const mac::Event& e) -> std::optional<mac::Event> {
                                          // A held key can send many repeated key-downs but only
                                          // one key-up. Counting the repeats would leave the
                                          // balance above zero even when the key-up arrived.
                                          if (e.integerValue(mac::EventField::keyboardAutorepeat) == 0)
                                              down[e.keyCode()] += type == T::keyDown ? 1 : -1;
                                          return e;
                                      });
    ASSERT_NE(tail, nullptr);
    // `held` goes down before the opener and comes up while the bar is showing. Three rows hold
    // Escape because the bar acts on that key itself and still has to let this key-up through.
    struct Row {
        const char* opener;
        uint16_t held;
        uint16_t key;
        uint64_t flags;
    } rows[] = {
        {"F4 with Escape held", mac::KeyCode::escape, mac::KeyCode::f4, 0},
        {"Option+D with Escape held", mac::KeyCode::escape, mac::KeyCode::d, Flag::option},
        {"Control+L with Escape held", mac::KeyCode::escape, mac::KeyCode::l, C},
        {"Option+D with N held", mac::KeyCode::n, mac::KeyCode::d, Flag::option},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.opener);
        // Each round starts from an empty balance, so the Escape that closed the bar in the round
        // before can't affect this one.
        down.clear();
        scene->keyDown(row.held);
        scene->press(row.key, row.flags);
        scene->settle();
        ASSERT_TRUE(bar().isShowing());
        scene->keyUp(row.held);
        scene->settle();
        // The key-down reached Finder before the bar opened and counted +1; the key-up has to
        // follow for -1. If the bar kept the key-up, 1 would be left here.
        EXPECT_EQ(down[row.held], 0) << "Finder still holds the key";
        scene->press(mac::KeyCode::escape);
        scene->settle();
        EXPECT_FALSE(bar().isShowing());
    }
    // The callback holds `down` by reference, so the tap is ended while the map is still alive.
    tail->invalidate();
}

TEST_F(AddressBarScene, TypingDownAndReturnTakeFinderToTheSuggestedFolder) {
    scene->press(mac::KeyCode::l, C);
    typeInBar("~/Dow");
    EXPECT_EQ(bar().suggestions(), std::vector<std::string>{"Downloads"});
    EXPECT_TRUE(bar().listShowing());
    scene->press(mac::KeyCode::down);
    // Rows count from 0. With none highlighted, the first Down lands on the top row.
    EXPECT_EQ(bar().highlighted(), 0);
    // Read before Return, so the check further down measures what this one trip adds, whatever the
    // total was already.
    const int usesBefore = delegate->core.usage.total(UsageItem{Fix::finderKeys});
    scene->press(mac::KeyCode::returnKey);
    EXPECT_FALSE(bar().isShowing());
    EXPECT_FALSE(bar().listShowing());
    // The bar closes at once, but Finder reaches the folder later through its Go to Folder, so the
    // folder can be checked only after this wait.
    letFinderGo();
    EXPECT_EQ(shownFolder(), userHome / "Downloads");
    // The path handed over is the suggestion's full path with a closing slash, not the "~/Dow"
    // that was typed.
    EXPECT_EQ(bar().lastGoTo(), (userHome / "Downloads").string() + "/");
    EXPECT_EQ(delegate->core.usage.total(UsageItem{Fix::finderKeys}), usesBefore + 1);
}

TEST_F(AddressBarScene, TabCompletesAFolderWithItsSlashAndHidesTheList) {
    scene->press(mac::KeyCode::l, C);
    typeInBar("~/Docu");
    scene->press(mac::KeyCode::tab);
    // Completion also writes out the tilde: "~/Docu" becomes the home folder's full path followed
    // by "/Documents/".
    EXPECT_EQ(bar().typedText(), (userHome / "Documents").string() + "/");
    EXPECT_FALSE(bar().listShowing());
    // Documents does contain Work, yet completing offers nothing by itself; suggestions come back
    // with the next typed letter.
    EXPECT_EQ(bar().suggestions().size(), 0u);
    // The caret is at the end: typing goes on from there.
    typeInBar("W");
    EXPECT_EQ(bar().typedText(), (userHome / "Documents" / "W").string());
    EXPECT_EQ(bar().suggestions(), std::vector<std::string>{"Work"});

    // With nothing to complete, Tab only beeps.
    typeInBar("zz");
    // The beep count is a running total, so it is compared with its value just before the key.
    const int beeps = mac::AppWindows::beepCount();
    scene->press(mac::KeyCode::tab);
    EXPECT_EQ(mac::AppWindows::beepCount(), beeps + 1);
    EXPECT_EQ(bar().typedText(), (userHome / "Documents" / "Wzz").string());
}

TEST_F(AddressBarScene, EscapeHidesTheListThenTheBar) {
    scene->press(mac::KeyCode::l, C);
    // Matches both Documents and Downloads, so a list is open and the first Escape has something
    // to hide other than the bar.
    typeInBar("~/Do");
    ASSERT_TRUE(bar().listShowing());
    scene->press(mac::KeyCode::escape);
    EXPECT_FALSE(bar().listShowing());
    EXPECT_TRUE(bar().isShowing());
    scene->press(mac::KeyCode::escape);
    EXPECT_FALSE(bar().isShowing());
    EXPECT_EQ(shownFolder(), userHome / "Documents");
}

TEST_F(AddressBarScene, UpAndDownWrapAroundTheRows) {
    // A second match beside Work, so that wrapping shows: Up from no row goes to the last, 1; Down
    // from 1 goes to 0; Up from 0 goes back to 1.
    fs::create_directories(userHome / "Documents" / "Work 2");
    scene->press(mac::KeyCode::l, C);
    typeInBar("~/Documents/W");
    ASSERT_EQ(bar().suggestions(), (std::vector<std::string>{"Work", "Work 2"}));
    scene->press(mac::KeyCode::up);
    EXPECT_EQ(bar().highlighted(), 1);
    scene->press(mac::KeyCode::down);
    EXPECT_EQ(bar().highlighted(), 0);
    scene->press(mac::KeyCode::up);
    EXPECT_EQ(bar().highlighted(), 1);
}

TEST_F(AddressBarScene, AClickOnFindersWindowClosesTheBar) {
    scene->press(mac::KeyCode::l, C);
    ASSERT_TRUE(bar().isShowing());
    const mac::Rect f = finderFrame();
    // 40 points in from the bottom right corner, well clear of the bar, which ends 92 points below
    // the window's top.
    scene->click({f.maxX() - 40, f.maxY() - 40});
    EXPECT_FALSE(bar().isShowing());
    // Keys reach Finder again.
    scene->press(mac::KeyCode::l, C);
    EXPECT_TRUE(bar().isShowing());
}

// A press that another fix takes, so that it reaches no application, closes the bar as any click
// elsewhere does: the window the bar lies across moves or fills from under it.
TEST_F(AddressBarScene, ThePressThatMovesFindersWindowClosesTheBar) {
    // Both fixes have to be on, since they are what takes the presses in the rows below.
    setOn(Fix::grabMove, true);
    setOn(Fix::greenFills, true);
    struct Row {
        const char* what;
        std::function<void()> move;
    } rows[] = {
        {"Control-Option-drag",
         [&] {
             const mac::Rect f = finderFrame();
             scene->drag({f.midX(), f.midY()}, {f.midX() + 120, f.midY() + 60}, 6,
                         Flag::control | Flag::option);
         }},
        {"the green button",
         [&] {
             scene->click({finderFrame().minX() + 54, finderFrame().minY() + 14});
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Puts the window back before each round, so the green button doesn't start from where the
        // drag left it. The drag then runs from the middle, (550, 375), to (670, 435).
        scene->windows().setFrame(window, {200, 150, 700, 450});
        scene->press(mac::KeyCode::l, C);
        ASSERT_TRUE(bar().isShowing());
        const mac::Rect before = finderFrame();
        row.move();
        scene->settle();
        // Checked first, because a bar that closed while the window stayed put would say nothing
        // about the press that moves it.
        ASSERT_NE(finderFrame(), before) << "the window moved";
        EXPECT_FALSE(bar().isShowing());
        EXPECT_FALSE(bar().panel()->isVisible());
    }
}

TEST_F(AddressBarScene, PathsThatGoNowhereBeepAndSayWhy) {
    struct Row {
        const char* typed;
        const char* hint;
    };
    // "Documents" exists in the home folder, but a bare name without a leading slash or tilde
    // isn't looked up there. Empty text gets the same answer as a missing folder.
    const Row rows[] = {
        {"C:\\Windows", "That's a Windows path"},
        {"Documents", "Can't find that"},
        {"", "Can't find that"},
        {"~/Nowhere", "Can't find that"},
    };
    scene->press(mac::KeyCode::l, C);
    for (const Row& row : rows) {
        // A refused path leaves the bar open with its text, so one bar serves all the rows and
        // each begins by emptying the field. For the empty row this clearing is the whole edit.
        scene->press(mac::KeyCode::a, mac::EventFlag::command);
        scene->press(mac::KeyCode::backspace);
        typeInBar(row.typed);
        // Read after the editing, so only a beep from Return is counted.
        const int beeps = mac::AppWindows::beepCount();
        scene->press(mac::KeyCode::returnKey);
        EXPECT_EQ(mac::AppWindows::beepCount(), beeps + 1) << row.typed;
        EXPECT_EQ(bar().hint(), row.hint) << row.typed;
        EXPECT_TRUE(bar().isShowing()) << row.typed;
        EXPECT_EQ(bar().typedText(), row.typed);
    }
    // The next edit turns the hint back.
    typeInBar("x");
    EXPECT_EQ(bar().hint(), FinderAddressBar::hintText);
}

TEST_F(AddressBarScene, ANetworkPathOpensItsSmbAddress) {
    scene->press(mac::KeyCode::l, C);
    typeInBar("\\\\server\\share");
    scene->press(mac::KeyCode::returnKey);
    EXPECT_FALSE(bar().isShowing());
    const auto& opened = scene->desktop().workspace().openedURLs;
    // back() on an empty vector is undefined, so the test has to stop here if nothing was opened.
    ASSERT_FALSE(opened.empty());
    EXPECT_EQ(opened.back(), "smb://server/share");
}

TEST_F(AddressBarScene, ControlKeysEditLikeTheirCommandForms) {
    scene->press(mac::KeyCode::l, C);
    const std::string documents = (userHome / "Documents").string();
    // The path is selected as the bar opens, so copy and cut work without selecting first. Each
    // later step builds on the one before: cut empties the field, undo refills it, redo empties it
    // again, and paste brings back the path that the cut left on the pasteboard.
    scene->press(mac::KeyCode::c, C);
    EXPECT_EQ(mac::Pasteboard::general().string(), documents);
    scene->press(mac::KeyCode::x, C);
    EXPECT_EQ(bar().typedText(), "");
    scene->press(mac::KeyCode::z, C);
    EXPECT_EQ(bar().typedText(), documents);
    scene->press(mac::KeyCode::z, C | Flag::shift);
    EXPECT_EQ(bar().typedText(), "");
    scene->press(mac::KeyCode::v, C);
    EXPECT_EQ(bar().typedText(), documents);
    // Home and End move the caret to the ends of the text.
    scene->press(mac::KeyCode::home);
    typeInBar("~");
    EXPECT_EQ(bar().typedText(), "~" + documents);
    scene->press(mac::KeyCode::end);
    typeInBar("/");
    EXPECT_EQ(bar().typedText(), "~" + documents + "/");
    // Selects everything, so the slash typed next replaces the whole text instead of being added
    // to it.
    scene->press(mac::KeyCode::a, C);
    typeInBar("/");
    EXPECT_EQ(bar().typedText(), "/");
    EXPECT_EQ(shownFolder(), userHome / "Documents");
}

TEST_F(AddressBarScene, ANarrowWindowGetsA320PointBar) {
    // Finder's own windows do not get that narrow; the window server lets this one.
    scene->windows().window(window)->spec.minSize = {100, 100};
    scene->windows().setFrame(window, {300, 200, 200, 300});
    ASSERT_EQ(finderFrame().width(), 200);
    scene->settle();
    scene->press(mac::KeyCode::l, C);
    ASSERT_TRUE(bar().isShowing());
    const mac::Rect b = bar().panel()->frame();
    // 200 - 16 is 184, below the minimum, so the bar is wider than its window: it runs from 308 to
    // 628 while the window ends at 500.
    EXPECT_EQ(b.width(), 320);
    EXPECT_EQ(b.minX(), finderFrame().minX() + 8);
}

TEST_F(AddressBarScene, AWindowOnAScreenAboveThePrimaryGetsTheBarAtItsOwnTop) {
    scene->addScreen(1920, 1080, mac::sim::Scene::Side::above);
    // On a screen above the primary one y is negative. With the top at -700 the bar's upper edge
    // is expected at 900 + 700 - 52 = 1548.
    scene->windows().setFrame(window, {200, -700, 700, 400});
    scene->settle();
    const mac::Rect f = finderFrame();
    ASSERT_LT(f.minY(), 0);
    scene->press(mac::KeyCode::l, C);
    ASSERT_TRUE(bar().isShowing());
    const mac::Rect b = bar().panel()->frame();
    // Screen coordinates grow upwards from the primary screen's bottom: the window's top is at
    // 900 - f.minY(), and the bar's top 52 points below it.
    EXPECT_EQ(b.maxY(), 900 - f.minY() - 52);
    EXPECT_EQ(b.minX(), f.minX() + 8);
}

TEST_F(AddressBarScene, AReopenedBarNeverGoesToARowFromTheLastTime) {
    scene->press(mac::KeyCode::l, C);
    typeInBar("~/Do");
    scene->press(mac::KeyCode::down);
    ASSERT_TRUE(bar().highlighted().has_value());
    // Two presses: the first hides the list, the second closes the bar while a row had been
    // highlighted.
    scene->press(mac::KeyCode::escape);
    scene->press(mac::KeyCode::escape);
    ASSERT_FALSE(bar().isShowing());

    // Keeps `window` on the folder that is now in front. From here a row left over from "~/Do"
    // would show itself by taking Finder to Documents or Downloads.
    window = finder->openFolder(userHome / "Documents" / "Work");
    scene->settle();
    scene->press(mac::KeyCode::l, C);
    EXPECT_FALSE(bar().highlighted().has_value());
    // Nothing was typed, so Return goes to the path that the bar opened with, and Finder stays in
    // Work.
    scene->press(mac::KeyCode::returnKey);
    letFinderGo();
    EXPECT_EQ(shownFolder(), userHome / "Documents" / "Work");

    // Tab right after reopening has nothing to complete either.
    scene->press(mac::KeyCode::l, C);
    const int beeps = mac::AppWindows::beepCount();
    scene->press(mac::KeyCode::tab);
    EXPECT_EQ(mac::AppWindows::beepCount(), beeps + 1);
    EXPECT_EQ(bar().typedText(), (userHome / "Documents" / "Work").string());
}

TEST_F(AddressBarScene, PicturesOfTheBarWithItsListOpen) {
    // All three are made as folders, Details.txt included, so that "De" has several rows to draw.
    for (const char* name : {"Desk", "Design", "Details.txt"})
        fs::create_directories(userHome / "Documents" / name);
    for (auto [appearance, file] : {std::pair{mac::Appearance::aqua, "address-bar-light.png"},
                                    std::pair{mac::Appearance::darkAqua, "address-bar-dark.png"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        scene->press(mac::KeyCode::l, C);
        typeInBar("~/Documents/De");
        scene->press(mac::KeyCode::down);
        scene->press(mac::KeyCode::down);
        ASSERT_TRUE(bar().listShowing());
        EXPECT_TRUE(scene->writePng((outputFolder() / file).string(), 1));
        // The first closes the list and the second the bar, so the next appearance gets a newly
        // opened one.
        scene->press(mac::KeyCode::escape);
        scene->press(mac::KeyCode::escape);
    }
    // The appearance is set for the whole process, not for this scene, so it goes back to light
    // for the tests that run after.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

// ---- Over open and save panels ----------------------------------------------------------

class PanelBarScene : public AddressBarScene {
  protected:
    void SetUp() override {
        AddressBarScene::SetUp();
        textEdit = &scene->launch<mac::sim::TextEdit>();
        target = userHome / "Documents" / "Work";
    }
    mac::sim::TextEdit* textEdit = nullptr;
    fs::path target;
};

TEST_F(PanelBarScene, OptionDOverTheSaveSheetTakesItToATypedFolder) {
    const uint32_t doc = textEdit->newDocument();
    textEdit->showSavePanel(doc);
    scene->desktop().activate(textEdit->pid());
    scene->settle();
    scene->press(mac::KeyCode::d, Flag::option);
    ASSERT_TRUE(bar().isShowing());
    EXPECT_TRUE(bar().inDialog());
    // Over a Finder window the bar starts with the folder's path; over a panel it starts empty.
    EXPECT_EQ(bar().typedText(), "");
    // 8 points below the sheet's top and 8 inside its left edge.
    const mac::Rect sheet = *bar().fileDialog(textEdit->pid());
    EXPECT_EQ(bar().panel()->frame().maxY(), 900 - sheet.minY() - 8);
    EXPECT_EQ(bar().panel()->frame().minX(), sheet.minX() + 8);
    EXPECT_TRUE(scene->writePng((outputFolder() / "address-bar-save-sheet.png").string(), 1));

    typeInBar("~/Documents/Work");
    scene->press(mac::KeyCode::returnKey);
    EXPECT_FALSE(bar().isShowing());
    // The panel is taken there through its own Go to Folder sheet, which needs time to open, take
    // the path and close again.
    scene->wait(1.5);
    // The panel has to be open still: the bar only changes its folder and doesn't confirm the
    // save.
    ASSERT_TRUE(textEdit->panel().has_value());
    EXPECT_EQ(textEdit->panel()->directory, target.string());
    EXPECT_FALSE(textEdit->panel()->goToShowing);
}

TEST_F(PanelBarScene, F4OverTheOpenPanelTakesItToATypedFolder) {
    textEdit->showOpenPanel();
    scene->settle();
    scene->press(mac::KeyCode::f4);
    ASSERT_TRUE(bar().isShowing());
    typeInBar("~/Documents/Work");
    scene->press(mac::KeyCode::returnKey);
    scene->wait(1.5);
    ASSERT_TRUE(textEdit->panel().has_value());
    EXPECT_EQ(textEdit->panel()->directory, target.string());

    // A network path over a panel is refused: Finder has to connect to it first.
    scene->press(mac::KeyCode::f4);
    typeInBar("\\\\server\\share");
    scene->press(mac::KeyCode::returnKey);
    // The refusal keeps the bar open, so the user can read the hint and type another path.
    EXPECT_TRUE(bar().isShowing());
    EXPECT_EQ(bar().hint(), "Connect to it in Finder first");
}

TEST_F(PanelBarScene, WithoutAPanelTheKeysGoOnToTheApplication) {
    // A document window with no open or save panel over it gives the bar nothing to work on, even
    // though TextEdit is an application it serves.
    textEdit->newDocument();
    scene->settle();
    scene->press(mac::KeyCode::d, Flag::option);
    EXPECT_FALSE(bar().isShowing());
}

// An application whose open panel never opens its Go to Folder sheet: it only records keys.
class DeafPanelScene : public AddressBarScene {
  protected:
    void SetUp() override {
        AddressBarScene::SetUp();
        deaf = &scene->launch("com.example.deaf", "Deaf");
        mac::sim::WindowSpec spec;
        spec.title = "Open";
        // Only 240 points wide, so this window also tries the bar's minimum width: 240 - 16 is
        // 224, and the bar still gets 320.
        spec.frame = {300, 150, 240, 300};
        spec.identifier = "open-panel";
        scene->openWindow(*deaf, spec);
        scene->desktop().activate(deaf->pid());
        scene->settle();
    }
    // The keys the application received with these flags and this key code or text.
    static int count(const std::vector<mac::Event>& keys, uint16_t code, uint64_t flags,
                     const char* text = nullptr) {
        int n = 0;
        for (const auto& k : keys)
            if (k.type() == mac::EventType::keyDown &&
                (text ? k.text() == text : k.keyCode() == code && (k.flags() & modifierMask) == flags))
                ++n;
        return n;
    }
    mac::sim::GenericApp* deaf = nullptr;
};

TEST_F(DeafPanelScene, ASheetThatNeverOpensEndsQuietlyAfterSixtyChecks) {
    scene->press(mac::KeyCode::l, C);
    ASSERT_TRUE(bar().isShowing());
    // A 240-point panel gets a 320-point bar.
    EXPECT_EQ(bar().panel()->frame().width(), 320);
    EXPECT_EQ(bar().panel()->frame().minX(), 308);
    deaf->keys.clear();
    typeInBar(userHome.string());
    // Cleared once more after the typing, so that what is counted below comes from the hand-over
    // alone.
    deaf->keys.clear();
    scene->press(mac::KeyCode::returnKey);
    scene->wait(5);
    EXPECT_EQ(count(deaf->keys, mac::KeyCode::g, Flag::command | Flag::shift), 1);
    EXPECT_EQ(count(deaf->keys, 0, 0, "/"), 1);
    // Return is held back until the sheet is there. Sent without one, it would land in the panel
    // itself.
    EXPECT_EQ(count(deaf->keys, mac::KeyCode::returnKey, 0), 0);
    // Three more seconds without a new key show that the chain has ended and isn't merely waiting
    // between checks.
    const size_t after = deaf->keys.size();
    scene->wait(3);
    EXPECT_EQ(deaf->keys.size(), after);
}

TEST_F(DeafPanelScene, SwitchingToAnotherApplicationDuringTheChainTypesNothingThere) {
    auto& other = scene->launch("com.example.other", "Other");
    scene->openWindow(other, "Notes", {700, 300, 400, 300});
    // The second application was launched last, so the one with the panel is made active again
    // before the bar is opened over it.
    scene->desktop().activate(deaf->pid());
    scene->settle();
    scene->press(mac::KeyCode::l, C);
    typeInBar(userHome.string());
    scene->press(mac::KeyCode::returnKey);
    // Short enough that the chain is still waiting for the sheet when the user switches away.
    scene->wait(0.2);
    scene->desktop().activate(other.pid());
    // Cleared after the switch, so any key found later was sent by the chain to the wrong
    // application.
    other.keys.clear();
    scene->wait(5);
    EXPECT_TRUE(other.keys.empty());
}

TEST_F(DeafPanelScene, ANewHandOverEndsTheOneBefore) {
    // The second round starts right after the first Return, while that chain is still waiting. If
    // both ran on, "/" would be counted twice.
    for (int i = 0; i < 2; ++i) {
        scene->press(mac::KeyCode::l, C);
        typeInBar(userHome.string());
        scene->press(mac::KeyCode::returnKey);
    }
    scene->wait(5);
    EXPECT_EQ(count(deaf->keys, 0, 0, "/"), 1);
}

}  // namespace
}  // namespace cv
