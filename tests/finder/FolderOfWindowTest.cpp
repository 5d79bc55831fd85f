#include <gtest/gtest.h>

#include "main/finder/FinderWindowFolder.h"
#include "platform/sim/Scene.h"
#include "tests/support/AXTreeApp.h"

namespace {

using cv::FinderWindowFolder::folderPath;
using cv::test::AXTreeApp;

class FolderOfWindow : public ::testing::Test {
  protected:
    FolderOfWindow() {
        scene.addScreen(1440, 900);
        app = &scene.launch<AXTreeApp>();
    }

    // Every call opens another window, so one tree can be asked about under several titles.
    mac::AXElement window(const std::string& title, const std::string& document = "") {
        mac::sim::WindowSpec spec;
        spec.title = title;
        spec.document = document;
        spec.frame = {100, 100, 600, 400};
        uint32_t w = scene.openWindow(*app, spec);
        return app->axElement(w, 0);
    }

    void files(uint32_t parent, const std::string& folder, int count) {
        for (int i = 0; i < count; ++i)
            app->add(parent, "file://" + folder + "/f" + std::to_string(i) + ".txt");
    }

    mac::sim::Scene scene;
    AXTreeApp* app = nullptr;
};

TEST_F(FolderOfWindow, TheDocumentAttributeAnswersFirst) {
    files(0, "/elsewhere", 3);
    // The percent escape is decoded and the closing slash dropped; the three items in /elsewhere
    // have no say.
    EXPECT_EQ(folderPath(window("My Folder", "file:///Users/me/My%20Folder/")), "/Users/me/My Folder");
}

TEST_F(FolderOfWindow, TheFolderHoldingMostItemsUnderTheTitleWins) {
    // Sidebar entries are folders of the home; an expanded subfolder's items count for it.
    uint32_t sidebar = app->add(0);
    for (const char* place : {"Desktop", "Documents", "Downloads"})
        app->add(sidebar, std::string("file:///Users/me/") + place + "/");
    uint32_t content = app->add(0);
    uint32_t list = app->add(content);
    files(list, "/Users/me/Documents", 12);
    uint32_t expanded = app->add(list);
    files(expanded, "/Users/me/Documents/Projects", 20);
    EXPECT_EQ(folderPath(window("Documents")), "/Users/me/Documents");
    EXPECT_EQ(folderPath(window("Projects")), "/Users/me/Documents/Projects");
    EXPECT_EQ(folderPath(window("me")), "/Users/me") << "the sidebar's folders lie in the home";
    EXPECT_EQ(folderPath(window("Nothing")), std::nullopt);
}

TEST_F(FolderOfWindow, TheWalkKeepsToItsLimits) {
    // Only the first 40 children of a container are read.
    uint32_t big = app->add(0);
    files(big, "/a/Docs", 40);
    files(big, "/a/Late", 30);
    EXPECT_EQ(folderPath(window("Docs")), "/a/Docs");
    // The 40 Docs items use up the container's allowance, so the first Late item is its 41st
    // child.
    EXPECT_EQ(folderPath(window("Late")), std::nullopt);

    // Nothing below depth 10 is read.
    uint32_t parent = 0;
    for (int depth = 1; depth <= 10; ++depth)
        parent = app->add(parent);
    // The chain of containers reaches depth 10, which puts this item at depth 11.
    app->add(parent, "file:///deep/Deep/x.txt");
    EXPECT_EQ(folderPath(window("Deep")), std::nullopt);
}

TEST_F(FolderOfWindow, AtMost1499ElementsAreExamined) {
    // 37 groups of 40 items: the visits run out in the 37th group, whose folder cannot win.
    for (int g = 0; g < 37; ++g) {
        // A full group costs 41 visits, itself and its 40 items. 36 of them take 36 × 41 = 1476,
        // leaving at most 23 of the 1499 for the rest.
        uint32_t group = app->add(0);
        files(group, g < 36 ? "/many/Many" : "/many/Last", 40);
    }
    EXPECT_EQ(folderPath(window("Many")), "/many/Many");
    // This is the 38th child of the root, within the limit of 40 children, so it is the count of
    // visits that shuts it out.
    uint32_t late = app->add(0);
    files(late, "/many/Later", 1);
    EXPECT_EQ(folderPath(window("Later")), std::nullopt);
}

}  // namespace
