// Copy path as the user meets it: Control+Shift+C in Finder copies the selected items' paths,
// or the folder's path when nothing is selected, and a small note confirms it.
#include <filesystem>
#include <fstream>

#include "main/core/keys/EventFlags.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "platform/FileLocations.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/Screens.h"
#include "platform/sim/apps/Finder.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/app/AppScene.h"
#include "tests/support/InkContrast.h"
#include "tests/support/PictureReference.h"

namespace cv {
namespace {

namespace fs = std::filesystem;

// Starts each test with Corvalen launched, Finder running and three small files in Documents/Work.
// The tests press the shortcut, or call started() and play Finder's part themselves, then let
// simulated time run before they read the note and the pasteboard.
class CopyPathScene : public test::AppScene {
  protected:
    void SetUp() override {
        // The base set-up comes first, since it creates the scene and the home that the rest of
        // this method uses.
        AppScene::SetUp();
        launch();
        // The shortcut is sent as a key event, so a missing tap ends the test here instead of as a
        // puzzling failure about the note.
        ASSERT_NE(eventTap(), nullptr);
        finder = &scene->launch<mac::sim::Finder>();
        folder = mac::FileLocations::home() / "Documents" / "Work";
        fs::create_directories(folder);
        for (const char* name : {"a.txt", "b.txt", "c.txt"})
            std::ofstream(folder / name) << "x";
    }

    void pressCopyPath() { scene->press(mac::KeyCode::c, Flag::control | Flag::shift); }
    // The delegate owns this object, so the reference is good until TearDown() drops the delegate.
    const CopyPath& copyPath() { return delegate->copyPath; }
    mac::Window* note() { return copyPath().note().panel(); }
    // The panel may be null, which counts as not showing; tests assert this before they use
    // note().
    bool noteShowing() { return note() && note()->isVisible(); }

