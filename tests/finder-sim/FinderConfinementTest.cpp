// Finder works inside the simulated Mac's root folder only. Every way out is refused with a beep
// and leaves the files outside as they were. The folder outside is the test's own, never one of
// the machine's.
#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>

#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/FinderClipboard.h"
#include "platform/ui/Appearance.h"
#include "tests/finder-sim/FinderSceneFixture.h"
#include "tests/support/AppearancePictures.h"

using namespace finder_test;

namespace {

namespace FinderConfinementText {
// Reads the whole file unchanged, in binary mode. A file that cannot be opened reads as an empty
// string, so comparing with the expected text also notices a missing file.
std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
}  // namespace FinderConfinementText

// Adds to the scene a temporary folder outside the simulated root, holding exactly one file, and a
// file inside Finder's working folder. Tests rely on that single entry: a count other than 1 means
// something was put in or taken out.
class FinderConfinement : public FinderScene {
  protected:
    FinderConfinement() {
        std::string pattern = (fs::temp_directory_path() / "corvalen-outside-XXXXXX").string();
        // mkdtemp replaces the X characters in the string's own buffer with a unique ending, so
        // pattern holds the real path afterwards.
        if (::mkdtemp(pattern.data()))
            outside = pattern;
        write(outside / "keep.txt", "outside");
        write(root / "file.txt");
    }
    ~FinderConfinement() override {
        // With an error code, remove_all reports a problem instead of throwing, which a destructor
        // must not do.
        std::error_code ec;
        fs::remove_all(outside, ec);
    }

    // The folder the key browser window shows.
    fs::path shown() {
        // The key window need not be a browser window. In that case there is no browser and the
        // result is an empty path.
        const auto* b = finder->browser(finder->keyWindow());
        return b ? b->folder() : fs::path();
    }
    // Types into the Go to Folder panel and confirms. After a refusal the panel stays open, so the
    // caller has to close it with Escape.
    void goTo(const std::string& typed) {
        scene.press(Key::g, cmd | shift);
        scene.type(typed);
        scene.press(Key::returnKey);
    }

