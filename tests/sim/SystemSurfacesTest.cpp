// The system's own surfaces that Corvalen opens with its Windows keys show what they are and do
// their job, or say what they can't do: Spotlight finds and opens, Mission Control lays the
// windows out and brings the clicked one forward, the character picker types, the lock screen
// locks, an area goes to the clipboard. Each closes with Escape or a click elsewhere. Their
// pictures, light and dark, are reviewed references.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/WindowList.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SystemUI.h"
#include "platform/sim/apps/CharacterPalette.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/LockScreen.h"
#include "platform/sim/apps/Spotlight.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Bitmap.h"
#include "tests/support/Modifiers.h"
#include "tests/support/PictureReference.h"

using namespace mac;
using mac::sim::Scene;

namespace {

using cv::test::modifiers::command;
using cv::test::modifiers::control;
using cv::test::modifiers::shift;

// Each test starts from a 1024 by 640 desktop with the Dock running and one TextEdit document open
// that says "milk". That known text lets a test tell whether keys reached the document or went to
// a system surface instead.
class SystemSurfacesTest : public ::testing::Test {
  protected:
    // The order matters: the temporary stream closes at the end of its statement, so the file is
    // complete on disk before TextEdit is asked to open it.
    SystemSurfacesTest() {
        scene.addScreen(1024, 640, 1);
        sim::Dock::start(scene.desktop());
        std::ofstream(home.home().documents() / "Shopping List.txt") << "milk";
        textEdit = &scene.launch<sim::TextEdit>();
        textEdit->openDocument((home.home().documents() / "Shopping List.txt").string());
        scene.settle();
    }
    // The system appearance is set through a static call and not held by the scene, so it would
    // carry over into the next test. Resetting it here also covers a test that an ASSERT left
    // halfway through the dark pass.
    ~SystemSurfacesTest() override { AppearanceCenter::setSystem(Appearance::aqua); }

    sim::SystemUI& ui() { return scene.desktop().systemUI(); }
    // Gives null when the owner's process is of another type than T, so callers assert on the
    // result before they use it.
    template <class T>
    T* process(const char* owner) {
        return dynamic_cast<T*>(ui().process(owner));
    }
    // Windows on screen of an owner.
    int shown(const std::string& owner) {
        int n = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const WindowInfo& w : copyWindowList(WindowListOption::onScreenOnly))
            n += w.ownerName == owner;
        return n;
    }
    // Reads whichever document is in TextEdit's key window, so a test that closes the document
    // must open one again before calling this.
    std::string documentText() { return textEdit->view(textEdit->keyWindow())->utf8(); }
    // A window's picture as the screen shows it.
    Bitmap picture(uint32_t window) {
        // The window must exist, as the result is used unchecked. Fractions of a point in its size
        // are cut off by the casts.
        const sim::SimWindow* w = scene.windows().window(window);
        return Bitmap::fromImage(
            sim::DesktopRenderer::renderWindow(*w, int(w->frame.width()), int(w->frame.height())));
    }

    // Declared before the scene, so the temporary home is there before the scene starts and is
    // removed only after the scene has gone.
    sim::TemporaryHome home;
    Scene scene;
    // Set from the reference the scene's launch returns; the fixture never deletes it.
    sim::TextEdit* textEdit = nullptr;
};

TEST_F(SystemSurfacesTest, SpotlightFindsApplicationsAndFilesAndOpensTheChosenOne) {
    scene.press(KeyCode::space, command);
    auto* spotlight = process<sim::Spotlight>(sim::SystemUI::spotlightOwner);
    ASSERT_NE(spotlight, nullptr);
    scene.type("text");
    ASSERT_FALSE(spotlight->results().empty());
    EXPECT_EQ(spotlight->results().front().name, "TextEdit");
    // The window grows with its results: with at least one found, it must be taller than the bare
    // search field.
    const double tall = scene.windows().window(spotlight->window())->frame.height();
    EXPECT_GT(tall, sim::Spotlight::fieldHeight) << "the list shows under the field";

    // Escape clears the search; a new one finds the file; Down and Return open it.
    scene.press(KeyCode::escape);
    EXPECT_TRUE(spotlight->results().empty());
    scene.type("shopping");
    ASSERT_EQ(spotlight->results().size(), 1u);
    EXPECT_EQ(spotlight->results().front().name, "Shopping List.txt");
    // Closing the document first gives the path check below its meaning: the file can be in the
    // key window again only if Return opened it.
    textEdit->closeDocument(textEdit->keyWindow());
    scene.press(KeyCode::returnKey);
    EXPECT_FALSE(spotlight->isShowing());
    EXPECT_EQ(textEdit->path(textEdit->keyWindow()),
              (home.home().documents() / "Shopping List.txt").string());

    // A click anywhere else closes it.
    scene.press(KeyCode::space, command);
    ASSERT_TRUE(spotlight->isShowing());
    // Near the lower left corner of the 640 point high screen, away from the search window.
    scene.click({20, 600});
    EXPECT_FALSE(spotlight->isShowing());
}

