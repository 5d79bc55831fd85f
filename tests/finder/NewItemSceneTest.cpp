/*
 * Tests the New menu from end to end, with a simulated Finder and the extension in a real process
 * of its own. A choice in Finder's context menu travels from the extension to the NewItem service,
 * which checks the sender, the kind and the folder, makes the file under a free name and has
 * Finder select and rename it. Other tests enter further along: handleFromFinder skips the check
 * of the sender, create skips the request, and makeMenu and showMenu skip Finder's submenu.
 * Requests from the extension need start called first; results that cross a process are awaited
 * with waitFor, and alerts need scene.settle.
 */
#include "tests/finder/NewItemScene.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "main/finder/NewItemRequest.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "platform/Bookmark.h"
#include "platform/Bundle.h"
#include "platform/ChildProcess.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/FinderSync.h"
#include "platform/Preferences.h"
#include "platform/ServiceConnection.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/SimSound.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/Window.h"
#include "tests/support/PermissionsBind.h"
#include "tests/support/PictureReference.h"

using namespace newitem_test;

namespace {

TEST_F(NewItemScene, NewTextDocumentFromFindersContextMenuIsMadeSelectedAndRenamed) {
    enableExtension();
    newItem->start();
    finder->syncHost().sync();  // Finder follows the registry and starts the extension
    rightClickBackground(work);
    EXPECT_EQ(newSubmenuTitles(),
              (std::vector<std::string>{"Text Document", "Rich Text Document", "---", "More…"}));
    const auto out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "finder";
    fs::create_directories(out);
    ASSERT_TRUE(scene.writePng((out / "finder-new-submenu.png").string(), 2));
    ASSERT_TRUE(chooseNew("Text Document"));

    fs::path made = work / "New Text Document.txt";
    // Renaming is the last step of the chain, so once it has begun the file has been made and
    // selected.
    ASSERT_TRUE(waitFor([&] { return finder->isRenaming(); })) << "exists: " << fs::exists(made);
    EXPECT_TRUE(fs::exists(made));
    EXPECT_EQ(fs::file_size(made), 0u);
    EXPECT_EQ(uses, 1);
    EXPECT_EQ(finder->renameField()->text, "New Text Document.txt");

    scene.type("notes");
    // This key commits the rename. Typing replaced only the stem, which is why the file ends up as
    // "notes.txt".
    scene.press(36);
    scene.settle();
    EXPECT_TRUE(fs::exists(work / "notes.txt"));

    // The rename freed the default name, so the next document takes it unnumbered and only the one
    // after it becomes "(2)".
    rightClickBackground(work);
    ASSERT_TRUE(chooseNew("Text Document"));
    EXPECT_TRUE(waitFor([&] { return fs::exists(work / "New Text Document.txt"); }));
    rightClickBackground(work);
    ASSERT_TRUE(chooseNew("Text Document"));
    EXPECT_TRUE(waitFor([&] { return fs::exists(work / "New Text Document (2).txt"); }));

    // The extension logs what Finder asked of it, with the folders kept private. It runs in a
    // process of its own, so its last lines may still be on their way.
    std::string log;
    // Reads the log afresh on each try and looks for the line about showing the folder. The result
    // of the wait is not checked, since the expectations below print the log when something is
    // absent.
    auto readLog = [&] {
        std::ifstream in(home.root() / ".system" / "unified.log");
        log.assign(std::istreambuf_iterator<char>(in), {});
        return log.find("[menu] showing <private>") != std::string::npos;
    };
    waitFor(readLog);
    EXPECT_NE(log.find("com.corvalen.mac.FinderExtension [menu] started, watching /"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[menu] menu kind 1 for <private>"), std::string::npos) << log;
    EXPECT_NE(log.find("[menu] showing <private>"), std::string::npos) << log;
    // No line at all may contain the folder's path, whichever process wrote it.
    EXPECT_EQ(log.find(work.string()), std::string::npos) << log;
}

}  // namespace

namespace {

// The factory holds its own copies of the id and the name, because the workspace may launch the
// application long after this function has returned. The content types are what lets the
// application count as able to open a kind such as Markdown.
mac::sim::InstalledApp genericApp(const std::string& id, const std::string& name,
                                  std::vector<std::string> contentTypes = {}) {
    return {id,
            name,
            "/Applications/" + name + ".app",
            0x808080,
            [id, name] { return std::make_unique<mac::sim::GenericApp>(id, name); },
            std::move(contentTypes)};
}

std::vector<std::string> titles(const mac::Menu& menu) {
    std::vector<std::string> out;
    for (const auto& item : menu.items())
        out.push_back(item->isSeparatorItem() ? "---" : item->title());
    return out;
}

TEST_F(NewItemScene, OfficeRowsShowOnlyForInstalledApplications) {
    enableExtension();
    // Installed after the extension was enabled, so the rows have to follow what is installed when
    // the menu opens.
    scene.desktop().workspace().install(genericApp("com.microsoft.Excel", "Microsoft Excel"));
    rightClickBackground(work);
    EXPECT_EQ(newSubmenuTitles(), (std::vector<std::string>{"Text Document", "Rich Text Document",
                                                            "Microsoft Excel Worksheet", "---", "More…"}));
    finder->closeContextMenu();

    // The application's own menu puts the Office kinds after a separator, Markdown with the
    // plain ones once an application opens it, and the user's templates before its last item.
    fs::create_directories(cv::NewItem::templatesFolder());
    for (const char* name : {"cherry.txt", "Banana.txt", "apple", ".hidden", "About this folder.txt"})
        std::ofstream(cv::NewItem::templatesFolder() / name) << "t";
    // Templates are sorted without regard to case, so "apple" comes before "Banana", and their
    // file extensions are left off. The hidden file and the folder's own explanation are not
    // offered.
    EXPECT_EQ(titles(*newItem->makeMenu(work)),
              (std::vector<std::string>{"New in “Work”", "Text Document", "Rich Text Document", "---",
                                        "Microsoft Excel Worksheet", "---", "apple", "Banana", "cherry",
                                        "---", "Your Templates…"}));
    EXPECT_EQ(newItem->makeMenu(work)->itemWithTitle("Banana")->image().size(), (mac::Size{16, 16}));
    scene.desktop().workspace().install(
        genericApp("com.example.md", "Marker", {"net.daringfireball.markdown"}));
    scene.desktop().workspace().uninstall("com.microsoft.Excel");
    // With the folder gone, the group of templates disappears together with its separator, while
    // the item that opens the folder remains.
    fs::remove_all(cv::NewItem::templatesFolder());
    auto menu = newItem->makeMenu(work);
    EXPECT_EQ(titles(*menu), (std::vector<std::string>{"New in “Work”", "Text Document", "Rich Text Document",
                                                       "Markdown Document", "---", "Your Templates…"}));
    // The first item is a heading and must not be selectable.
    EXPECT_FALSE(menu->item(0)->isEnabled());
    EXPECT_EQ(menu->itemWithTitle("Your Templates…")->toolTip(), "Put files in this folder to see them here");
    // Each kind carries the 16-point icon of its type; the two plain kinds look different.
    for (const char* kind : {"Text Document", "Rich Text Document", "Markdown Document"}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(menu->itemWithTitle(kind)->image().size(), (mac::Size{16, 16}));
    }
    const auto colour = [&](const char* kind) {
        // Samples the middle of the 16-point icon, where the two kinds have to differ in colour.
        return menu->itemWithTitle(kind)->image().pixels()->pixel(8, 8);
    };
    EXPECT_NE(colour("Text Document"), colour("Rich Text Document"));
    EXPECT_TRUE(menu->itemWithTitle("Your Templates…")->image().empty());
    EXPECT_FALSE(cv::NewItem::icon(""));
    EXPECT_TRUE(cv::NewItem::icon(".txt"));
}

TEST_F(NewItemScene, MoreOpensCorvalensMenuAtThePointer) {
    enableExtension();
    // Without the service listening, the choice of "More…" made in the extension's process would
    // reach nobody.
    newItem->start();
    scene.desktop().workspace().install(
        genericApp("com.example.md", "Marker", {"net.daringfireball.markdown"}));
    rightClickBackground(work);
    ASSERT_TRUE(chooseNew("More…"));
    // The request comes from another process, so the menu is not open yet when the press returns.
    ASSERT_TRUE(waitFor([] { return mac::Menu::openMenu() != nullptr; }));
    mac::Menu* menu = mac::Menu::openMenu();
    EXPECT_EQ(titles(*menu)[0], "New in “Work”");
    const auto out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "finder";
    fs::create_directories(out);
    ASSERT_TRUE(scene.writePng((out / "corvalen-new-menu-light.png").string(), 2));
    // The same menu in the dark appearance, opened anew as the user would see it.
    menu->cancelTracking();
    mac::AppearanceCenter::setSystem(mac::Appearance::darkAqua);
    newItem->showMenu(work, std::nullopt);
    menu = mac::Menu::openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(scene.writePng((out / "corvalen-new-menu-dark.png").string(), 2));
    // The appearance is set for the whole system and would carry over into later tests.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
    ASSERT_TRUE(menu->choose(*menu->itemWithTitle("Markdown Document")));
    EXPECT_TRUE(fs::exists(work / "New Markdown Document.md"));
    EXPECT_TRUE(waitFor([&] { return finder->isRenaming(); }));
}

TEST_F(NewItemScene, SwitchedOffOrPausedRequestsBeepAndMakeNothing) {
    enableExtension();
    newItem->start();
    // A request is the raw name of the kind, a vertical bar and the folder's path.
    const std::string message = "text|" + work.string();

    // A pause makes isOn false but leaves isSwitchedOn true. The request is refused on the first,
    // while the registration follows the second, so the extension stays enabled.
    paused = true;
    int beeps = mac::sim::beepCount();
    newItem->handleFromFinder(message);
    // Waits for any registration pass the refused request has queued, so that the enabled state
    // below is final.
    newItem->registration().wait();
    EXPECT_EQ(mac::sim::beepCount(), beeps + 1);
    EXPECT_EQ(entries(work), 0u);
    EXPECT_EQ(newItem->registration().extensionEnabled(), true) << "a pause keeps the extension on";

    paused = false;
    switchedOn = false;
    newItem->handleFromFinder(message);
    newItem->registration().wait();
    EXPECT_EQ(mac::sim::beepCount(), beeps + 2);
    EXPECT_EQ(entries(work), 0u);
    // With the switch itself off, the refused request also leads to a pass that withdraws the
    // extension.
    EXPECT_EQ(newItem->registration().extensionEnabled(), false);
    rightClickBackground(work);
    EXPECT_TRUE(newSubmenuTitles().empty()) << "Finder stopped the extension";
}

TEST_F(NewItemScene, OnlyOurOwnExtensionMayAskForFiles) {
    newItem->start();
    const std::string message = "text|" + work.string();
    // Over the service, from this process and from another program; and as the broadcast that
    // once carried it, which names no sender and nobody takes.
    EXPECT_TRUE(mac::ServiceClient::send(cv::NewItemRequest::name, message));
    // A second sender with a process id of its own, run from a separate program.
    mac::ChildProcess post{.executable = (fs::path(CORVALEN_TOOLS_DIR) / "post").string(),
                           .arguments = {"--service", std::string(cv::NewItemRequest::name), message}};
    EXPECT_TRUE(post.run().succeeded());
    mac::DistributedNotificationCenter::defaultCenter().post(cv::NewItemRequest::name, message);
    EXPECT_TRUE(waitFor([&] {
        return logText().find("dropped a request from process " + std::to_string(::getpid())) !=
               std::string::npos;
    }));
    // One line for each of the two requests over the service; the broadcast adds none.
    EXPECT_TRUE(waitFor([&] { return dropped() == 2; }));
    EXPECT_EQ(entries(work), 0u);
}

// Only the process Finder started for our extension, while it runs, is our extension: not
// another process running the same executable, not another program, not an id Finder has reaped.
TEST_F(NewItemScene, TheSenderMustBeTheExtensionFinderStarted) {
    enableExtension();
    finder->syncHost().sync();
    ASSERT_EQ(finder->syncHost().runningPids().size(), 1u);
    // Taken while the extension runs; the same number is tried again at the end, when it belongs
    // to no process of Finder's.
    const pid_t extension = finder->syncHost().runningPids().front();
    const fs::path bundle = *cv::NewItem::ourExtensionPath();
    const fs::path executable = *mac::Bundle(bundle).executablePath();
    // The same executable, run by another process of the user; it waits on its input.
    int input[2];
    // Nothing is ever written to this pipe, so the program started on its read end has no input to
    // act on and stays alive while the rows are checked.
    ASSERT_EQ(::pipe(input), 0);
    const pid_t impostor = ::fork();
    if (impostor == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::execl(executable.c_str(), executable.c_str(), nullptr);
        ::_exit(127);
    }
    ::close(input[0]);
    ASSERT_GT(impostor, 0);
    // The path of this test program, used as an executable that certainly is not the extension's.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const auto uid = static_cast<uint32_t>(::getuid());
    // A sender is its process id, its user and its executable, and here the user is the same
    // throughout. The second row has the right executable with the wrong id, the third the right
    // id with the wrong executable, and the last no executable at all: each must fail, so id and
    // executable have to match together.
    struct Row {
        const char* who;
        mac::PeerIdentity sender;
        bool accepted;
    } rows[] = {
        {"the extension Finder started", {extension, uid, executable}, true},
        {"the extension's executable run by another process", {impostor, uid, executable}, false},
        {"another program under the extension's process id", {extension, uid, self}, false},
        {"this process", {::getpid(), uid, self}, false},
        {"a sender whose program the system could not tell", {extension, uid, {}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.who);
        EXPECT_EQ(cv::NewItem::isOurExtension(row.sender), row.accepted);
    }
    const fs::path other =
        home.root() / "Applications" / "Other.app" / "Contents" / "PlugIns" / "Pellory.appex";
    // The process id is right and the extension's file name is the same, but it lies in a
    // different application, so the full bundle path must decide.
    EXPECT_FALSE(mac::isFinderSyncExtensionProcess(extension, other)) << "the extension of another bundle";
    ::close(input[1]);
    ::kill(impostor, SIGKILL);
    ::waitpid(impostor, nullptr, 0);
    // Once Finder has reaped its extension, the id is nobody's.
    finder->syncHost().stopAll();
    // Exactly the identity that the first row accepted; the only difference is that Finder no
    // longer runs the process.
    EXPECT_FALSE(cv::NewItem::isOurExtension({extension, uid, executable}));
}

// A flood of forged requests makes a few log lines, not one each.
TEST_F(NewItemScene, ForgedRequestsAreLoggedAtALimitedRate) {
    newItem->start();
    const std::string message = "text|" + work.string();
    int sent = 0;
    // Settling after each eighth message, at i = 7, 15 and so on, lets the service empty its
    // queue, so that all 40 are delivered.
    for (int i = 0; i < 40; ++i) {
        sent += mac::ServiceClient::send(cv::NewItemRequest::name, message) ? 1 : 0;
        // The service takes a few connections at a time, as a listener's queue does.
        if (i % 8 == 7)
            scene.settle();
    }
    EXPECT_EQ(sent, 40);
    EXPECT_TRUE(waitFor([&] { return dropped() >= size_t(cv::NewItem::forgedLinesPerInterval); }));
    // The wait above ends as soon as the limit is reached. Settling once more gives surplus lines
    // time to appear before the exact count is checked.
    scene.settle();
    EXPECT_EQ(dropped(), size_t(cv::NewItem::forgedLinesPerInterval));
    EXPECT_EQ(entries(work), 0u);
}

TEST_F(NewItemScene, BadRequestsAreIgnoredAndNothingIsOverwritten) {
    fs::create_directories(home.root() / "Documents" / "a|b");
    std::ofstream(work / "file.txt") << "keep";
    fs::create_symlink("/etc", work / "etc-link");
    // Named after the temporary home and placed beside it, so it lies outside the home without
    // clashing with the folder of another run.
    fs::path outside = home.root().parent_path() / (home.root().filename().string() + "-outside");
    fs::create_directories(outside);
    fs::create_directories(home.root() / "Applications" / "Some.app" / "Contents");
    // The first four rows lack a kind, a folder or the bar. The next six name something that is no
    // folder, or a folder outside the permitted places, reached by "..", through a link or
    // directly, or one inside an application. "Text" fails because kinds compare exactly, and
    // "markdown" and "word" because no installed application opens them. The last row splits at
    // the first bar only, so the folder's own "a|b" survives.
    struct Row {
        std::string message;
        bool makes;
    } rows[] = {
        {"", false},
        {"|" + work.string(), false},
        {"text|", false},
        {"text", false},
        {"text|" + (work / "file.txt").string(), false},
        {"text|" + (work / "missing").string(), false},
        {"text|" + work.string() + "/../../..", false},
        {"text|" + (work / "etc-link").string(), false},
        {"text|" + outside.string(), false},
        {"text|" + (home.root() / "Applications" / "Some.app" / "Contents").string(), false},
        {"Text|" + work.string(), false},
        {"markdown|" + work.string(), false},
        {"word|" + work.string(), false},
        {"richText|" + (home.root() / "Documents" / "a|b").string(), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        // Counting all four folders together also catches a file made in the wrong one, such as
        // /etc by way of the link.
        size_t before =
            entries(work) + entries(home.root() / "Documents" / "a|b") + entries(outside) + entries("/etc");
        newItem->handleFromFinder(row.message);
        size_t after =
            entries(work) + entries(home.root() / "Documents" / "a|b") + entries(outside) + entries("/etc");
        EXPECT_EQ(after, before + (row.makes ? 1 : 0));
    }
    EXPECT_TRUE(fs::exists(home.root() / "Documents" / "a|b" / "New Rich Text Document.rtf"));
    fs::remove_all(outside);

    // A file and a dangling link already carry the name: both stay, the new one is numbered.
    std::ofstream(work / "New Text Document.txt") << "mine";
    fs::create_symlink(work / "nowhere", work / "New Text Document (2).txt");
    newItem->handleFromFinder("text|" + work.string());
    // The second name is a link to nothing. A test that follows links would call that name free,
    // so the link itself has to count as taken and the number goes on to 3.
    EXPECT_TRUE(fs::exists(work / "New Text Document (3).txt"));
    std::ifstream kept(work / "New Text Document.txt");
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "mine");
    EXPECT_TRUE(fs::is_symlink(work / "New Text Document (2).txt"));
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(work / "nowhere"));
}

// New documents are made in the home folder and on the volumes the Mac has mounted; a folder
// outside both is refused with the alert, and so is a volume once it has been unmounted.
TEST_F(NewItemScene, AMountedVolumeTakesNewDocumentsAndAFolderOutsideIsRefused) {
    const fs::path volume = home.root().parent_path() / (home.root().filename().string() + "-volume");
    const fs::path outside = home.root().parent_path() / (home.root().filename().string() + "-outside");
    fs::create_directories(volume / "Projects");
    fs::create_directories(outside);
    // From here on the folder counts as a mounted volume, although it lies outside the home just
    // as the other one does.
    ASSERT_TRUE(scene.desktop().workspace().mount("Backup", volume));
    struct Row {
        const char* what;
        fs::path folder;
        std::function<void()> before;
        bool makes;
    } rows[] = {
        {"the volume's root", volume, [] {}, true},
        {"a folder on the volume", volume / "Projects", [] {}, true},
        {"a folder outside both", outside, [] {}, false},
        {"the volume unmounted", volume / "Projects", [&] { scene.desktop().workspace().unmount(volume); },
         false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Has to run before the entries are counted and the request is made.
        row.before();
        alerts.clear();
        const size_t before = entries(row.folder);
        newItem->handleFromFinder("text|" + row.folder.string());
        // The alert is put off until the handler has returned, so it arrives only when the main
        // loop runs.
        scene.settle();
        // Compared with the count before, because the last row's folder still holds the document
        // made by the second row.
        EXPECT_EQ(entries(row.folder), before + (row.makes ? 1 : 0));
        if (row.makes) {
            EXPECT_TRUE(alerts.empty());
            EXPECT_TRUE(fs::exists(row.folder / "New Text Document.txt"));
        } else {
            ASSERT_EQ(alerts.size(), 1u);
            EXPECT_EQ(alerts[0], "Couldn't make a new file in \u201c" + row.folder.filename().string() +
                                     "\u201d / New documents are made only in your home folder and on "
                                     "mounted volumes, never inside an app.");
        }
    }
    fs::remove_all(volume);
    fs::remove_all(outside);
}

// The alert is modal: it comes once the request's handler has returned, never inside it.
TEST_F(NewItemScene, AFailureShowsTheAlertAfterTheRequestAndCountsNoUse) {
    // A folder removed after it was chosen.
    fs::path gone = work / "Gone";
    // The last argument asks for quiet: with false the failure is reported by an alert, with true
    // it shows only in the empty result.
    EXPECT_FALSE(newItem->create(cv::NewItemKind::text, gone, false));
    EXPECT_TRUE(alerts.empty()) << "shown inside the work that failed";
    scene.settle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].starts_with("Couldn't make a new file in “Gone” / ")) << alerts[0];
    EXPECT_FALSE(newItem->create(cv::NewItemKind::text, gone, true));
    scene.settle();
    // Still the one alert from the first call; the quiet call adds none.
    EXPECT_EQ(alerts.size(), 1u) << "quiet";

    // A read-only folder, where permissions bind.
    cv::test::PermissionsBind bind;
    // Permissions do not hold back every user, root for one. Where they do not bind, the file
    // would be made and the rest of the test would mean nothing.
    ASSERT_TRUE(bind.binds());
    alerts.clear();
    // Reading and entering remain allowed, so the folder is still found and only making the file
    // fails.
    fs::permissions(work, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    newItem->handleFromFinder("text|" + work.string());
    // Put back before any check, so that a failed assertion cannot leave behind a folder that
    // resists being removed.
    fs::permissions(work, fs::perms::owner_all, fs::perm_options::replace);
    EXPECT_TRUE(alerts.empty()) << "shown inside the request's handler";
    scene.settle();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_TRUE(alerts[0].starts_with("Couldn't make a new file in “Work” / ")) << alerts[0];
    EXPECT_EQ(entries(work), 0u);
    // Uses are counted for documents made, and none of the three attempts made one.
    EXPECT_EQ(uses, 0);
}

}  // namespace

namespace {

TEST_F(NewItemScene, BlankDocumentsAreCopiesOfTheBundlesTemplates) {
    scene.desktop().workspace().install(genericApp("com.microsoft.Word", "Microsoft Word"));
    auto bytes = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    const fs::path resources = home.root() / "Applications" / "Corvalen.app" / "Contents" / "Resources";
    // Word alone is installed, yet create makes the Excel and PowerPoint documents too. Whether an
    // application is present matters to the menu and to requests from Finder, not at this level.
    for (auto kind : {cv::NewItemKind::richText, cv::NewItemKind::word, cv::NewItemKind::excel,
                      cv::NewItemKind::powerPoint}) {
        cv::NewItemKind k(kind);
        SCOPED_TRACE(std::string(k.rawValue()));
        auto made = newItem->create(k, work, true);
        ASSERT_TRUE(made);
        EXPECT_EQ(made->filename(), std::string(k.fileName()));
        std::string content = bytes(*made);
        EXPECT_EQ(content, bytes(resources / std::string(k.templateName())));
        // A copy of an empty or damaged template would pass the comparison above, so the first
        // bytes are checked as well: the RTF header, or the signature of the ZIP package that the
        // Office formats are.
        EXPECT_TRUE(content.starts_with(k == cv::NewItemKind::richText ? "{\\rtf1" : "PK\x03\x04"));
    }
    // Markdown is plain text and starts as an empty file, like a text document.
    EXPECT_EQ(fs::file_size(*newItem->create(cv::NewItemKind::markdown, work, true)), 0u);
}

TEST_F(NewItemScene, TheShortcutOnTheDesktopClicksTheNewIcon) {
    // No Finder window: the menu is for the Desktop folder, at the pointer.
    scene.moveMouse({700, 400});
    newItem->showMenuForFinder();
    mac::Menu* menu = mac::Menu::openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->item(0)->title(), "New in “Desktop”");
    ASSERT_TRUE(menu->choose(*menu->itemWithTitle("Text Document")));
    fs::path made = home.root() / "Desktop" / "New Text Document.txt";
    EXPECT_TRUE(fs::exists(made));
    ASSERT_TRUE(waitFor([&] { return finder->isRenaming(); }));
    // Checked after renaming has begun, since the icon has to be selected by then.
    EXPECT_EQ(finder->desktopIcons().selection(), std::vector<std::string>{"New Text Document.txt"});
    EXPECT_TRUE(finder->browserWindows().empty()) << "selected on the desktop, not in a window";
    EXPECT_EQ(uses, 1);
}

// The menu as drawn, in light and dark: icons in their column inside the highlight, titles
// readable, and the picture as its reviewed reference shows it.
TEST_F(NewItemScene, TheShortcutsMenuKeepsTheRulesOfLookInLightAndDark) {
    finder->openFolder(work);
    scene.settle();
    for (auto [appearance, suffix] :
         {std::pair{mac::Appearance::aqua, "-light"}, std::pair{mac::Appearance::darkAqua, "-dark"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        newItem->showMenuForFinder();
        mac::Menu* menu = mac::Menu::openMenu();
        ASSERT_NE(menu, nullptr) << suffix;
        mac::Window* shown = nullptr;
        // The menu object does not give its window here, so the window is picked out by being
        // visible, at the level of pop-up menus and titled "New".
        for (const auto& window : mac::AppWindows::all())
            if (window->isVisible() && window->level() == mac::WindowLevel::popUpMenu &&
                window->title() == "New")
                shown = window.get();
        ASSERT_NE(shown, nullptr) << suffix;
        cv::ExplorerLog look;
        // The rules write a line to the log for each breach they find, so an empty log means the
        // menu passed.
        cv::LookRules(look).check(*shown, "New menu");
        EXPECT_TRUE(look.lines().empty()) << suffix << ": " << ::testing::PrintToString(look.lines());
        // Each appearance has a reference of its own, "new-menu-light" and "new-menu-dark",
        // compared at scale 2.
        EXPECT_TRUE(
            cv::test::matchesReference(mac::renderWindow(*shown, 2), std::string("new-menu") + suffix));
        // Closed before the next round, so that the window found then is one drawn in the other
        // appearance.
        menu->cancelTracking();
    }
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

TEST_F(NewItemScene, TheShortcutOpensBesideTheFrontWindowWhenThePointerIsElsewhere) {
    uint32_t w = finder->openFolder(work);
    scene.settle();
    const auto* win = scene.windows().window(w);
    std::optional<mac::Point> shownAt;
    // Notes where the menu's window appears at the moment it opens. The observer is also told of
    // closings and may come without a view, and both are passed over.
    mac::Menu::setOpenObserver([&](mac::Menu&, bool open, mac::View* view, mac::Point) {
        if (open && view && view->window())
            shownAt = view->window()->frame().origin;
    });
    // Just beyond the window's corner, so the pointer is not over the window and cannot decide the
    // place.
    scene.moveMouse({win->frame.maxX() + 50, win->frame.maxY() + 20});
    newItem->showMenuForFinder();
    // The observer refers to local variables of this test and must not outlive them.
    mac::Menu::setOpenObserver(nullptr);
    mac::Menu* menu = mac::Menu::openMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->item(0)->title(), "New in “Work”");
    menu->cancelTracking();
    ASSERT_TRUE(shownAt);
    // 120 points left of and 100 points above the window's centre, in screen coordinates.
    EXPECT_EQ(shownAt->x, win->frame.midX() - 120);
    // The scene measures y downwards from the top of its 900-point screen, the menu's window
    // upwards from the bottom. A centre at y = 400 is thus 600 from the bottom, and 100 points
    // above it is 700.
    EXPECT_EQ(shownAt->y, 900 - win->frame.midY() + 100);
}

}  // namespace

namespace {

// Finder keeps the folders its windows showed; a window found only by its title is looked up
// there, by name and bookmark, skipping entries that no longer lead to a folder.
TEST_F(NewItemScene, RecentFoldersAreFoundByNameThroughTheirBookmarks) {
    // Two folders share the name "Work", so the order in which they were shown has to settle which
    // one is found.
    fs::create_directories(home.root() / "Downloads" / "Work");
    finder->openFolder(home.root() / "Downloads" / "Work");
    finder->openFolder(work);
    scene.settle();
    EXPECT_EQ(cv::NewItem::recentFolder("Work"), work) << "the latest first";
    fs::remove_all(work);
    // The newest entry's bookmark leads nowhere now, so the search goes on to the older entry of
    // the same name.
    EXPECT_EQ(cv::NewItem::recentFolder("Work"), home.root() / "Downloads" / "Work");
    EXPECT_EQ(cv::NewItem::recentFolder("work"), std::nullopt) << "names compare exactly";
    EXPECT_EQ(cv::NewItem::recentFolder("Elsewhere"), std::nullopt);

    // Entries of the wrong shape are passed over.
    auto finderPrefs = mac::Preferences::domain(mac::Preferences::finderDomain);
    using D = mac::PrefValue::Dictionary;
    const std::string fake = "not a bookmark";
    // Four entries fail in different ways: plain text instead of a dictionary, a dictionary
    // without a bookmark, bytes that are no bookmark, and a number as the name. The last one
    // carries a real bookmark, so only the type of its name rules it out.
    finderPrefs.set("FXRecentFolders",
                    mac::PrefValue(mac::PrefValue::List{
                        mac::PrefValue("Work"), mac::PrefValue(D{{"name", mac::PrefValue("Work")}}),
                        mac::PrefValue(D{{"name", mac::PrefValue("Work")},
                                         {"file-bookmark",
                                          mac::PrefValue(mac::PrefValue::Bytes(fake.begin(), fake.end()))}}),
                        mac::PrefValue(D{{"name", mac::PrefValue(int64_t{3})},
                                         {"file-bookmark",
                                          mac::PrefValue(*mac::Bookmark::create(home.root().string()))}})}));
    EXPECT_EQ(cv::NewItem::recentFolder("Work"), std::nullopt);
    // Here the whole value is text instead of a list, which must give no result either.
    finderPrefs.set("FXRecentFolders", mac::PrefValue("Work"));
    EXPECT_EQ(cv::NewItem::recentFolder("Work"), std::nullopt);
}

TEST_F(NewItemScene, YourTemplatesMakesTheFolderOnceAndOffersItsFiles) {
    fs::path templates = cv::NewItem::templatesFolder();
    auto menu = newItem->makeMenu(work);
    // The folder does not exist yet, so this first use makes it, writes the explanation into it
    // and opens it.
    ASSERT_TRUE(menu->itemWithTitle("Your Templates…")->perform());
    std::ifstream about(templates / "About this folder.txt");
    std::string text((std::istreambuf_iterator<char>(about)), {});
    EXPECT_TRUE(text.starts_with("Files you put in this folder appear in Corvalen's New menu")) << text;
    EXPECT_TRUE(text.ends_with("you use often.\n"));
    EXPECT_FALSE(scene.desktop().workspace().openedURLs.empty());

    // An existing folder is opened unchanged.
    std::ofstream(templates / "About this folder.txt") << "mine";
    std::ofstream(templates / "Checklist") << "- [ ] one";
    // Takes the template's name in the target folder, so the copy has to be numbered.
    std::ofstream(work / "Checklist") << "taken";
    // A second use must not write the explanation again, or the user's own text in it would be
    // lost.
    ASSERT_TRUE(newItem->makeMenu(work)->itemWithTitle("Your Templates…")->perform());
    std::ifstream kept(templates / "About this folder.txt");
    std::string mine;
    kept >> mine;
    EXPECT_EQ(mine, "mine");

    // Choosing a template copies it under the next free name and reveals it.
    menu = newItem->makeMenu(work);
    ASSERT_TRUE(menu->itemWithTitle("Checklist")->perform());
    // The template has no file extension, so the number goes at the very end of the name.
    std::ifstream copy(work / "Checklist (2)");
    std::string line;
    std::getline(copy, line);
    EXPECT_EQ(line, "- [ ] one");
    EXPECT_TRUE(waitFor([&] { return finder->isRenaming(); }));
    // Opening the templates folder twice counted nothing; only the copied template is a use.
    EXPECT_EQ(uses, 1);
}

// A folder in the templates folder is a template too: it is copied whole, under a free name.
TEST_F(NewItemScene, AFolderTemplateIsCopiedWithEverythingInIt) {
    fs::path project = cv::NewItem::templatesFolder() / "Project";
    fs::create_directories(project / "Drafts");
    std::ofstream(project / "Plan.txt") << "plan";
    std::ofstream(project / "Drafts" / "one.txt") << "one";
    // The link is relative, so inside a copy it points at the copy's own plan.
    fs::create_symlink("Plan.txt", project / "Link to plan");
    // The template is chosen twice. The second time its name is taken by the first copy, so the
    // folder is numbered just as a file would be.
    for (const char* made : {"Project", "Project (2)"}) {
        SCOPED_TRACE(made);
        auto menu = newItem->makeMenu(work);
        ASSERT_NE(menu->itemWithTitle("Project"), nullptr);
        ASSERT_TRUE(menu->itemWithTitle("Project")->perform());
        std::ifstream plan(work / made / "Plan.txt"), one(work / made / "Drafts" / "one.txt");
        std::string a, b;
        plan >> a;
        one >> b;
        // A file that was not copied leaves its string empty, so "planone" needs both the top
        // level and the subfolder.
        EXPECT_EQ(a + b, "planone");
        // The link has to arrive as a link, not as a second copy of the file it points to.
        EXPECT_TRUE(fs::is_symlink(work / made / "Link to plan"));
    }
    EXPECT_TRUE(fs::exists(project / "Plan.txt")) << "the template stays";
}

}  // namespace
