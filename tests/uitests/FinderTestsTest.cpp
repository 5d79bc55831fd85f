// The scripted Finder tests ("finder" and "newitem") run by the self-test on a simulated Mac:
// their SKIP and failure paths, the user's pasteboard, Bin, exclusions and clipboard history
// across a run, what goes out after the user stops it, and pictures of the screen they drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "main/selftest/SelfTestHooks.h"
#include "main/uitests/ScriptedTests.h"
#include "platform/AtomicFile.h"
#include "platform/FileLocations.h"
#include "platform/Pasteboard.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/ui/Appearance.h"
#include "tests/uitests/ScriptedScene.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;
using Entries = std::vector<std::vector<std::pair<std::string, mac::Bytes>>>;

Entries pasteboardEntries() {
    Entries out;
    for (const auto& item : mac::Pasteboard::general().items())
        out.push_back(item.entries());
    return out;
}

// What a user may have copied: rich text with its plain text, and a picture in two types.
Entries copyRichTextAndImage() {
    mac::PasteboardItem text, picture;
    text.setData(mac::PasteboardType::rtf, {'{', '\\', 'r', 't', 'f', '1', ' ', 'h', 'i', '}', 0, 0xFF});
    text.setString(mac::PasteboardType::string, "hi");
    picture.setData(mac::PasteboardType::png, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 1, 2});
    picture.setData(mac::PasteboardType::tiff, {'I', 'I', 42, 0, 8, 0, 0, 0});
    auto general = mac::Pasteboard::general();
    general.clearContents();
    general.writeItems({text, picture});
    return pasteboardEntries();
}

std::vector<std::string> itemNames(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FinderTestsTest : public ScriptedScene {
  protected:
    void TearDown() override {
        if (watch)
            watch->invalidate();
        mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
        ScriptedScene::TearDown();
    }

    // The result lines of a run of `parts`, without notes.
    std::vector<std::string> resultLines(const std::set<std::string>& parts) { return results(run(parts)); }

    // The titles of Finder's windows that show one of the tests' folders.
    std::vector<std::string> testWindows() {
        std::vector<std::string> out;
        for (uint32_t window : finder->windows())
            if (const auto* shown = scene->windows().window(window)) {
                const std::string& title = shown->spec.title;
                if (title == "Folder A" || title == "Folder B" || title == "New Item Test" ||
                    title.starts_with("CorvalenTest."))
                    out.push_back(title);
            }
        return out;
    }

    // Calls `body` once, the first time `ready` holds while the run loop turns.
    void onceWhen(std::function<bool()> ready, std::function<void()> body) {
        watch = mac::mainLoop().scheduleTimer(0.05, true, [ready, body, done = false](mac::Timer&) mutable {
            if (!done && ready()) {
                done = true;
                body();
            }
        });
    }

    mac::TimerRef watch;
};

// Finder quit before the run: revealing the first file starts it again, so only the cut, made
// before Finder was back, fails (and with it the rename and Delete are left out). When it cannot
// start at all, the sections that need it are left out and the New menu's check says why.
TEST_F(FinderTestsTest, FinderNotRunning) {
    launch();
    const std::string cutFailed =
        "FAIL  Cut and paste moves a file  (in A: true, in B: false, front at ⌘X: ?, at ⌘V: ?)";
    auto& workspace = scene->desktop().workspace();
    ASSERT_TRUE(workspace.terminate(finder->pid()));
    scene->settle();
    auto lines = resultLines({"finder", "newitem"});
    EXPECT_EQ(notPassed(lines), std::vector<std::string>{cutFailed});
    EXPECT_EQ(lines.size(), 24u);
    auto running = TestOperations::runningApp(TestOperations::finderID);
    ASSERT_TRUE(running);
    finder = dynamic_cast<mac::sim::Finder*>(scene->desktop().app(running->processIdentifier()));
    ASSERT_TRUE(finder);
    EXPECT_EQ(testWindows(), std::vector<std::string>{});

    ASSERT_TRUE(workspace.terminate(finder->pid()));
    scene->settle();
    workspace.uninstall(mac::sim::Finder::bundleID);
    lines = resultLines({"finder", "newitem"});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], cutFailed);
    EXPECT_EQ(lines[1], "FAIL  Enter opens the selected file");
    EXPECT_TRUE(lines[2].starts_with("PASS  Right-click › New: makes New Text Document.txt")) << lines[2];
    EXPECT_EQ(lines[3],
              "FAIL  Right-click › New: Finder's menu makes a Text Document in the folder  (Finder "
              "isn't running)");
    EXPECT_FALSE(TestOperations::runningApp(TestOperations::finderID));
}