TEST_F(SystemSurfacesTest, MissionControlLaysTheWindowsOutAndBringsTheClickedOneForward) {
    // A second application goes to the front first, so that TextEdit being frontmost at the end
    // can only come from the click on its tile.
    auto& notes = scene.launch("com.example.notes", "Notes");
    const uint32_t note = scene.openWindow(notes, "Groceries", {300, 200, 400, 300});
    ASSERT_EQ(scene.desktop().frontmostPid(), notes.pid());
    scene.press(KeyCode::up, control);
    ASSERT_TRUE(ui().missionControlShowing());
    const auto tiles = ui().missionControlTiles(scene.desktop().screens().front());
    ASSERT_EQ(tiles.size(), 2u);
    // Goes through all ordered pairs. Comparing addresses skips a tile paired with itself, which
    // would always overlap: of the four pairs for two tiles, two are really tested.
    for (const auto& a : tiles)
        for (const auto& b : tiles)
            EXPECT_TRUE(&a == &b || !a.frame.intersects(b.frame)) << "side by side";
    // With just two tiles, the one that isn't the Groceries window is the TextEdit document.
    const auto textEditTile =
        std::find_if(tiles.begin(), tiles.end(), [&](const auto& t) { return t.window != note; });
    scene.click({textEditTile->frame.midX(), textEditTile->frame.midY()});
    EXPECT_FALSE(ui().missionControlShowing());
    EXPECT_EQ(scene.desktop().frontmostPid(), textEdit->pid());

    // A click on no window, and Escape, leave it.
    scene.press(KeyCode::up, control);
    scene.click({5, 630});
    EXPECT_FALSE(ui().missionControlShowing());
    scene.press(KeyCode::up, control);
    scene.press(KeyCode::escape);
    EXPECT_FALSE(ui().missionControlShowing());
}

TEST_F(SystemSurfacesTest, TheCharacterPickerTypesIntoTheFrontApplication) {
    // Command+Down puts the insertion point at the end of the document, so what the picker types
    // comes after "milk" and the expected text is a plain concatenation.
    scene.press(KeyCode::down, command);
    scene.press(KeyCode::space, control | command);
    auto* palette = process<sim::CharacterPalette>(sim::SystemUI::emojiOwner);
    ASSERT_NE(palette, nullptr);
    const sim::SimWindow* w = scene.windows().window(palette->window());
    // The first character of the grid.
    const std::string first = palette->shown().front().text;
    // The middle of the top left cell: the grid begins 16 points from the window's left edge and
    // gridTop below its top, and half a cell more each way reaches the centre.
    scene.click({w->frame.minX() + 16 + sim::CharacterPalette::cell / 2,
                 w->frame.minY() + sim::CharacterPalette::gridTop + sim::CharacterPalette::cell / 2});
    EXPECT_EQ(documentText(), "milk" + first);
    // Typing searches by name; Return types the first found.
    scene.type("coffee");
    ASSERT_EQ(palette->shown().size(), 1u);
    scene.press(KeyCode::returnKey);
    EXPECT_EQ(documentText(), "milk" + first + "\u2615");
    // After a search two presses are used to leave the picker; the picture test, which searches
    // for nothing here, presses Escape once.
    scene.press(KeyCode::escape);
    scene.press(KeyCode::escape);
    EXPECT_FALSE(palette->isShowing());
}

