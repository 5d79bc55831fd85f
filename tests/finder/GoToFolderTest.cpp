#include "main/finder/FinderWindowFolder.h"
#include "platform/Workspace.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/finder/NewItemScene.h"

using namespace newitem_test;
using cv::FinderWindowFolder::openInFinder;

namespace {

class GoToFolder : public NewItemScene {
  protected:
    fs::path keyFolder() {
        auto* b = finder->browser(finder->keyWindow());
        return b ? b->folder() : fs::path();
    }
};

TEST_F(GoToFolder, TypesThePathIntoFindersGoToFolderField) {
    fs::create_directories(work / "Sub folder");
    finder->openFolder(home.root() / "Documents");
    scene.settle();
    openInFinder((work / "Sub folder").string(), finder->pid(), mac::mainLoop());
    EXPECT_TRUE(waitFor([&] { return keyFolder() == work / "Sub folder"; }, 3)) << keyFolder();
}

TEST_F(GoToFolder, AnApplicationBroughtForwardMeanwhileGetsNoText) {
    finder->openFolder(home.root() / "Documents");
    scene.settle();
    std::ofstream(work / "note.txt") << "";
    ASSERT_TRUE(mac::Workspace::openFiles({(work / "note.txt").string()}));
    auto textEdit = mac::RunningApplication::withBundleIdentifier(mac::sim::TextEdit::bundleID).at(0);
    scene.desktop().activate(finder->pid());
    scene.settle();
    openInFinder(work.string(), finder->pid(), mac::mainLoop());
    // Right after Command-Shift-G, before Finder's field has the keys, the user switches away.
    mac::mainLoop().asyncAfter(0.17, [&] { textEdit.activate(); });
    scene.wait(2.5);  // past the last of the checks
    auto* app = static_cast<mac::sim::TextEdit*>(scene.desktop().app(textEdit.processIdentifier()));
    for (uint32_t w : scene.windows().windowsOf(textEdit.processIdentifier()))
        if (auto* view = app->view(w)) {
            EXPECT_TRUE(view->text().empty());
        }
    EXPECT_NE(keyFolder(), work);
}

// Keys posted later go only where they were meant: a switch to TextEdit before Command-Shift-G,
// while the field opens, or after the path was typed but before Return leaves TextEdit's
// document untouched and Finder where it was.
TEST_F(GoToFolder, ASwitchAtAnyStepEndsTheChainAndNothingReachesTextEdit) {
    std::ofstream(work / "note.txt") << "";
    ASSERT_TRUE(mac::Workspace::openFiles({(work / "note.txt").string()}));
    auto textEdit = mac::RunningApplication::withBundleIdentifier(mac::sim::TextEdit::bundleID).at(0);
    auto* editor = static_cast<mac::sim::TextEdit*>(scene.desktop().app(textEdit.processIdentifier()));
    const fs::path target = work / "Target";
    fs::create_directories(target);
    const mac::AXElement finderApp = mac::AXElement::application(finder->pid());
    auto fieldHoldsPath = [&] {
        auto focused = finderApp.get<mac::AXElement>("AXFocusedUIElement");
        return focused && focused->get<std::string>("AXValue") == target.string();
    };
    const struct {
        const char* name;
        double after;  // seconds after the start; negative: once the path is in the field
    } rows[] = {{"before Command-Shift-G", 0.05}, {"while the field opens", 0.17}, {"before Return", -1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        finder->openFolder(home.root() / "Documents");
        scene.desktop().activate(finder->pid());
        scene.settle();
        const fs::path before = keyFolder();
        openInFinder(target.string(), finder->pid(), mac::mainLoop());
        if (row.after >= 0) {
            scene.wait(row.after);
        } else {
            ASSERT_TRUE(waitFor(fieldHoldsPath, 2));
        }
        textEdit.activate();
        scene.wait(2.5);  // past the last of the checks
        for (uint32_t w : scene.windows().windowsOf(textEdit.processIdentifier()))
            if (auto* view = editor->view(w)) {
                EXPECT_EQ(view->utf8(), "");
            }
        EXPECT_EQ(keyFolder(), before);
    }
}

}  // namespace

namespace {

TEST_F(GoToFolder, AbsolutePathsNameTheSimulatedMacsOwnFolders) {
    finder->openFolder(work);
    scene.settle();
    // "/" is the simulated Mac's root, never the machine's; other paths are taken from there.
    for (auto [typed, expected] : {std::pair<std::string, fs::path>{"/", home.root()},
                                   std::pair<std::string, fs::path>{"/Documents/Work", work},
                                   std::pair<std::string, fs::path>{work.string(), work}}) {
        finder->openFolder(home.root() / "Documents");
        scene.settle();
        openInFinder(typed, finder->pid(), mac::mainLoop());
        EXPECT_TRUE(waitFor([&] { return keyFolder() == expected; }, 3))
            << typed << " showed " << keyFolder();
    }
}

}  // namespace