    fs::path outside;
};

TEST_F(FinderConfinement, ASlashTypedInGoToFolderLeadsToTheTopOfTheSimulatedMac) {
    finder->openFolder(root);
    goTo("/");
    EXPECT_FALSE(finder->goToFolderShowing());
    // The slash stands for the simulated root and not for the real top of the disk.
    EXPECT_EQ(shown(), home.root());
}

TEST_F(FinderConfinement, EveryWayOutIsRefusedWithABeep) {
    // One attempt to get out, with the place Finder must show afterwards. The expected place is a
    // function as well, so it is worked out after the attempt.
    struct Row {
        std::string what;
        std::function<void()> tryIt;
        // Where the key browser window is afterwards; empty: not checked.
        std::function<fs::path()> staysAt;
    };
    const Row rows[] = {
        {"enclosing folder, again and again",
         [&] {
             // Eight presses are more than the levels between the working folder and the root. The
             // first ones climb, and those made at the root have to beep and stay there.
             for (int i = 0; i < 8; ++i)
                 scene.press(Key::up, cmd);
         },
         [&] { return home.root(); }},
        {"a link out of the root",
         [&] {
             // The link itself lies inside the root and only its target is outside, so a check of
             // the link's own path would not be enough.
             fs::create_directory_symlink(outside, root / "out");
             finder->open(root / "out", finder->keyWindow());
         },
         [&] { return root; }},
        {"a link to a folder of the root's parent",
         [&] {
             fs::create_directory_symlink(home.root() / "..", root / "up");
             // openFolder returns the window's number, and 0 when it opens none.
             EXPECT_EQ(finder->openFolder(root / "up"), 0u);
         },
         [&] { return root; }},
        {"a volume that links out",
         [&] {
             // Mounting must not widen the limits: the volume's path lies in the root, but it is a
             // link to the outside folder.
             fs::create_directories(home.root() / "Volumes");
             fs::create_directory_symlink(outside, home.root() / "Volumes" / "Escape");
             scene.desktop().workspace().mount("Escape", home.root() / "Volumes" / "Escape");
             EXPECT_EQ(finder->openFolder(home.root() / "Volumes" / "Escape"), 0u);
         },
         [&] { return root; }},
        {"an absolute path typed in Go to Folder",
         [&] {
             goTo(outside.string());
             // A refused path leaves the panel showing. Escape closes it, so that the next row
             // starts without it.
             EXPECT_TRUE(finder->goToFolderShowing());
             scene.press(Key::escape);
         },
         [&] { return root; }},
        {"dots typed in Go to Folder",
         [&] {
             // The path starts in the home folder and climbs twice, so it is the resolved path
             // that has to be judged and not its beginning.
             goTo("~/../..");
             EXPECT_TRUE(finder->goToFolderShowing());
             scene.press(Key::escape);
         },
         [&] { return root; }},
        {"a file from outside pasted",
         [&] {
             // The clipboard carries only the file's URL. Command-V tries to copy the file and
             // Command-Option-V to move it, and neither may bring it in.
             mac::sim::FinderClipboard::writeFiles({mac::sim::fileURL(outside / "keep.txt")}, "keep.txt");
             scene.press(Key::v, cmd);
             scene.press(Key::v, cmd | opt);
             EXPECT_FALSE(fs::exists(root / "keep.txt"));
         },
         [&] { return root; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts from the working folder again, because an earlier attempt may have left
        // the window elsewhere, as the first one does.
        finder->openFolder(root);
        int beeps = mac::sim::beepCount();
        row.tryIt();
        // Only a rise is asked for, since a row may beep more than once, as the repeated climbing
        // or the two pastes can.
        EXPECT_GT(mac::sim::beepCount(), beeps);
        EXPECT_EQ(shown(), row.staysAt());
        EXPECT_TRUE(fs::exists(outside / "keep.txt"));
        // The file being there is not enough: the count of one also rules out anything added
        // beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    }
}

TEST_F(FinderConfinement, RenameToAParentFolderAndBinOfOutsideItemsTouchNothing) {
    finder->reveal({root / "file.txt"});
    scene.press(Key::returnKey);
    ASSERT_TRUE(finder->isRenaming());
    // Taken as a path, this name would move the file one folder up. Both places are checked below:
    // the file is still here and no x has appeared there.
    scene.type("../x");
    scene.press(Key::returnKey);
    EXPECT_TRUE(fs::exists(root / "file.txt"));
    EXPECT_FALSE(fs::exists(root.parent_path() / "x"));

    // An item reached through a link out of the root is not the simulated Mac's to move.
    fs::create_directory_symlink(outside, root / "out");
    int beeps = mac::sim::beepCount();
    // The path runs through the link, so it starts inside the root but names the outside file.
    // Revealing it must beep, and the Bin command that follows must not reach the file.
    finder->reveal({root / "out" / "keep.txt"});
    EXPECT_GT(mac::sim::beepCount(), beeps);
    scene.press(Key::backspace, cmd);
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
}

TEST_F(FinderConfinement, APastedFolderBringsItsLinksAsLinks) {
    const fs::path target = home.root() / "Documents" / "Elsewhere";
    fs::create_directories(target);
    // The same folder is pasted twice, first as a copy and then as a move.
    for (bool move : {false, true}) {
        SCOPED_TRACE(move ? "cut" : "copy");
        // Both places are cleared so that each round starts alike. remove_all deletes a link and
        // not what it points to, so the outside folder survives this.
        fs::remove_all(root / "Linked");
        fs::remove_all(target / "Linked");
        fs::create_directories(root / "Linked");
        // Three links that lead out in different ways: to the outside folder, to the real top of
        // the disk, and through ".." to the root's parent. Following any of them would copy
        // foreign files.
        fs::create_directory_symlink(outside, root / "Linked" / "bait");
        fs::create_directory_symlink("/", root / "Linked" / "top");
        fs::create_directory_symlink(home.root() / "..", root / "Linked" / "parent");
        finder->openFolder(target);
        mac::sim::FinderClipboard::writeFiles({mac::sim::fileURL(root / "Linked", true)}, "Linked");
        scene.press(Key::v, move ? cmd | opt : cmd);
        const fs::path copy = target / "Linked";
        // symlink_status looks at the entry itself, so this is true only for a real folder and not
        // for a link to one.
        ASSERT_TRUE(fs::is_directory(fs::symlink_status(copy)));
        EXPECT_EQ(std::distance(fs::directory_iterator(copy), fs::directory_iterator()), 3);
        for (const char* link : {"bait", "top", "parent"})
            EXPECT_TRUE(fs::is_symlink(copy / link)) << link;
        // The link must keep its target as it was written.
        EXPECT_EQ(fs::read_symlink(copy / "bait"), outside);
        // The original is still there after a copy and gone after a move.
        EXPECT_EQ(fs::exists(fs::symlink_status(root / "Linked")), !move);
        EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
        EXPECT_EQ(FinderConfinementText::read(outside / "keep.txt"), "outside");
    }
}

TEST_F(FinderConfinement, AFolderPastedIntoItselfIsRefusedWithAnAlert) {
    fs::create_directories(root / "Project" / "Sub");
    write(root / "Project" / "Sub" / "a.txt", "a");
    // Pairs the folder itself and its subfolder with both kinds of paste, as each pairing must be
    // refused.
    struct Row {
        const char* what;
        fs::path into;
        bool move;
    } rows[] = {
        {"copied into itself", root / "Project", false},
        {"copied into its subfolder", root / "Project" / "Sub", false},
        {"cut into itself", root / "Project", true},
        {"cut into its subfolder", root / "Project" / "Sub", true},
    };
    // The first row's alert is pictured in the light appearance, the second's in the dark.
    const struct {
        mac::Appearance appearance;
        const char* file;
    } pictures[] = {{mac::Appearance::aqua, "finder-paste-into-itself.png"},
                    {mac::Appearance::darkAqua, "finder-paste-into-itself-dark.png"}};
    // Counts the rows so that the first two find their picture. Later rows get a null pointer,
    // which means the light appearance and no picture.
    size_t row_ = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto* picture = row_ < std::size(pictures) ? &pictures[row_] : nullptr;
        ++row_;
        mac::AppearanceCenter::setSystem(picture ? picture->appearance : mac::Appearance::aqua);
        finder->openFolder(row.into);
        mac::sim::FinderClipboard::writeFiles({mac::sim::fileURL(root / "Project", true)}, "Project");
        // Counts everything below the working folder at any depth, so even a partly made copy
        // would show as a difference after the alert.
        const auto before =
            std::distance(fs::recursive_directory_iterator(root), fs::recursive_directory_iterator());
        scene.press(Key::v, row.move ? cmd | opt : cmd);
        ASSERT_TRUE(finder->confirmShowing());
        // The text names the folder in curly quotes and says "moved" or "copied" after the command
        // that was used.
        EXPECT_EQ(finder->confirmText(), std::string("The folder \u201cProject\u201d can\u2019t be ") +
                                             (row.move ? "moved" : "copied") + " into itself.");
        if (picture) {
            const fs::path out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "finder";
            fs::create_directories(out);
            EXPECT_TRUE(scene.writePng((out / picture->file).string()));
            // The picture is light or dark as the appearance is: the window's title bar, its
            // sidebar and the alert itself.
            const mac::sim::SimWindow* w = scene.windows().window(finder->keyWindow());
            ASSERT_NE(w, nullptr);
            // The file is loaded again from disk, so the checks apply to the picture as written.
            cairo_surface_t* shot = cairo_image_surface_create_from_png((out / picture->file).c_str());
            ASSERT_EQ(cairo_surface_status(shot), CAIRO_STATUS_SUCCESS);
            const mac::Image image = mac::sim::DesktopRenderer::imageFrom(shot);
            cairo_surface_destroy(shot);
            const bool dark = picture->appearance == mac::Appearance::darkAqua;
            // The points are window positions on the screen and are used directly as pixel
            // positions, so the picture has one pixel for each point.
            const mac::Point places[] = {{w->frame.midX(), w->frame.minY() + 6},
                                         {w->frame.minX() + 20, w->frame.maxY() - 20},
                                         {w->frame.midX() + 180, w->frame.minY() + 100}};
            for (const mac::Point& at : places) {
                const auto p = image.pixel(int(at.x), int(at.y));
                // The plain mean of the three channels: a pixel of 30, 30, 33 gives 31, which
                // passes as dark. A value from 80 to 200 passes as neither dark nor light.
                const int light = (p.r + p.g + p.b) / 3;
                EXPECT_TRUE(dark ? light < 80 : light > 200)
                    << picture->file << " at " << at.x << ", " << at.y << ": " << light;
            }
        }
        // Return closes the alert and must not carry out the paste after all, which the count
        // below confirms.
        scene.press(Key::returnKey);
        EXPECT_FALSE(finder->confirmShowing());
        EXPECT_EQ(std::distance(fs::recursive_directory_iterator(root), fs::recursive_directory_iterator()),
                  before);
        EXPECT_TRUE(fs::exists(root / "Project" / "Sub" / "a.txt"));
    }
    // The setting belongs to the system and not to this window, so the light appearance is put
    // back at the end.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

namespace FinderDragScene {

// The middle of an item's icon in a browser window, in screen points.
mac::Point itemPoint(mac::sim::Scene& scene, mac::sim::Finder& finder, uint32_t window,
                     const std::string& name) {
    // Finder gives item frames relative to the window, so the window's origin is added to reach
    // screen points. The index in items() is what itemFrame() expects, hence the loop by position.
    const auto* b = finder.browser(window);
    const auto* w = scene.windows().window(window);
    if (!b || !w)
        return {};
    for (size_t i = 0; i < b->items().size(); ++i)
        if (b->items()[i].name == name) {
            const mac::Rect r = finder.itemFrame(window, i);
            return {w->frame.minX() + r.midX(), w->frame.minY() + r.midY()};
        }
    // ADD_FAILURE records the failure and goes on, which a function with a return value needs: an
    // ASSERT would only compile in a void one.
    ADD_FAILURE() << name << " is not shown";
    return {};
}

// A bare spot of a browser window's items, in screen points.
mac::Point barePoint(mac::sim::Scene& scene, mac::sim::Finder& finder, uint32_t window) {
    // Takes the point 30 points in from the lower right corner of the items area and shifts it by
    // the window's origin.
    const auto* w = scene.windows().window(window);
    const mac::Rect area = finder.itemsArea(window);
    return {w->frame.minX() + area.maxX() - 30, w->frame.minY() + area.maxY() - 30};
}

// Counts files and folders at every depth. Links are counted but not followed, as is the
// iterator's default.
size_t itemCount(const fs::path& folder) {
    return static_cast<size_t>(
        std::distance(fs::recursive_directory_iterator(folder), fs::recursive_directory_iterator()));
}

}  // namespace FinderDragScene

// A folder dragged onto a window that shows it, onto a window that shows its subfolder, or onto
// its subfolder's icon is refused with the alert, and nothing is made or moved. Ordinary drags
// move: a file onto a folder's icon, a folder onto another window, and a desktop icon onto a
// window; onto another volume a file is copied.
TEST_F(FinderConfinement, AFolderDraggedIntoItselfIsRefusedAndOrdinaryDragsMove) {
    using namespace FinderDragScene;
    fs::create_directories(root / "Project" / "Sub");
    write(root / "Project" / "Sub" / "a.txt", "a");
    const uint32_t source = finder->openFolder(root);
    // The source window covers x from 40 to 640 and each target starts at 720. They never overlap,
    // so both ends of a drag meet the window they are meant for.
    scene.windows().setFrame(source, {40, 60, 600, 420});

    struct Row {
        const char* what;
        fs::path shown;        // the folder the other window shows
        const char* dropOnto;  // an item of that window, or nullptr for its bare background
    } rows[] = {
        {"onto a window showing the folder itself", root / "Project", nullptr},
        {"onto a window showing its subfolder", root / "Project" / "Sub", nullptr},
        {"onto its subfolder's icon", root / "Project", "Sub"},
    };
    // Taken once for all rows, because no refused drag may change it.
    const size_t before = itemCount(root);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const uint32_t target = finder->openFolder(row.shown);
        scene.windows().setFrame(target, {720, 60, 600, 420});
        const mac::Point to = row.dropOnto ? itemPoint(scene, *finder, target, row.dropOnto)
                                           : barePoint(scene, *finder, target);
        scene.drag(itemPoint(scene, *finder, source, "Project"), to);
        ASSERT_TRUE(finder->confirmShowing());
        // A drag within one volume is a move, so the alert says "moved" in each of these rows.
        EXPECT_EQ(finder->confirmText(), "The folder \u201cProject\u201d can\u2019t be moved into itself.");
        // rows is walked by reference, so comparing addresses picks out the first row, the only
        // one to be pictured.
        if (&row == &rows[0]) {
            EXPECT_TRUE(cv::test::writeBothAppearances(scene, "finder", "finder-drag-into-itself"));
        }
        scene.press(Key::returnKey);
        EXPECT_FALSE(finder->confirmShowing());
        EXPECT_EQ(itemCount(root), before);
        EXPECT_TRUE(fs::exists(root / "Project" / "Sub" / "a.txt"));
        // The next row puts its window in the same place, so this one has to go first.
        scene.windows().close(target);
        // The next press is a new click, not the second of a double click.
        scene.wait(1);
    }

    // A file onto a folder's icon in the same window.
    scene.drag(itemPoint(scene, *finder, source, "file.txt"), itemPoint(scene, *finder, source, "Project"));
    EXPECT_FALSE(finder->confirmShowing());
    EXPECT_FALSE(fs::exists(root / "file.txt"));
    // "test" is what write() put in the file, since the fixture gave it no text of its own.
    EXPECT_EQ(FinderConfinementText::read(root / "Project" / "file.txt"), "test");
    scene.wait(1);

    // A folder onto another window's background.
    fs::create_directories(root / "Drafts");
    write(root / "Drafts" / "d.txt", "d");
    // This window shows the innermost folder and stays open for the next two drags.
    const uint32_t other = finder->openFolder(root / "Project" / "Sub");
    // Clear of the source window and of the desktop's icons at the top right.
    scene.windows().setFrame(other, {660, 420, 560, 420});
    // Drafts was made directly on disk, so the source window has to list it before itemPoint() can
    // find its icon.
    finder->refresh();
    scene.drag(itemPoint(scene, *finder, source, "Drafts"), barePoint(scene, *finder, other));
    EXPECT_FALSE(finder->confirmShowing());
    EXPECT_FALSE(fs::exists(root / "Drafts"));
    EXPECT_EQ(FinderConfinementText::read(root / "Project" / "Sub" / "Drafts" / "d.txt"), "d");
    scene.wait(1);

    // A desktop icon onto a window.
    write(home.root() / "Desktop" / "note.txt", "note");
    finder->refresh();
    const auto* icon = finder->desktopIcons().icon("note.txt");
    ASSERT_TRUE(icon);
    // Desktop icon frames are in screen points already, so no window origin is added here.
    const mac::Rect frame = finder->desktopIcons().frame(*icon);
    scene.drag({frame.midX(), frame.midY()}, barePoint(scene, *finder, other));
    EXPECT_FALSE(fs::exists(home.root() / "Desktop" / "note.txt"));
    EXPECT_EQ(FinderConfinementText::read(root / "Project" / "Sub" / "note.txt"), "note");
    scene.wait(1);

    // A file onto a window of another volume is copied, and stays where it was.
    const fs::path disk = home.root() / "Volumes" / "Backup";
    // The disk is an ordinary folder under the root. Mounting it is what makes Finder treat it as
    // another volume and copy instead of move.
    fs::create_directories(disk);
    scene.desktop().workspace().mount("Backup", disk);
    write(root / "plan.md", "plan");
    finder->refresh();
    // The new window takes exactly the place of this one, so the old one is closed first.
    scene.windows().close(other);
    const uint32_t backup = finder->openFolder(disk);
    scene.windows().setFrame(backup, {660, 420, 560, 420});
    scene.drag(itemPoint(scene, *finder, source, "plan.md"), barePoint(scene, *finder, backup));
    // Both files must hold the text: the copy on the volume and the original in the working
    // folder.
    EXPECT_EQ(FinderConfinementText::read(disk / "plan.md"), "plan");
    EXPECT_EQ(FinderConfinementText::read(root / "plan.md"), "plan");
}

}  // namespace
