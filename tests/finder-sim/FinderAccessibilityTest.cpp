/*
 * Reads Finder as an assistive program would, through elements and attributes, and compares the
 * answers with the files, windows and menus behind them. Tests start from the application element
 * of Finder's process and descend through children to the part in question, then act by key, by
 * mouse or by AXPress. The last two tests also install a shell script as a Finder Sync extension,
 * choose one of its menu items, and wait for the script's log to show what Finder sent. That log
 * is written by a separate process, so it is polled and not read at once.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/Accessibility.h"
#include "platform/RunLoop.h"
#include "platform/sim/apps/FinderSyncHost.h"
#include "tests/finder-sim/FinderSceneFixture.h"
#include "tests/support/WaitUntil.h"

using namespace finder_test;
using mac::AXElement;

namespace {

using Elements = std::vector<AXElement>;

// Both helpers ask the application element anew on each call, so a count taken after a key press
// reflects the windows of that moment.
class FinderAX : public FinderScene {
  protected:
    AXElement app() { return AXElement::application(finder->pid()); }
    // A missing attribute counts as no windows instead of stopping the test.
    size_t windowCount() { return app().get<Elements>("AXWindows").value_or(Elements{}).size(); }
};

TEST_F(FinderAX, WindowsDocumentsAndTheRenameField) {
    // The space in the name is there to show up as %20 in the item's URL below.
    write(root / "a b.txt");
    EXPECT_EQ(windowCount(), 0u);  // the desktop is not a window
    finder->reveal({root / "a b.txt"});
    EXPECT_EQ(windowCount(), 1u);
    auto window = app().get<AXElement>("AXFocusedWindow");
    ASSERT_TRUE(window);
    EXPECT_EQ(window->get<std::string>("AXTitle"), "Work");
    EXPECT_EQ(window->get<std::string>("AXSubrole"), "AXStandardWindow");
    // A folder's URL ends in a slash, while the URL of the selected file below does not.
    EXPECT_EQ(window->get<std::string>("AXDocument"), "file://" + root.string() + "/");

    // The focused view lists the selection, whose URL is the file's.
    auto focused = app().get<AXElement>("AXFocusedUIElement");
    ASSERT_TRUE(focused);
    auto selected = focused->get<Elements>("AXSelectedChildren");
    // The size is part of the assertion because the next line takes element 0.
    ASSERT_TRUE(selected && selected->size() == 1);
    EXPECT_EQ((*selected)[0].get<std::string>("AXURL"), "file://" + root.string() + "/a%20b.txt");

    // Return starts renaming, and the focus moves from the view to the name field.
    scene.press(mac::KeyCode::returnKey);
    auto field = app().get<AXElement>("AXFocusedUIElement");
    ASSERT_TRUE(field);
    EXPECT_EQ(field->get<std::string>("AXRole"), "AXTextField");
    // A range is a start and a length: {0, 3} covers "a b" and leaves ".txt" unselected, so typing
    // replaces the name but keeps the extension.
    EXPECT_EQ(field->get<mac::TextRange>("AXSelectedTextRange"), (mac::TextRange{0, 3}));
}

// The sidebar lists the favourites under "Favorites" and the disk under "Locations": a click
// on each row, where Accessibility says the row lies, takes the window to the row's folder.
TEST_F(FinderAX, SidebarRowsAreClickedWhereAccessibilityPutsThem) {
    write(root / "a.txt");
    finder->reveal({root / "a.txt"});
    auto window = app().get<AXElement>("AXFocusedWindow");
    ASSERT_TRUE(window);
    // The outline lies two levels below the window: window, area, outline. Its children are the
    // rows.
    Elements rows;
    for (const auto& area : window->get<Elements>("AXChildren").value_or(Elements{}))
        for (const auto& outline : area.get<Elements>("AXChildren").value_or(Elements{}))
            if (outline.get<std::string>("AXRole") == "AXOutline")
                rows = outline.get<Elements>("AXChildren").value_or(Elements{});
    std::vector<std::string> titles;
    for (const auto& row : rows)
        titles.push_back(row.get<std::string>("AXTitle").value_or(""));
    // The section headings are not among the rows. The home folder goes by its name on disk, which
    // differs from run to run, so the expected title is taken from the path.
    EXPECT_EQ(titles,
              (std::vector<std::string>{"Desktop", "Documents", "Downloads", home.root().filename().string(),
                                        "Applications", "Macintosh HD"}));
    for (const auto& row : rows) {
        SCOPED_TRACE(row.get<std::string>("AXTitle").value_or(""));
        const auto frame = row.get<mac::Rect>("AXFrame");
        ASSERT_TRUE(frame);
        // Each row leads elsewhere than the one before it.
        scene.click({frame->midX(), frame->midY()});
        // The window element is fetched once before the loop, yet its AXDocument is asked for
        // again after each click and must give the folder now shown.
        EXPECT_EQ(window->get<std::string>("AXDocument"), row.get<std::string>("AXURL"));
    }
}

TEST_F(FinderAX, DesktopIconsAreAScrollAreaOfTheApplication) {
    write(home.root() / "Desktop" / "icon.txt");
    scene.wait(0.1);
    // Icons sit three levels below the application: scroll area, group, icon. Elements without a
    // URL are passed over.
    std::vector<std::string> urls;
    for (const auto& child : app().get<Elements>("AXChildren").value_or(Elements{})) {
        if (child.get<std::string>("AXRole") != "AXScrollArea")
            continue;
        for (const auto& group : child.get<Elements>("AXChildren").value_or(Elements{}))
            for (const auto& icon : group.get<Elements>("AXChildren").value_or(Elements{}))
                if (auto url = icon.get<std::string>("AXURL"))
                    urls.push_back(*url);
    }
    // The whole list is compared, so a second desktop item with a URL would fail the test too.
    EXPECT_EQ(urls, std::vector<std::string>{"file://" + (home.root() / "Desktop" / "icon.txt").string()});
}

TEST_F(FinderAX, DeleteAtOnceAsksInASheetAndInfoWindowsCount) {
    write(root / "keep-me.txt");
    finder->reveal({root / "keep-me.txt"});
    // Command-Option-Backspace deletes without the Bin, so Finder has to ask first. The question
    // must hang on the window as a child sheet, and Escape must leave the file in place.
    scene.press(mac::KeyCode::backspace, cmd | opt);
    auto window = app().get<AXElement>("AXFocusedWindow");
    bool sheet = false;
    for (const auto& child : window->get<Elements>("AXChildren").value_or(Elements{}))
        sheet |= child.get<std::string>("AXRole") == "AXSheet";
    EXPECT_TRUE(sheet);
    scene.press(mac::KeyCode::escape);
    EXPECT_TRUE(fs::exists(root / "keep-me.txt"));

    // The browser window is open already, so the count is compared with this starting value and
    // not with a fixed number.
    size_t before = windowCount();
    scene.press(mac::KeyCode::i, cmd | opt);
    EXPECT_EQ(windowCount(), before + 1);
    // The same keys close the info window again, which brings the count back.
    scene.press(mac::KeyCode::i, cmd | opt);
    EXPECT_EQ(windowCount(), before);
}

TEST_F(FinderAX, MenuBarHasAFileMenuWithPlainCommandN) {
    auto bar = app().get<AXElement>("AXMenuBar");
    ASSERT_TRUE(bar);
    auto menus = bar->get<Elements>("AXChildren").value_or(Elements{});
    // Guards the index 2 used next: File is the third menu, after two others.
    ASSERT_GE(menus.size(), 3u);
    EXPECT_EQ(menus[2].get<std::string>("AXTitle"), "File");
    // A menu bar item has the menu itself as its child, and the entries are one level further
    // down, hence the two steps.
    auto menu = menus[2].get<Elements>("AXChildren").value_or(Elements{});
    ASSERT_FALSE(menu.empty());
    auto items = menu[0].get<Elements>("AXChildren").value_or(Elements{});
    ASSERT_FALSE(items.empty());
    std::string key = items[0].get<std::string>("AXMenuItemCmdChar").value_or("");
    EXPECT_TRUE(key == "N" || key == "n") << key;
    // Zero means Command alone, with no Shift, Option or Control added.
    EXPECT_EQ(items[0].get<int64_t>("AXMenuItemCmdModifiers"), 0);
    EXPECT_EQ(items[0].performAction("AXPress"), mac::AXError::success);
    scene.settle();
    EXPECT_EQ(finder->browserWindows().size(), 1u);
}

// A Finder Sync extension as a shell script: it watches "/", offers "New" with two entries and
// writes every choice it is told of to the file named by its first argument, then answers it.
void installExtension(const fs::path& homeRoot, const fs::path& log) {
    // Three things make the extension usable: the script that speaks the protocol, a bundle whose
    // executable is /bin/sh with the script and the log as arguments, and a registry entry that
    // elects it with "use". Inside the script $1 is therefore the log. The script first prints its
    // greeting with the watched directories, then answers one line of JSON for each "menu" or
    // "choose" line it reads.
    fs::path bundle = homeRoot / "Applications" / "Test.app" / "Contents" / "PlugIns" / "Pellory.appex";
    fs::path script = homeRoot / "extension.sh";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // anything can run the script.
    std::ofstream(script)
        << "echo '{\"directories\": [\"/\"]}'\n"
           "while IFS= read -r line; do\n"
           "  case \"$line\" in\n"
           "    *'\"op\":\"menu\"'*) echo '{\"items\":[{\"title\":\"New\",\"items\":[{\"title\":"
           "\"Text Document\",\"tag\":\"text\"},{\"separator\":true},{\"title\":\"More\",\"tag\":"
           "\"more\"}]}]}' ;;\n"
           "    *'\"op\":\"choose\"'*) printf '%s\\n' \"$line\" >> \"$1\"; echo '{\"chosen\": true}' ;;\n"
           "  esac\n"
           "done\n";
    // A failed ASSERT returns from the function it stands in, which is why this helper returns
    // void.
    ASSERT_TRUE(mac::sim::writeBundleInfo(bundle, {{"CFBundleIdentifier", "com.example.sync"},
                                                   {"CFBundleExecutable", "Pellory"},
                                                   {"CFBundleVersion", "1"}}));
    ASSERT_TRUE(mac::sim::setBundleExecutable(bundle, "/bin/sh", {script.string(), log.string()}));
    fs::create_directories(homeRoot / ".system");
    std::ofstream(homeRoot / ".system" / "pluginkit.json")
        << "{\"plugins\": [{\"path\": \"" << bundle.string()
        << "\", \"identifier\": \"com.example.sync\", \"version\": \"1\"}], \"elections\": "
           "{\"com.example.sync\": "
           "\"use\"}}";
}

TEST_F(FinderAX, RightClickMenuCarriesExtensionItemsAndPassesTheChoiceBack) {
    fs::path log = home.root() / "chosen.log";
    installExtension(home.root(), log);
    // A quote and a line break in the folder's name put the escaping of the messages to the test,
    // since the protocol sends one message per line.
    fs::path folder = root / "quote\" and\nline";
    fs::create_directories(folder);
    uint32_t w = finder->openFolder(folder);
    const auto* win = scene.windows().window(w);

    // The click goes where the window's "Content" section lies: its scroll area of items.
    auto window = app().get<AXElement>("AXFocusedWindow");
    ASSERT_TRUE(window);
    auto sections = window->get<std::vector<mac::AXDictionary>>("AXSections");
    ASSERT_TRUE(sections);
    AXElement contentArea;
    // A section is a dictionary of mixed values, so the type is tested before each read. The first
    // valid element described as "Content" is kept, and later ones are ignored.
    for (const auto& section : *sections)
        if (auto d = section.find("SectionDescription");
            d != section.end() && std::get_if<std::string>(&d->second) &&
            std::get<std::string>(d->second) == "Content" && section.count("SectionObject"))
            if (const auto* e = std::get_if<AXElement>(&section.at("SectionObject"));
                e && !contentArea.isValid())
                contentArea = *e;
    ASSERT_TRUE(contentArea.isValid());
    EXPECT_EQ(contentArea.get<std::string>("AXRole"), "AXScrollArea");
    auto origin = contentArea.get<mac::Point>("AXPosition");
    auto size = contentArea.get<mac::Size>("AXSize");
    ASSERT_TRUE(origin && size);
    // Finder gives this area relative to the window. Adding the window's origin turns it into the
    // screen coordinates Accessibility uses.
    mac::Rect area = finder->contentArea(w);
    EXPECT_EQ(*origin, (mac::Point{win->frame.minX() + area.minX(), win->frame.minY() + area.minY()}));
    // A quarter of the width but at most 120 points in, halfway down: a width of 400 gives 100, a
    // width of 800 gives 120. The folder was just made and is empty, so the click meets no item.
    mac::Point at{origin->x + std::min(size->width / 4, 120.0), origin->y + size->height / 2};
    // The extension adds to menus once it has greeted, which Finder takes from its run loop as it
    // comes: the person right-clicks after that.
    auto& host = finder->syncHost();
    host.sync();
    ASSERT_EQ(host.runningPids().size(), 1u);
    const pid_t pid = host.runningPids().front();
    ASSERT_TRUE(mac::RunLoop::main().runUntil([&] { return host.greeted(pid); }, 60));
    scene.click(at, 0, mac::MouseButton::right);
    // Opening the menu must use the running extension and not start a second one.
    ASSERT_EQ(finder->syncHost().runningPids().size(), 1u);

    // The menu is found beside the pointer through Accessibility.
    auto hit = AXElement::systemWide().elementAtPosition({at.x + 30, at.y + 10});
    ASSERT_TRUE(hit.ok());
    AXElement menu = *hit;
    // The hit may be a row or something inside it, so the search climbs up to four parents until
    // it meets the menu. The limit also ends the climb when an element has no parent.
    for (int up = 0; up < 4 && menu.get<std::string>("AXRole") != "AXMenu"; ++up)
        menu = menu.get<AXElement>("AXParent").value_or(AXElement());
    ASSERT_EQ(menu.get<std::string>("AXRole"), "AXMenu");
    AXElement newItem;
    for (const auto& item : menu.get<Elements>("AXChildren").value_or(Elements{}))
        if (item.get<std::string>("AXTitle") == "New")
            newItem = item;
    ASSERT_TRUE(newItem.isValid());
    EXPECT_EQ(newItem.performAction("AXPress"), mac::AXError::success);
    // The submenu is looked up only after "New" was pressed, one level below that item: item,
    // menu, entries.
    AXElement textDocument;
    for (const auto& sub : newItem.get<Elements>("AXChildren").value_or(Elements{}))
        if (sub.get<std::string>("AXRole") == "AXMenu")
            for (const auto& item : sub.get<Elements>("AXChildren").value_or(Elements{}))
                if (item.get<std::string>("AXTitle") == "Text Document")
                    textDocument = item;
    ASSERT_TRUE(textDocument.isValid());
    EXPECT_EQ(textDocument.performAction("AXPress"), mac::AXError::success);
    EXPECT_EQ(finder->contextMenu(), nullptr);

    std::string line;
    cv::test::waitUntil(
        [&] {
            // The file is opened afresh on each try, as it may not exist before the script has
            // written to it. If the time runs out, line is still empty and the checks below fail.
            std::ifstream in(log);
            std::getline(in, line);
            return !line.empty();
        },
        30);
    EXPECT_NE(line.find("\"tag\":\"text\""), std::string::npos) << line;
    // In the log the quote and the line break must appear as the escapes \" and \n. A raw line
    // break would have split the message in two for the script's read.
    EXPECT_NE(line.find("quote\\\" and\\nline"), std::string::npos) << line;
}

// The context menu answers the mouse as a Mac's does: rows highlight under the pointer, resting
// on "New" opens its submenu, and a click there runs the item instead of closing the menu.
TEST_F(FinderAX, TheContextMenuFollowsTheMouseIntoItsSubmenu) {
    fs::path log = home.root() / "chosen.log";
    installExtension(home.root(), log);
    uint32_t w = finder->openFolder(root);
    const auto* win = scene.windows().window(w);
    const mac::Rect area = finder->contentArea(w);
    const mac::Point at{win->frame.minX() + area.minX() + 100, win->frame.minY() + area.minY() + 150};
    scene.click(at, 0, mac::MouseButton::right);
    ASSERT_NE(finder->contextMenu(), nullptr);
    size_t newRow = 0;
    for (size_t i = 0; i < finder->contextMenu()->size(); ++i)
        if ((*finder->contextMenu())[i].title == "New")
            newRow = i;
    // Gives the middle of a row in screen points: 4 points of top margin, 22 per row and 11 to
    // reach the centre. Row 0 lies 15 points below the window's top, row 2 lies 59.
    auto rowPoint = [&](uint32_t menuWindow, size_t row) {
        const mac::Rect f = scene.windows().window(menuWindow)->frame;
        return mac::Point{f.minX() + 40, f.minY() + 4 + 22.0 * row + 11};
    };
    const uint32_t menu = finder->contextMenuWindow();
    // The version is noted before the pointer moves, so a higher number afterwards proves that the
    // menu was drawn again.
    const uint64_t drawn = scene.windows().window(menu)->contentVersion;
    scene.moveMouse(rowPoint(menu, newRow));
    scene.settle();
    EXPECT_GT(scene.windows().window(menu)->contentVersion, drawn) << "the row highlights";
    EXPECT_EQ(finder->contextSubmenuWindow(), 0u) << "not before the pointer rests";
    // This pause is the rest of the pointer on "New" that makes the submenu open. Zero as a window
    // number means there is none.
    scene.wait(0.5);
    const uint32_t submenu = finder->contextSubmenuWindow();
    ASSERT_NE(submenu, 0u);

    // Into the submenu and a click on its first item, "Text Document".
    scene.moveMouse(rowPoint(submenu, 0));
    scene.click(rowPoint(submenu, 0));
    scene.settle();
    EXPECT_EQ(finder->contextMenu(), nullptr);
    std::string line;
    cv::test::waitUntil(
        [&] {
            std::ifstream in(log);
            std::getline(in, line);
            return !line.empty();
        },
        30);
    EXPECT_NE(line.find("\"tag\":\"text\""), std::string::npos) << line;

    // A click on "New" opens the submenu at once and leaves the menu open.
    scene.click(at, 0, mac::MouseButton::right);
    ASSERT_NE(finder->contextMenu(), nullptr);
    // The menu has a new window, so its number is asked for again, while the row found in the
    // first menu is used once more. No wait follows: the click alone has to open the submenu.
    scene.click(rowPoint(finder->contextMenuWindow(), newRow));
    scene.settle();
    EXPECT_NE(finder->contextMenu(), nullptr);
    EXPECT_NE(finder->contextSubmenuWindow(), 0u);
}

}  // namespace