TEST_F(SystemSurfacesTest, TheLockScreenCoversEverythingAndReturnUnlocks) {
    scene.press(KeyCode::q, control | command);
    auto* lock = process<sim::LockScreen>(sim::SystemUI::lockScreenOwner);
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(lock->isLocked());
    // The ordered list starts with the topmost window, so being first means that no other window
    // lies over the lock screen.
    EXPECT_EQ(scene.windows().ordered().front()->ownerName, "Lock Screen");
    scene.type("secret");
    EXPECT_EQ(documentText(), "milk") << "the keys go to the lock screen";
    scene.press(KeyCode::returnKey);
    EXPECT_FALSE(lock->isLocked());
    EXPECT_EQ(shown("Lock Screen"), 0);
    // Unlocking gives the keys back to TextEdit. Only a change is checked, because this test never
    // set where the insertion point stands.
    scene.type("x");
    EXPECT_NE(documentText(), "milk");
}

TEST_F(SystemSurfacesTest, AnAreaDraggedOverGoesToTheClipboardOrEscapeGivesUp) {
    // The change count moves with every write to the pasteboard, so an equal count after Escape
    // shows that nothing was copied, not even the same content again.
    const int64_t before = Pasteboard::general().changeCount();
    scene.press(KeyCode::four, shift | control | command);
    EXPECT_EQ(shown(sim::SystemUI::areaCaptureOwner), 1);
    scene.press(KeyCode::escape);
    EXPECT_EQ(shown(sim::SystemUI::areaCaptureOwner), 0);
    EXPECT_EQ(Pasteboard::general().changeCount(), before);

    scene.press(KeyCode::four, shift | control | command);
    // The drag spans 300 - 100 = 200 points across and 250 - 100 = 150 down. The picture read back
    // below must have just that size in pixels.
    scene.drag({100, 100}, {300, 250});
    EXPECT_EQ(shown(sim::SystemUI::areaCaptureOwner), 0);
    const auto png = Pasteboard::general().data(PasteboardType::png);
    ASSERT_TRUE(png);
    const std::string path = (home.root() / "area.png").string();
    // The reader takes a path, so the clipboard's bytes go through a file. Binary mode keeps them
    // unchanged, and the temporary stream has closed the file before it is read.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()), png->size());
    const auto read = Bitmap::readPNG(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->width(), 200);
    EXPECT_EQ(read->height(), 150);
}

TEST_F(SystemSurfacesTest, PicturesOfSpotlightMissionControlAndTheCharacterPicker) {
    auto& notes = scene.launch("com.example.notes", "Notes");
    scene.openWindow(notes, "Groceries", {300, 200, 400, 300});
    // Both passes share one scene, so each surface has to be closed again before the next is
    // opened, or it would show up in later pictures and window lists.
    for (const Appearance appearance : {Appearance::aqua, Appearance::darkAqua}) {
        const std::string suffix = appearance == Appearance::darkAqua ? "-dark" : "-light";
        SCOPED_TRACE(suffix);
        // Set before any surface opens, so that each one is shown in this appearance from the
        // start.
        AppearanceCenter::setSystem(appearance);
        scene.press(KeyCode::space, command);
        scene.type("s");
        auto* spotlight = process<sim::Spotlight>(sim::SystemUI::spotlightOwner);
        ASSERT_NE(spotlight, nullptr);
        EXPECT_TRUE(cv::test::matchesReference(picture(spotlight->window()), "spotlight" + suffix));
        // The first Escape clears the "s" typed above, the second closes Spotlight.
        scene.press(KeyCode::escape);
        scene.press(KeyCode::escape);

        scene.press(KeyCode::space, control | command);
        auto* palette = process<sim::CharacterPalette>(sim::SystemUI::emojiOwner);
        ASSERT_NE(palette, nullptr);
        EXPECT_TRUE(cv::test::matchesReference(picture(palette->window()), "character-palette" + suffix));
        scene.press(KeyCode::escape);

        scene.press(KeyCode::up, control);
        ASSERT_TRUE(ui().missionControlShowing());
        uint32_t overlay = 0;
        // The owner alone would not tell the overlay from another window of the Dock, so the title
        // must match too. The title is optional, and a window without one never equals the name
        // given here.
        for (const WindowInfo& w : copyWindowList(WindowListOption::onScreenOnly))
            if (w.ownerName == "Dock" && w.name == std::optional<std::string>("Mission Control"))
                overlay = w.number;
        EXPECT_TRUE(cv::test::matchesReference(picture(overlay), "mission-control" + suffix));
        scene.press(KeyCode::escape);
    }
}

}  // namespace
