/*
 * Runs save panels, open panels and a popover without a user and checks which choices they accept
 * and where the popover lands. The fixture builds a small folder of real files, because the
 * panels' answers depend on what exists on disk. Each panel test queues its choice in ModalScript
 * first and then calls runModal, whose response tells whether the panel took it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/RunLoop.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Popover.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/StatusItem.h"

namespace mac {
namespace {

namespace fs = std::filesystem;

class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RunLoop::resetMain(std::make_unique<VirtualClock>());
        // The process id keeps test runs that go on at the same time out of each other's folders.
        folder = fs::temp_directory_path() / ("corvalen-panel-" + std::to_string(::getpid()));
        fs::create_directories(folder / "sub");
        // The stream is a temporary, so the file is written and closed by the end of the
        // statement.
        std::ofstream(folder / "settings.json") << "{}";
        std::ofstream(folder / "notes.txt") << "x";
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(PanelTest, SavePanelTakesAFolderAndAPlainName) {
    struct Case {
        fs::path choice;
        bool accepted;
    };
    // The target need not exist, but its folder must, and its extension must be allowed: the
    // second case fails on "txt" alone and the third on the folder alone.
    for (const Case& c : {Case{folder / "export.json", true}, Case{folder / "export.txt", false},
                          Case{folder / "missing" / "export.json", false}}) {
        SavePanel panel;
        panel.allowedExtensions = {"json"};
        sim::ModalScript::choosePaths({c.choice.string()});
        int response = panel.runModal();
        EXPECT_EQ(response == PanelResponse::ok, c.accepted) << c.choice;
        if (c.accepted) {
            EXPECT_EQ(panel.path(), c.choice.string());
        }
    }
    SavePanel cancelled;
    sim::ModalScript::cancelPanel();
    EXPECT_EQ(cancelled.runModal(), PanelResponse::cancel);
}

TEST_F(PanelTest, OpenPanelAcceptsOnlyWhatItMayChoose) {
    struct Case {
        std::vector<fs::path> choice;
        bool directories;
        bool multiple;
        bool accepted;
    };
    // Folders pass by their own flag and not by extension: "sub" is accepted once directories are
    // allowed, although only "json" is listed. The two-item choice is refused until multiple
    // selection is on as well.
    const Case cases[] = {
        {{folder / "settings.json"}, false, false, true},
        {{folder / "notes.txt"}, false, false, false},
        {{folder / "sub"}, false, false, false},
        {{folder / "sub"}, true, false, true},
        {{folder / "settings.json", folder / "sub"}, true, false, false},
        {{folder / "settings.json", folder / "sub"}, true, true, true},
        {{folder / "gone.json"}, false, false, false},
    };
    for (const Case& c : cases) {
        OpenPanel panel;
        panel.allowedExtensions = {"json"};
        panel.canChooseDirectories = c.directories;
        panel.allowsMultipleSelection = c.multiple;
        std::vector<std::string> paths;
        for (auto& p : c.choice)
            paths.push_back(p.string());
        sim::ModalScript::choosePaths(paths);
        // The failure message takes the first path, so every case needs at least one.
        EXPECT_EQ(panel.runModal() == PanelResponse::ok, c.accepted) << paths.front();
        if (c.accepted) {
            EXPECT_EQ(panel.paths(), paths);
        }
    }
}

TEST_F(PanelTest, PopoverHangsBelowTheStatusItem) {
    auto item = StatusBar::statusItem();
    item->button()->setTitle("C");
    // Places the status items after the title has changed the button, so the frame read below is
    // the one the popover was hung from.
    StatusBar::arrange();
    Popover popover;
    popover.contentView = make<View>();
    popover.contentSize = {320, 180};
    popover.show(item->button()->bounds(), *item->button(), RectEdge::minY);
    ASSERT_TRUE(popover.isShown());
    Rect button = item->window().frame();
    Rect shown = popover.window().frame();
    EXPECT_EQ(shown.size, (Size{320, 180}));
    // Screen y grows upwards, so below the button means that the popover's top edge is less than
    // the button's bottom edge.
    EXPECT_LT(shown.maxY(), button.minY());
    EXPECT_NEAR(shown.midX(), button.midX(), 0.5);
    bool closed = false;
    popover.onClose = [&] { closed = true; };
    popover.close();
    EXPECT_FALSE(popover.isShown());
    EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace mac
