// The Finder keys on a simulated Mac: the user presses Windows keys in the simulated Finder and
// the files and windows are read back.
#include <filesystem>
#include <fstream>

#include "main/core/fixes/FixSwitches.h"
#include "main/core/keys/EventFlags.h"
#include "platform/KeyCodes.h"
#include "platform/sim/apps/Finder.h"
#include "tests/app/AppScene.h"
#include "tests/support/Modifiers.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using cv::test::modifiers::C;

// Drives Finder by key presses alone and judges the outcome from the key window's title, its
// selection and the files on disk. SetUp lays out Documents/Work with Folder A, which holds
// note.txt, and an empty Folder B. A test first sets the fixes it depends on, then reveals an item
// so that Finder has a window and a selection for the keys to act on.
class FinderKeysSceneTest : public test::AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        launch();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with
        // finder still null.
        ASSERT_NE(eventTap(), nullptr);
        finder = &scene->launch<mac::sim::Finder>();
        root = home->root() / "Documents" / "Work";
        fs::create_directories(root / "Folder A");
        fs::create_directories(root / "Folder B");
        // The temporary stream closes at the end of the statement, so the text is on disk before a
        // test reveals the file.
        std::ofstream(root / "Folder A" / "note.txt") << "note";
    }

    // Without a key window the title reads "?", so a comparison fails with a readable value
    // instead of following a null pointer.
    std::string frontTitle() {
        const auto* w = scene->windows().window(finder->keyWindow());
        return w ? w->spec.title : std::string("?");
    }
    std::vector<std::string> selection() {
        const auto* b = finder->browser(finder->keyWindow());
        return b ? b->selection() : std::vector<std::string>{};
    }

    mac::sim::Finder* finder = nullptr;
    fs::path root;
};

TEST_F(FinderKeysSceneTest, ReturnOpensAndBackspaceGoesBack) {
    setOn(Fix::finderKeys, true);
    finder->reveal({root / "Folder A"});
    ASSERT_EQ(frontTitle(), "Work");
    scene->press(mac::KeyCode::returnKey);
    EXPECT_EQ(frontTitle(), "Folder A");
    EXPECT_FALSE(finder->isRenaming());
    scene->press(mac::KeyCode::backspace);
    EXPECT_EQ(frontTitle(), "Work");
}

TEST_F(FinderKeysSceneTest, WithTheFixOffFinderKeepsItsOwnKeys) {
    setOn(Fix::finderKeys, false);
    finder->reveal({root / "Folder A"});
    scene->press(mac::KeyCode::returnKey);
    EXPECT_TRUE(finder->isRenaming());
    // Escape ends the rename first, so Backspace acts on the file list and not on the name field.
    scene->press(mac::KeyCode::escape);
    scene->press(mac::KeyCode::backspace);
    EXPECT_EQ(frontTitle(), "Work");
}

TEST_F(FinderKeysSceneTest, F2RenamesAndTheNameIsTypedUntouched) {
    setOn(Fix::finderKeys, true);
    finder->reveal({root / "Folder A" / "note.txt"});
    scene->press(mac::KeyCode::f2);
    ASSERT_TRUE(finder->isRenaming());
    // While the name is edited, Backspace and Return are the text field's.
    scene->press(mac::KeyCode::backspace);
    // The file ends up as memo.txt, so Backspace cleared just "note" and the extension stayed.
    scene->type("memo");
    scene->press(mac::KeyCode::returnKey);
    EXPECT_FALSE(finder->isRenaming());
    EXPECT_TRUE(fs::exists(root / "Folder A" / "memo.txt"));
    EXPECT_EQ(frontTitle(), "Folder A");
}

TEST_F(FinderKeysSceneTest, ControlXThenControlVMovesTheFile) {
    setOn(Fix::ctrlAsCommand, true);
    setOn(Fix::finderCutPaste, true);
    finder->reveal({root / "Folder A" / "note.txt"});
    scene->press(mac::KeyCode::x, C);
    finder->openFolder(root / "Folder B");
    scene->press(mac::KeyCode::v, C);
    EXPECT_FALSE(fs::exists(root / "Folder A" / "note.txt"));
    EXPECT_TRUE(fs::exists(root / "Folder B" / "note.txt"));
    EXPECT_EQ(selection(), std::vector<std::string>{"note.txt"});
}

TEST_F(FinderKeysSceneTest, ControlXControlCThenControlVCopies) {
    setOn(Fix::ctrlAsCommand, true);
    setOn(Fix::finderCutPaste, true);
    finder->reveal({root / "Folder A" / "note.txt"});
    scene->press(mac::KeyCode::x, C);
    // The later copy replaces the pending cut, so the paste must leave the file in Folder A.
    scene->press(mac::KeyCode::c, C);
    finder->openFolder(root / "Folder B");
    scene->press(mac::KeyCode::v, C);
    EXPECT_TRUE(fs::exists(root / "Folder A" / "note.txt"));
    EXPECT_TRUE(fs::exists(root / "Folder B" / "note.txt"));
}

}  // namespace
}  // namespace cv