// A user's pasteboard, Bin, exclusion of Finder and clipboard history are as before after a
// run of both tests, and every line passes.
TEST_F(FinderTestsTest, TheUsersStateIsAsBeforeAfterARun) {
    struct Row {
        const char* what;
        // Sets the user's state up; answers the check that it is the same after the run.
        std::function<std::function<void()>(AppDelegate&)> set;
    };
    const fs::path bin = mac::FileLocations::bin();
    const std::vector<Row> rows = {
        {"the pasteboard holds rich text and an image",
         [](AppDelegate&) -> std::function<void()> {
             const Entries before = copyRichTextAndImage();
             return [before] { EXPECT_EQ(pasteboardEntries(), before); };
         }},
        {"the Bin is empty",
         [bin](AppDelegate&) -> std::function<void()> {
             fs::remove_all(bin);
             fs::create_directories(bin);
             return [bin] { EXPECT_EQ(itemNames(bin), std::vector<std::string>{}); };
         }},
        {"the Bin holds a renamed.txt of the user's",
         [bin](AppDelegate&) -> std::function<void()> {
             fs::remove_all(bin);
             fs::create_directories(bin);
             mac::writeFileAtomically(bin / "renamed.txt", "the user's own");
             return [bin] {
                 EXPECT_EQ(itemNames(bin), std::vector<std::string>{"renamed.txt"});
                 std::ifstream in(bin / "renamed.txt");
                 EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's own");
             };
         }},
        {"the clipboard history holds the user's copies",
         [this](AppDelegate& app) -> std::function<void()> {
             app.core.switches.setOn(Fix::clipboardHistory, true);
             for (const char* clip : {"first of mine", "second of mine"}) {
                 mac::Pasteboard::general().clearContents();
                 mac::Pasteboard::general().setString(clip);
                 scene->wait(1.0);
             }
             const std::deque<std::string> before = app.core.clipboardHistory.items();
             EXPECT_EQ(before.size(), 2u);
             return [&app, before, this] {
                 scene->wait(1.0);
                 EXPECT_EQ(app.core.clipboardHistory.items(), before);
                 EXPECT_TRUE(app.core.clipboardHistory.isRecording());
             };
         }},
        {"Finder is excluded",
         [](AppDelegate& app) -> std::function<void()> {
             app.core.excludedApps.add(TestOperations::finderID);
             return [&app] {
                 EXPECT_TRUE(app.core.excludedApps.contains(TestOperations::finderID));
                 app.core.excludedApps.refresh();
                 EXPECT_TRUE(app.core.excludedApps.contains(TestOperations::finderID)) << "stored";
             };
         }},
    };
    launch();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto same = row.set(*delegate);
        const auto lines = resultLines({"finder", "newitem"});
        EXPECT_EQ(lines.size(), 26u);
        EXPECT_EQ(notPassed(lines), std::vector<std::string>{});
        same();
        EXPECT_EQ(testWindows(), std::vector<std::string>{});
    }
}

TEST_F(FinderTestsTest, ATextEditTheUserHasOpenIsLeftAlone) {
    const auto [textEdit, window] = usersTextEdit();
    ASSERT_TRUE(textEdit);
    launch();
    const auto lines = resultLines({"finder"});
    EXPECT_EQ(notPassed(lines),
              std::vector<std::string>{"SKIP  Enter opens a file: TextEdit is already open"});
    EXPECT_EQ(lines.size(), 24u);
    for (const auto& line : lines)
        EXPECT_EQ(line.find("Enter opens the selected file"), std::string::npos) << line;
    ASSERT_TRUE(TestOperations::runningApp(TestOperations::textEditID));
    EXPECT_EQ(textEdit->view(window)->utf8(), "my own notes");
    EXPECT_EQ(textEdit->windows().size(), 1u);
}

// A part run before the test under scrutiny, changing what the test finds.
SelfTestPart before(std::function<void(const fs::path&)> body) {
    return {"before", std::move(body), true, {}};
}

