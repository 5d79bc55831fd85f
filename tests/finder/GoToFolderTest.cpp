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