    mac::sim::Finder* finder = nullptr;
    fs::path folder;
};

TEST_F(CopyPathScene, OneAndThreeSelectedItemsAreCopiedAsFinderWroteThem) {
    finder->reveal({folder / "b.txt"});
    scene->settle();
    pressCopyPath();
    // Copying doesn't finish within the key press, so simulated time has to pass before the result
    // is read.
    scene->wait(0.5);
    EXPECT_EQ(copyPath().lastNote(), "Copied the path");
    // What the application remembers and what the pasteboard holds are checked separately, as
    // either could be right without the other.
    EXPECT_EQ(copyPath().lastCopied(), (folder / "b.txt").string());
    EXPECT_EQ(mac::Pasteboard::general().string(), (folder / "b.txt").string());
    ASSERT_TRUE(noteShowing());
    EXPECT_EQ(copyPath().note().text(), "Copied the path");
    EXPECT_EQ(note()->level(), mac::WindowLevel::statusBar);
    EXPECT_TRUE(note()->ignoresMouseEvents());
    // The note must not take the focus: it isn't the key window, and Finder stays the frontmost
    // application.
    EXPECT_FALSE(note()->isKeyWindow());
    EXPECT_EQ(scene->desktop().frontmostPid(), finder->pid());

    finder->reveal({folder / "a.txt", folder / "b.txt", folder / "c.txt"});
    scene->settle();
    pressCopyPath();
    scene->wait(0.5);
    EXPECT_EQ(copyPath().lastNote(), "Copied 3 paths");
    // Several paths are joined by line feeds in the order they were revealed, with none after the
    // last.
    EXPECT_EQ(copyPath().lastCopied(), (folder / "a.txt").string() + "\n" + (folder / "b.txt").string() +
                                           "\n" + (folder / "c.txt").string());
}

TEST_F(CopyPathScene, WithNothingSelectedTheFoldersPathIsCopied) {
    finder->openFolder(folder);
    scene->settle();
    // A known text beforehand, so that the folder's path can't be left over from anything earlier.
    mac::Pasteboard::general().setString("before");
    pressCopyPath();
    scene->wait(0.5);
    EXPECT_EQ(copyPath().lastNote(), "Copied the folder's path");
    EXPECT_EQ(copyPath().lastCopied(), folder.string());
    EXPECT_EQ(mac::Pasteboard::general().string(), folder.string());
    EXPECT_TRUE(noteShowing());
}

TEST_F(CopyPathScene, AnEmptyStringFromFinderCountsAsNothingCopied) {
    finder->openFolder(folder);
    scene->settle();
    // No key is pressed here: started() is called directly and the next line puts the empty string
    // on the pasteboard in Finder's place. The outcome must match that of an empty selection, the
    // folder's path.
    delegate->copyPath.started();
    mac::Pasteboard::general().setString("");
    scene->wait(0.5);
    EXPECT_EQ(copyPath().lastNote(), "Copied the folder's path");
    EXPECT_EQ(mac::Pasteboard::general().string(), folder.string());
}

TEST_F(CopyPathScene, WithoutAFinderWindowNothingIsCopiedOrShown) {
    auto& other = scene->launch("com.example.editor", "Editor");
    // The window belongs to another application and no Finder folder was opened, so there is
    // neither a selection nor a folder to fall back on.
    scene->openWindow(other, "Untitled", {100, 100, 400, 300});
    mac::Pasteboard::general().setString("kept");
    delegate->copyPath.started();
    scene->wait(0.5);
    EXPECT_EQ(mac::Pasteboard::general().string(), "kept");
    EXPECT_EQ(copyPath().lastNote(), "");
    EXPECT_FALSE(noteShowing());
}

TEST_F(CopyPathScene, ALongPathWidensTheNoteCentredOnTheScreen) {
    // Two nested names of 60 letters make the path more than 120 characters long, while each name
    // stays within the usual limit for a file name.
    const fs::path deep = folder / std::string(60, 'n') / std::string(60, 'm');
    fs::create_directories(deep);
    finder->openFolder(deep);
    scene->settle();
    pressCopyPath();
    scene->wait(0.5);
    EXPECT_EQ(copyPath().lastCopied(), deep.string());
    ASSERT_TRUE(noteShowing());
    const mac::Rect f = note()->frame();
    // Only the width follows the text; the height is fixed.
    EXPECT_EQ(f.height(), CopiedNote::height);
    const mac::Rect visible = mac::Screens::main()->visibleFrame;
    EXPECT_DOUBLE_EQ(f.midX(), visible.midX());
    // The offset is a share of the visible frame, not of the whole screen: a visible height of 800
    // would put the note 176 from the frame's minY.
    EXPECT_DOUBLE_EQ(f.minY(), visible.minY() + 0.22 * visible.height());

    // A short note keeps the smallest width.
    finder->reveal({folder / "a.txt"});
    scene->settle();
    pressCopyPath();
    scene->wait(0.5);
    EXPECT_EQ(note()->frame().width(), CopiedNote::minimumWidth);

    const auto out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "finder";
    fs::create_directories(out);
    for (auto [appearance, file] : {std::pair{mac::Appearance::aqua, "copied-note-light.png"},
                                    std::pair{mac::Appearance::darkAqua, "copied-note-dark.png"}}) {
        // Set before the press, so that the note is shown in the appearance the picture is named
        // after. These pictures are only written to the build folder, not compared with anything.
        mac::AppearanceCenter::setSystem(appearance);
        pressCopyPath();
        scene->wait(0.5);
        EXPECT_TRUE(scene->writePng((out / file).string(), 1));
    }
    // The system appearance is set through static calls, not on the scene object, so it is put
    // back to light here.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

// The note as ⌃⇧C in Finder shows it, in light and dark: readable over a white and a black
// desktop, kept by the rules of look, and as its reviewed reference shows it.
TEST_F(CopyPathScene, TheNoteCanBeReadInBothAppearancesOverAWhiteAndABlackDesktop) {
    finder->reveal({folder / "a.txt"});
    scene->settle();
    for (auto [appearance, suffix] :
         {std::pair{mac::Appearance::aqua, "-light"}, std::pair{mac::Appearance::darkAqua, "-dark"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        pressCopyPath();
        scene->wait(0.5);
        ASSERT_TRUE(noteShowing());
        mac::View* label = nullptr;
        mac::View* icon = nullptr;
        // The label and the icon are found by their types among the direct subviews, so nesting
        // them deeper in the note would make the assertion below fail.
        for (const auto& view : note()->contentView()->subviews()) {
            if (dynamic_cast<mac::TextField*>(view.get()))
                label = view.get();
            if (dynamic_cast<mac::ImageView*>(view.get()))
                icon = view.get();
        }
        ASSERT_TRUE(label && icon);
        // Drawn once at scale 2 and then judged over both desktops, so the same pixels have to
        // work over white and over black.
        const mac::Bitmap picture = mac::renderWindow(*note(), 2);
        for (const mac::RGBA& desktop : {mac::RGBA{1, 1, 1, 1}, mac::RGBA{0, 0, 0, 1}}) {
            const std::string where = std::string(suffix) + (desktop.r > 0 ? " over white" : " over black");
            // The text has to reach a contrast of 4.5, the icon only 3.
            EXPECT_GE(test::inkContrast(picture, test::pixelRect(*label, *note()), desktop), 4.5) << where;
            EXPECT_GE(test::inkContrast(picture, test::pixelRect(*icon, *note()), desktop), 3) << where;
        }
        // The whole note by the rules of look: nothing cut, readable over either desktop.
        ExplorerLog look;
        // Broken rules are written to the log as lines, so an empty log is the pass.
        LookRules(look).check(*note(), "Copy-path note");
        EXPECT_TRUE(look.lines().empty()) << suffix << ": " << ::testing::PrintToString(look.lines());
        EXPECT_EQ(copyPath().note().text(), "Copied the path");
        EXPECT_TRUE(test::matchesReference(picture, std::string("copy-path-note") + suffix));
    }
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

TEST_F(CopyPathScene, ASecondPressRestartsTheNotesTime) {
    finder->reveal({folder / "a.txt"});
    scene->settle();
    pressCopyPath();
    scene->wait(0.5);
    ASSERT_TRUE(noteShowing());
    finder->reveal({folder / "a.txt", folder / "b.txt"});
    scene->settle();
    pressCopyPath();
    // The times below count from the second press: 0.4 seconds here and 0.8 after it make 1.2.
    scene->wait(0.4);
    EXPECT_EQ(copyPath().note().text(), "Copied 2 paths");
    // 1.2 seconds from the first note have passed; the second keeps it up, fully opaque.
    scene->wait(0.8);
    ASSERT_TRUE(noteShowing());
    EXPECT_EQ(note()->alphaValue(), 1);
    // Then it fades and goes.
    scene->wait(0.9);
    // The last wait brings it to about 2.1 seconds after the second press (0.4 + 0.8 + 0.9), by
    // when the panel must be hidden.
    EXPECT_FALSE(noteShowing());
}

}  // namespace
}  // namespace cv
