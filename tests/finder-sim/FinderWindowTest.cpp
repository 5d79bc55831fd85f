/*
 * Drives a simulated Finder with key presses, clicks and direct calls, and checks what is left on
 * disk, in window titles and in the browser's selection. A typical test writes files under root,
 * calls reveal() or openFolder() to give Finder a window and perhaps a selection, presses a
 * shortcut and then asserts. That order matters, because the shortcuts act on the key window and
 * on what is selected in it. TextEdit and a second application join in where a test needs to see
 * who receives a change or a key.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Workspace.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/FinderClipboard.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/finder-sim/FinderSceneFixture.h"

using namespace finder_test;
using mac::sim::FinderClipboard::readText;

namespace {

// Move or copy is decided at the paste: the file is copied with plain Command+C, as in the plain
// paste test below, and Option held with V makes it a move.
TEST_F(FinderScene, CopyThenMoveHerePastesTheFileForReal) {
    write(root / "Folder A" / "move-me.txt");
    fs::create_directories(root / "Folder B");
    finder->reveal({root / "Folder A" / "move-me.txt"});
    scene.press(mac::KeyCode::c, cmd);
    finder->openFolder(root / "Folder B");
    scene.press(mac::KeyCode::v, cmd | opt);

    EXPECT_FALSE(fs::exists(root / "Folder A" / "move-me.txt"));
    EXPECT_TRUE(fs::exists(root / "Folder B" / "move-me.txt"));
    // The moved file arrives selected in the window it was pasted into, so the next shortcut would
    // act on it.
    EXPECT_EQ(finder->browser(finder->keyWindow())->selection(), std::vector<std::string>{"move-me.txt"});
}

TEST_F(FinderScene, FileViewerRevealsItemsSelectedWithFinderInFront) {
    write(root / "a.txt");
    write(root / "b.txt");
    write(root / "c.txt");
    // An empty list and a path that does not exist are both refused with false. Neither gives
    // Finder anything to select.
    EXPECT_FALSE(mac::Workspace::activateFileViewer({}));
    EXPECT_FALSE(mac::Workspace::activateFileViewer({(root / "missing.txt").string()}));
    EXPECT_TRUE(mac::Workspace::activateFileViewer({(root / "a.txt").string(), (root / "c.txt").string()}));
    EXPECT_EQ(scene.desktop().frontmostPid(), finder->pid());
    // The window opened is the one of the folder that holds the items, and both of them are
    // selected in it, without "b.txt" that lies between them.
    EXPECT_EQ(frontTitle(), "Work");
    EXPECT_EQ(finder->browser(finder->keyWindow())->selection(),
              (std::vector<std::string>{"a.txt", "c.txt"}));

    // With Finder gone, the file viewer starts it again.
    scene.desktop().workspace().forceTerminate(finder->pid());
    EXPECT_TRUE(mac::Workspace::activateFileViewer({(root / "b.txt").string()}));
    auto running = mac::RunningApplication::withBundleIdentifier("com.apple.finder");
    // An ASSERT, because front() on an empty vector is undefined. The comparison below uses this
    // new process, as finder still stands for the one that was terminated.
    ASSERT_EQ(running.size(), 1u);
    EXPECT_EQ(scene.desktop().frontmostPid(), running.front().processIdentifier());
}

// The paste goes into the folder the file came from, so its name is taken. The copy gets " copy"
// before the extension: "a.txt" gives "a copy.txt".
TEST_F(FinderScene, PlainPasteCopiesAndKeepsTheOriginal) {
    write(root / "a.txt");
    finder->reveal({root / "a.txt"});
    scene.press(mac::KeyCode::c, cmd);
    scene.press(mac::KeyCode::v, cmd);
    EXPECT_TRUE(fs::exists(root / "a.txt"));
    EXPECT_TRUE(fs::exists(root / "a copy.txt"));
}

TEST_F(FinderScene, ReturnRenamesWithTheStemSelected) {
    write(root / "a.txt");
    finder->reveal({root / "a.txt"});
    scene.press(mac::KeyCode::returnKey);
    ASSERT_TRUE(finder->isRenaming());
    EXPECT_EQ(finder->renameField()->text, "a.txt");
    // The stem of "a.txt" is one character, hence start 0 and length 1. What is typed next
    // replaces only that "a", so "renamed" gives "renamed.txt" with the extension kept.
    EXPECT_EQ(finder->renameField()->selectionStart(), 0u);
    EXPECT_EQ(finder->renameField()->selectionLength(), 1u);

    scene.type("renamed");
    scene.press(mac::KeyCode::returnKey);
    EXPECT_FALSE(finder->isRenaming());
    EXPECT_TRUE(fs::exists(root / "renamed.txt"));
    EXPECT_FALSE(fs::exists(root / "a.txt"));
}

// A document open in TextEdit follows its file when Finder renames it and then moves it into
// another folder: the window's title says the new name, and TextEdit's quit writes the text
// there rather than making the old file again. A file deleted for good keeps the text where it was.
TEST_F(FinderScene, ATextEditDocumentFollowsItsFileThroughFinder) {
    write(root / "Shopping List.txt", "milk");
    fs::create_directories(root / "Later");
    auto& textEdit = scene.launch<mac::sim::TextEdit>();
    ASSERT_TRUE(textEdit.openDocument((root / "Shopping List.txt").string()));
    // The window number is taken while TextEdit's window is key and identifies the document for
    // the rest of the test, through its rename and its move.
    const uint32_t doc = textEdit.keyWindow();
    // Puts the insertion point at the end of the text, so that " and eggs" follows "milk".
    scene.press(mac::KeyCode::down, cmd);
    scene.type(" and eggs");
    // Looks the window up afresh at each call, so the title compared is the current one and not a
    // copy from before the rename.
    auto title = [&] { return scene.windows().window(doc)->spec.title; };

    finder->reveal({root / "Shopping List.txt"});
    scene.press(mac::KeyCode::returnKey);
    // Only the stem is selected when renaming starts, so typing "Groceries" makes "Groceries.txt".
    scene.type("Groceries");
    scene.press(mac::KeyCode::returnKey);
    ASSERT_TRUE(fs::exists(root / "Groceries.txt"));
    EXPECT_EQ(title(), "Groceries.txt");

    finder->reveal({root / "Groceries.txt"});
    scene.press(mac::KeyCode::c, cmd);
    // The copied file stays on the clipboard while the selection changes. Selecting "Later" and
    // going into it makes that folder the target of the paste.
    finder->reveal({root / "Later"});
    scene.press(mac::KeyCode::down, cmd);  // into the folder
    scene.press(mac::KeyCode::v, cmd | opt);
    ASSERT_TRUE(fs::exists(root / "Later" / "Groceries.txt"));
    EXPECT_EQ(textEdit.path(doc), (root / "Later" / "Groceries.txt").string());

    // Finder has had the keys since the rename, so TextEdit has to come to the front before
    // Command+Q, or the quit would go to Finder.
    scene.desktop().activate(textEdit.pid());
    scene.press(mac::KeyCode::q, cmd);
    // Lets the quit finish before the file is read, as the text is written during it.
    scene.settle();
    std::ifstream in(root / "Later" / "Groceries.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "milk and eggs");
    // A save to either earlier path would create that file again, so both must be absent as well
    // as the new one being right.
    EXPECT_FALSE(fs::exists(root / "Shopping List.txt"));
    EXPECT_FALSE(fs::exists(root / "Groceries.txt"));

    // The first TextEdit has quit, so a second one is launched and the earlier reference is not
    // used again.
    auto& again = scene.launch<mac::sim::TextEdit>();
    ASSERT_TRUE(again.openDocument((root / "Later" / "Groceries.txt").string()));
    scene.press(mac::KeyCode::down, cmd);
    scene.type(", bread");
    // The file is removed on disk directly and not through Finder, so there is no new place for
    // the document to follow. Closing the window writes the whole text back to the same path.
    fs::remove(root / "Later" / "Groceries.txt");
    scene.press(mac::KeyCode::w, cmd);
    std::ifstream kept(root / "Later" / "Groceries.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "milk and eggs, bread");
}

// The rename field shows where typing goes: the selected stem in the accent colour, then, once
// the selection collapses, no selection but the insertion point.
TEST_F(FinderScene, TheRenameFieldDrawsItsSelectionAndCaret) {
    write(root / "notes.txt");
    finder->reveal({root / "notes.txt"});
    scene.press(mac::KeyCode::returnKey);
    ASSERT_TRUE(finder->isRenaming());
    const uint32_t window = finder->keyWindow();
    // Counts the pixels that match the selection colour exactly. The window is rendered by itself
    // at its own size, and anew at each call, so the count follows the state of the field.
    auto accentPixels = [&] {
        const auto* w = scene.windows().window(window);
        const mac::Image img =
            mac::sim::DesktopRenderer::renderWindow(*w, int(w->frame.width()), int(w->frame.height()));
        int count = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                count += img.pixel(x, y) == mac::Image::Pixel{0xB3, 0xD7, 0xFF, 255};
        return count;
    };
    // The limit is loose on purpose of the check: a drawn highlight covers well over 20 pixels,
    // while its exact size depends on the font and the layout.
    EXPECT_GT(accentPixels(), 20);
    // Right collapses the selection to its end. The count must then be exactly 0, which also shows
    // that nothing else in the window uses this colour.
    scene.press(mac::KeyCode::right);
    EXPECT_EQ(finder->renameField()->selectionLength(), 0u);
    EXPECT_EQ(accentPixels(), 0);
}

// Typing "b" replaces the stem of "a.txt", so the name asked for is "b.txt", which is taken. The
// contents are compared too, since existence alone would not reveal that one file had overwritten
// the other.
TEST_F(FinderScene, RenameToATakenNameKeepsBothFiles) {
    write(root / "a.txt", "a");
    write(root / "b.txt", "b");
    finder->reveal({root / "a.txt"});
    scene.press(mac::KeyCode::returnKey);
    scene.type("b");
    scene.press(mac::KeyCode::returnKey);
    EXPECT_TRUE(fs::exists(root / "a.txt"));
    std::ifstream in(root / "b.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "b");
}

TEST_F(FinderScene, NavigationKeysChangeTheWindowsFolder) {
    fs::create_directories(root / "Folder A");
    finder->openFolder(root / "Folder A");
    EXPECT_EQ(frontTitle(), "Folder A");

    struct Step {
        uint16_t key;
        uint64_t mods;
        const char* title;
    };
    // The steps run in order on one window and each starts where the one before left it: Folder A,
    // up to Work, back to Folder A, forward to Work. Moving or removing a row changes what the
    // later rows should expect.
    const Step steps[] = {
        {mac::KeyCode::up, cmd, "Work"},               // enclosing folder
        {mac::KeyCode::backspace, 0, "Work"},          // plain Backspace does nothing
        {mac::KeyCode::leftBracket, cmd, "Folder A"},  // back
        {mac::KeyCode::rightBracket, cmd, "Work"},     // forward
        {mac::KeyCode::rightBracket, cmd, "Work"},     // nothing further ahead
        {mac::KeyCode::down, cmd, "Work"},             // nothing selected: nothing opens
    };
    for (const auto& s : steps) {
        scene.press(s.key, s.mods);
        EXPECT_EQ(frontTitle(), s.title) << "key " << s.key;
    }
    // Going up selected the folder it came from, so Command+Down opens it again.
    scene.press(mac::KeyCode::leftBracket, cmd);
    // Unlike the forward step in the table, which left nothing selected, going up leaves "Folder
    // A" selected, and that is what Command+Down opens.
    scene.press(mac::KeyCode::up, cmd);
    scene.press(mac::KeyCode::down, cmd);
    EXPECT_EQ(frontTitle(), "Folder A");
}

TEST_F(FinderScene, CommandDownOpensFilesWithTheirApplication) {
    write(root / "open-me.txt");
    std::vector<fs::path> handed;
    // Replaces the hook that opens files with one that records the path, so the test sees exactly
    // what would be handed over. It refers to a local vector and so must not be called after the
    // test body ends.
    finder->openFile = [&](const fs::path& p) {
        handed.push_back(p);
        return true;
    };
    finder->reveal({root / "open-me.txt"});
    scene.press(mac::KeyCode::down, cmd);
    EXPECT_EQ(handed, std::vector<fs::path>{root / "open-me.txt"});
}

TEST_F(FinderScene, NewFolderIsUntitledAndReadyToRename) {
    finder->openFolder(root);
    scene.press(mac::KeyCode::n, cmd | shift);
    EXPECT_TRUE(fs::is_directory(root / "untitled folder"));
    ASSERT_TRUE(finder->isRenaming());
    // A folder name has no extension to spare, so all 15 characters of "untitled folder" are
    // selected, not just a stem.
    EXPECT_EQ(finder->renameField()->selectionLength(), std::string("untitled folder").size());
    // Escape ends the renaming but leaves the folder. The name is therefore taken when the
    // shortcut is pressed again, and the second folder gets " 2". "Plans" then renames that second
    // one.
    scene.press(mac::KeyCode::escape);
    scene.press(mac::KeyCode::n, cmd | shift);
    EXPECT_TRUE(fs::is_directory(root / "untitled folder 2"));
    scene.type("Plans");
    scene.press(mac::KeyCode::returnKey);
    EXPECT_TRUE(fs::is_directory(root / "Plans"));
}

TEST_F(FinderScene, DeleteMovesToTheBinAndDeletingAtOnceAsksFirst) {
    write(root / "gone.txt");
    write(root / "keep-me.txt");
    finder->reveal({root / "gone.txt"});
    scene.press(mac::KeyCode::backspace, cmd);
    EXPECT_FALSE(fs::exists(root / "gone.txt"));
    // Command+Backspace moves the file without asking, into the .Trash folder of the test's
    // temporary home.
    EXPECT_TRUE(fs::exists(home.root() / ".Trash" / "gone.txt"));

    finder->reveal({root / "keep-me.txt"});
    scene.press(mac::KeyCode::backspace, cmd | opt);
    ASSERT_TRUE(finder->confirmShowing());
    // The question names the file, so the user can see what would be lost.
    EXPECT_NE(finder->confirmText().find("keep-me.txt"), std::string::npos);
    scene.press(mac::KeyCode::escape);
    EXPECT_FALSE(finder->confirmShowing());
    EXPECT_TRUE(fs::exists(root / "keep-me.txt"));

    // Escape left the selection as it was, so the same file is asked about again without another
    // reveal. Return confirms.
    scene.press(mac::KeyCode::backspace, cmd | opt);
    scene.press(mac::KeyCode::returnKey);
    EXPECT_FALSE(fs::exists(root / "keep-me.txt"));
    // Deleting at once passes the Bin by: the file must be missing there too, and not only from
    // its folder.
    EXPECT_FALSE(fs::exists(home.root() / ".Trash" / "keep-me.txt"));
}

TEST_F(FinderScene, InfoWindowsOnePerItemAndOneInspectorThatToggles) {
    write(root / "one.txt");
    write(root / "two.txt");
    finder->reveal({root / "one.txt", root / "two.txt"});
    // The count is taken first, so the checks below do not depend on how many windows Finder has
    // open already.
    const size_t before = finder->standardWindows().size();

    // The inspector is one window for the whole selection, so two items add one window. The same
    // shortcut closes it, which brings the count back to the start.
    scene.press(mac::KeyCode::i, cmd | opt);
    EXPECT_EQ(finder->standardWindows().size(), before + 1);
    EXPECT_EQ(scene.windows().window(finder->inspectorWindow())->spec.title, "2 items Info");
    scene.press(mac::KeyCode::i, cmd | opt);
    EXPECT_EQ(finder->standardWindows().size(), before);

    // Without Option there is one window per item: two selected files give two.
    scene.press(mac::KeyCode::i, cmd);
    EXPECT_EQ(finder->infoWindows().size(), 2u);
    // Command+W closes the key info window only.
    scene.press(mac::KeyCode::w, cmd);
    EXPECT_EQ(finder->infoWindows().size(), 1u);
}

TEST_F(FinderScene, CopyPathsPutsOnePathPerLine) {
    write(root / "one.txt");
    write(root / "two.txt");
    finder->reveal({root / "one.txt", root / "two.txt"});
    scene.press(mac::KeyCode::c, cmd | opt);
    // The newline stands between the paths only, with none after the last, so a single path would
    // be pasted without a line break.
    EXPECT_EQ(readText(), (root / "one.txt").string() + "\n" + (root / "two.txt").string());
}

TEST_F(FinderScene, GoToFolderTakesTheWindowThere) {
    fs::create_directories(root / "Deep" / "Er");
    finder->openFolder(root);
    scene.press(mac::KeyCode::g, cmd | shift);
    ASSERT_TRUE(finder->goToFolderShowing());
    // Selects whatever the field already holds, so that the typed path replaces it instead of
    // being added to it.
    scene.press(mac::KeyCode::a, cmd);
    scene.type((root / "Deep" / "Er").string());
    scene.press(mac::KeyCode::returnKey);
    EXPECT_FALSE(finder->goToFolderShowing());
    EXPECT_EQ(frontTitle(), "Er");

    // A path that does not exist keeps the field open.
    scene.press(mac::KeyCode::g, cmd | shift);
    scene.type("/no/such/place");
    scene.press(mac::KeyCode::returnKey);
    EXPECT_TRUE(finder->goToFolderShowing());
    // Escape gives up on the path, and the window stays in the folder it reached before.
    scene.press(mac::KeyCode::escape);
    EXPECT_EQ(frontTitle(), "Er");
}

TEST_F(FinderScene, NewAndCloseWindowKeepFinderRunning) {
    scene.press(mac::KeyCode::n, cmd);
    EXPECT_EQ(finder->browserWindows().size(), 1u);
    // A new window starts in the home folder, whose name is its title.
    EXPECT_EQ(frontTitle(), home.root().filename().string());
    scene.press(mac::KeyCode::w, cmd);
    EXPECT_TRUE(finder->browserWindows().empty());
    EXPECT_NE(scene.desktop().app(finder->pid()), nullptr);
    // One window per folder: opening the same folder twice gives the same window.
    EXPECT_EQ(finder->openFolder(root), finder->openFolder(root));
}

TEST_F(FinderScene, ClickSelectsAndDoubleClickOpens) {
    fs::create_directories(root / "Inner");
    write(root / "file.txt");
    uint32_t w = finder->openFolder(root);
    const auto* win = scene.windows().window(w);
    mac::Rect item = finder->itemFrame(w, 0);  // "file.txt" before "Inner" by name
    // itemFrame() is relative to the window, so the window's origin is added to get the point on
    // the screen. The middle of the item is well clear of its neighbours.
    mac::Point at{win->frame.minX() + item.midX(), win->frame.minY() + item.midY()};
    scene.click(at);
    EXPECT_EQ(finder->browser(w)->selection(), std::vector<std::string>{"file.txt"});

    mac::Rect inner = finder->itemFrame(w, 1);
    mac::Point innerAt{win->frame.minX() + inner.midX(), win->frame.minY() + inner.midY()};
    // Two clicks at one point with no wait between them make the double click. The point is worked
    // out beforehand, since the window shows another folder afterwards.
    scene.click(innerAt);
    scene.click(innerAt);
    EXPECT_EQ(frontTitle(), "Inner");
}

// The arrow keys walk a folder longer than the window: the window scrolls as little as keeps the
// selected item wholly in view, down to the last item and back to the first, in both views, and
// after the wheel has rolled the selection out of sight the next key brings it back.
TEST_F(FinderScene, ArrowKeysScrollToKeepTheSelectionInView) {
    // The names run from "file 1000.txt" to "file 1099.txt". With four digits in each, order by
    // text and order by number agree.
    for (int i = 0; i < 100; ++i)
        write(root / ("file " + std::to_string(1000 + i) + ".txt"));
    for (auto style : {mac::sim::FinderViewStyle::list, mac::sim::FinderViewStyle::icon}) {
        const bool list = style == mac::sim::FinderViewStyle::list;
        SCOPED_TRACE(list ? "list" : "icons");
        const uint32_t w = finder->openFolder(root);
        ASSERT_NE(w, 0u);
        finder->browser(w)->view = style;
        scene.windows().setFrame(w, {200, 100, 640, 420});
        scene.settle();
        ASSERT_GT(finder->maxScroll(w), 0) << "the folder is longer than the window";
        const auto& items = finder->browser(w)->items();
        // Gives the index of the last selected item, or items.size() if nothing is selected, which
        // matches no step and so fails the comparison.
        auto selected = [&]() -> size_t {
            const auto& sel = finder->browser(w)->selection();
            for (size_t i = 0; i < items.size(); ++i)
                if (!sel.empty() && items[i].name == sel.back())
                    return i;
            return items.size();
        };
        // In icon view a step to the next item goes sideways, as Down would move by a whole row.
        // The loop counts on one item per key.
        const uint16_t forward = list ? Key::down : Key::right, back = list ? Key::up : Key::left;
        double last = finder->scrollOffset(w);
        // Nothing is selected at first, so the first press selects item 0 and the press at a given
        // step selects the item of that index.
        for (size_t step = 0; step < items.size(); ++step) {
            // Has to be asked before the key is pressed, since the press itself may scroll the
            // item into view.
            const bool alreadyShown = finder->itemShown(w, step);
            scene.press(forward);
            ASSERT_EQ(selected(), step) << "one item a key";
            ASSERT_TRUE(finder->itemShown(w, step))
                << "item " << step << " at scroll " << finder->scrollOffset(w);
            if (alreadyShown) {
                ASSERT_EQ(finder->scrollOffset(w), last) << "an item in view moves nothing";
            }
            ASSERT_GE(finder->scrollOffset(w), last) << "going down never scrolls up";
            last = finder->scrollOffset(w);
        }
        EXPECT_EQ(finder->scrollOffset(w), finder->maxScroll(w)) << "the last item is at the bottom";

        // The wheel rolls the selection out of sight; the next key brings it back.
        const auto* win = scene.windows().window(w);
        const mac::Point middle{win->frame.midX() + 60, win->frame.midY()};
        // The limit of 40 turns ends the loop even if the wheel has no effect. The check after it
        // then fails, instead of the test hanging.
        for (int i = 0; i < 40 && finder->scrollOffset(w) > 0; ++i)
            scene.scrollLines(middle, 10);
        ASSERT_EQ(finder->scrollOffset(w), 0);
        ASSERT_FALSE(finder->itemShown(w, items.size() - 1));
        // The key counts from the selection and not from what is visible: item 99 is still
        // selected, so one step back gives 98, although the window shows the top.
        scene.press(back);
        EXPECT_EQ(selected(), items.size() - 2);
        EXPECT_TRUE(finder->itemShown(w, items.size() - 2));

        // From item 98 it takes 98 presses to reach item 0, one for each value of step from 98
        // down to 1.
        for (size_t step = items.size() - 2; step > 0; --step)
            scene.press(back);
        EXPECT_EQ(selected(), 0u);
        EXPECT_TRUE(finder->itemShown(w, 0));
        EXPECT_EQ(finder->scrollOffset(w), 0) << "the first item is at the top";
        // Closing the window matters for the second pass: a folder has one window, so openFolder()
        // would otherwise return this one, with its selection still on the first item.
        scene.press(mac::KeyCode::w, cmd);
        scene.settle();
    }
}

// Escape closes Finder's context menu, opened while another application was in front, and is not
// typed into that application; a second Escape is the front application's as usual.
TEST_F(FinderScene, EscapeClosesTheContextMenuOpenedOverAnotherApplication) {
    write(root / "note.txt");
    const uint32_t w = finder->openFolder(root);
    scene.windows().setFrame(w, {100, 100, 640, 420});
    auto& notes = scene.launch("com.example.notes", "Notes");
    const uint32_t note = scene.openWindow(notes, "Groceries", {800, 100, 400, 300});
    notes.setKeyWindow(note);
    scene.settle();
    // Counts the Escape presses that reached Notes. Only keyDown is counted, so the release of the
    // key does not make it two.
    auto escapes = [&] {
        return std::count_if(notes.keys.begin(), notes.keys.end(), [](const mac::Event& e) {
            return e.type() == mac::EventType::keyDown && e.keyCode() == Key::escape;
        });
    };
    const auto* win = scene.windows().window(w);
    const mac::Rect area = finder->contentArea(w);
    // Finder's window spans x 100 to 740 and the one of Notes starts at 800. The right click
    // therefore lands on Finder's window alone, while Notes was the last to be given the keys.
    scene.click({win->frame.minX() + area.minX() + 300, win->frame.minY() + area.minY() + 300}, 0,
                mac::MouseButton::right);
    ASSERT_NE(finder->contextMenu(), nullptr);
    // The number is read while the menu is open, so that its window can be looked up, and found
    // gone, after Escape.
    const uint32_t menu = finder->contextMenuWindow();
    scene.press(Key::escape);
    EXPECT_EQ(finder->contextMenu(), nullptr);
    EXPECT_EQ(scene.windows().window(menu), nullptr);
    EXPECT_EQ(escapes(), 0);
    EXPECT_NE(scene.windows().window(w), nullptr) << "the folder's window stays";

    // This point lies inside the window of Notes, x 800 to 1200 and y 100 to 400, so the click
    // gives it the keys.
    scene.click({1000, 250});
    scene.press(Key::escape);
    EXPECT_EQ(escapes(), 1);
}

}  // namespace
