#include "tests/finder/NewItemScene.h"

#include "platform/sim/SimSound.h"

using namespace newitem_test;

namespace {

TEST_F(NewItemScene, NewTextDocumentFromFindersContextMenuIsMadeSelectedAndRenamed) {
    enableExtension();
    newItem->start();
    rightClickBackground(work);
    EXPECT_EQ(newSubmenuTitles(),
              (std::vector<std::string>{"Text Document", "Rich Text Document", "---", "More…"}));
    const auto out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "finder";
    fs::create_directories(out);
    ASSERT_TRUE(scene.writePng((out / "finder-new-submenu.png").string(), 2));
    ASSERT_TRUE(chooseNew("Text Document"));

    fs::path made = work / "New Text Document.txt";
    ASSERT_TRUE(waitFor([&] { return finder->isRenaming(); })) << "exists: " << fs::exists(made);
    EXPECT_TRUE(fs::exists(made));
    EXPECT_EQ(fs::file_size(made), 0u);
    EXPECT_EQ(uses, 1);
    EXPECT_EQ(finder->renameField()->text, "New Text Document.txt");

    scene.type("notes");
    scene.press(36);
    scene.settle();
    EXPECT_TRUE(fs::exists(work / "notes.txt"));

    rightClickBackground(work);
    ASSERT_TRUE(chooseNew("Text Document"));
    EXPECT_TRUE(waitFor([&] { return fs::exists(work / "New Text Document.txt"); }));
    rightClickBackground(work);
    ASSERT_TRUE(chooseNew("Text Document"));
    EXPECT_TRUE(waitFor([&] { return fs::exists(work / "New Text Document (2).txt"); }));
}

}  // namespace