// The user switched the New menu off: the check of Finder's menu switches it on for itself,
// passes, and leaves it off again, with its windows closed.
TEST_F(FinderTestsTest, WithTheNewMenuOffFindersMenuIsCheckedAndTheSwitchStaysOff) {
    launch();
    setOn(Fix::newItem, false);
    auto parts = scriptedTests(*delegate);
    // A Finder window already shows the test's folder when the test begins.
    parts.insert(parts.begin(), before([this](const fs::path& folder) {
                     fs::create_directories(folder / "New Item Test");
                     finder->openFolder(folder / "New Item Test");
                     scene->settle();
                 }));
    delegate->selfTest.setParts(parts);
    const auto lines = resultLines({"before", "newitem"});
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(
        lines[0].starts_with("PASS  Right-click › New: makes New Text Document.txt, then (2), and a "
                             "blank document  (New Text Document.txt, New Text Document (2).txt, "))
        << lines[0];
    EXPECT_TRUE(
        lines[1].starts_with("PASS  Right-click › New: Finder's menu makes a Text Document in the folder"))
        << lines[1];
    EXPECT_FALSE(delegate->core.switches.isSwitchedOn(Fix::newItem));
    EXPECT_EQ(testWindows(), std::vector<std::string>{});
    EXPECT_FALSE(finder->contextMenu());
}

// Escape three times at several moments of each test: the rest is written as stopped, the
// clean-up ran, the pasteboard and the Bin are the user's again and after the stop only releases
// went out.
TEST_F(FinderTestsTest, AfterAStopOnlyReleasesGoOutAndThePasteboardComesBack) {
    const fs::path bin = mac::FileLocations::bin();
    fs::create_directories(bin);
    launch();
    recordPosted();
    const std::vector<std::pair<std::string, double>> moments = {
        {"finder", 1.0},  {"finder", 4.5},  {"finder", 12.0}, {"finder", 20.0}, {"finder", 31.0},
        {"newitem", 0.5}, {"newitem", 2.5}, {"newitem", 3.5}, {"newitem", 4.5},
    };
    for (const auto& [part, seconds] : moments) {
        SCOPED_TRACE(part + " at " + std::to_string(seconds));
        const Entries user = copyRichTextAndImage();
        posted.clear();
        mac::mainLoop().asyncAfter(seconds, [] { SelfTestHooks::pressEscapeThreeTimes(); });
        const auto lines = resultLines({part});
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines.back().find("  (stopped with Esc)"), std::string::npos) << lines.back();
        EXPECT_FALSE(delegate->core.selfTest.stopped);
        EXPECT_EQ(pasteboardEntries(), user);
        EXPECT_EQ(itemNames(bin), std::vector<std::string>{});
        EXPECT_EQ(testWindows(), std::vector<std::string>{});
        EXPECT_FALSE(finder->contextMenu());
        EXPECT_FALSE(delegate->addressBar.isShowing());
        EXPECT_FALSE(TestOperations::runningApp(TestOperations::textEditID));
        expectOnlyReleasesAfterStop(0x1E0000);
    }
}

// The screen as the tests drive it, in light and dark: Finder's context menu open on New ›
// Text Document, and the address bar over Finder.
TEST_F(FinderTestsTest, PicturesOfTheMenuAndTheAddressBar) {
    const fs::path out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "uitests";
    fs::create_directories(out);
    launch();
    for (auto [appearance, name] :
         {std::pair{mac::Appearance::aqua, "light"}, std::pair{mac::Appearance::darkAqua, "dark"}}) {
        SCOPED_TRACE(name);
        mac::AppearanceCenter::setSystem(appearance);
        // Whether this run wrote each picture: the files themselves are shared with the other
        // runs of this test that ctest may start at the same time.
        bool menuWritten = false, barWritten = false;
        const fs::path menu = out / (std::string("newitem-finder-menu-") + name + ".png");
        const fs::path bar = out / (std::string("finder-address-bar-") + name + ".png");
        onceWhen([this] { return finder->contextSubmenuWindow() != 0; },
                 [&] { menuWritten = scene->writePng(menu.string(), 1); });
        run({"newitem"});
        onceWhen([this] { return delegate->addressBar.isShowing(); },
                 [&] { barWritten = scene->writePng(bar.string(), 1); });
        run({"finder"});
        watch->invalidate();
        EXPECT_TRUE(menuWritten);
        EXPECT_TRUE(barWritten);
    }
}

}  // namespace
}  // namespace cv::test
