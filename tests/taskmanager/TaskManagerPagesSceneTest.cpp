// The task manager's Performance, Startup apps and Settings pages, the Dock CPU meter with its
// tip, and the self-test hooks, used on a simulated Mac as the user and the self-test do.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "main/taskmanager/CPUTileView.h"
#include "main/taskmanager/MeterTip.h"
#include "main/taskmanager/PerformancePage.h"
#include "main/taskmanager/ProcessesPage.h"
#include "main/taskmanager/StartupPage.h"
#include "main/taskmanager/TaskManager.h"
#include "main/taskmanager/TaskManagerHooks.h"
#include "main/taskmanager/TaskSettingsPage.h"
#include "main/uitests/LookRules.h"
#include "platform/DistributedNotificationCenter.h"
#include "platform/DockTile.h"
#include "platform/FileLocations.h"
#include "platform/LogFiles.h"
#include "platform/Workspace.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/ui/HostWindows.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Rendering.h"
#include "tests/taskmanager/Children.h"
#include "tests/taskmanager/TaskManagerScene.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using Kind = PerformancePage::Kind;

// Drives the task manager's window in a simulated Mac by clicks, control calls and hooks, then
// checks the views, the saved preferences and the files that come out. Tests show a page, let
// samples arrive, and lay the window out before they click or measure. Changing the appearance or
// text size can rebuild the window, so page pointers are fetched again afterwards. Pictures go to
// the output folder, and TearDown clears the Dock tile and the appearance override so that they do
// not reach the next test.
class TaskManagerPagesTest : public test::TaskManagerScene {
  protected:
    // The Dock tile is found by the window's number, so it is cleared before the base class tears
    // the scene down. Some tests open no window, hence the check.
    void TearDown() override {
        if (tm().window())
            mac::DockTile::window(tm().window()->windowNumber()).setContent(std::nullopt);
        mac::AppearanceCenter::setApplication(std::nullopt);
        TaskManagerScene::TearDown();
    }

    TaskManagerHooks& hooks() { return delegate->taskManagerHooks; }
    // The simulated window server's own record of the window, whose frame is in the coordinates
    // that scene clicks use. The window must exist, since it is dereferenced.
    mac::sim::SimWindow const* server() {
        return scene->windows().window(scene->desktop().hostWindows().serverNumber(*tm().window()));
    }
    mac::DockTile tile() { return mac::DockTile::window(tm().window()->windowNumber()); }
    // Minimises the window with its yellow title-bar button.
    void minimise() {
        // The button is found by its offset from the frame's corner, 34 points across and 14 down,
        // so a change to the title bar's layout would break this.
        const mac::Rect frame = server()->frame;
        scene->click({frame.minX() + 34, frame.minY() + 14});
        scene->settle();
    }
    // A file that cannot be opened gives an empty string, so a missing log shows up as a failed
    // comparison.
    std::string read(const fs::path& path) {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Hands the request straight to the handler, with the prefix that a posted name would carry,
    // so no delivery has to be waited for.
    void hook(std::string_view name, std::optional<std::string> object = std::nullopt) {
        hooks().handleHook(name, {std::string(HookRegistry::prefix) + std::string(name), std::move(object)});
    }
};

TEST_F(TaskManagerPagesTest, PerformanceRowsChooseTheFigureOnRealSamples) {
    tm().show(TaskPage::performance);
    // Long enough for the three or more samples checked below to be taken by the real timer.
    scene->wait(3.5);
    PerformancePage* page = tm().performancePage();
    ASSERT_NE(page, nullptr);
    EXPECT_GE(tm().performance().history().size(), 3u);
    EXPECT_EQ(page->bigTitle->stringValue(), "CPU");
    EXPECT_NE(page->items().at(Kind::cpu).value->stringValue().find('%'), std::string::npos);
    EXPECT_TRUE(page->pausedTag->isHidden());

    // The click goes to the row's centre, which is right only after layout.
    layout();
    scene->click(centre(*page->items().at(Kind::disk).row));
    scene->settle();
    EXPECT_EQ(page->kind(), Kind::disk);
    EXPECT_EQ(page->bigTitle->stringValue(), "Disk");
    // A result of 0 from rfind with start 0 means "begins with"; the rest of the subtitle depends
    // on the machine.
    EXPECT_EQ(page->subtitle->stringValue().rfind("Startup disk \u00b7 ", 0), 0u);
    // System colours depend on the appearance, so both sides are resolved for the same one before
    // they are compared.
    EXPECT_EQ(page->bigGraph->colour.resolved(mac::Appearance::aqua),
              mac::Color::systemGreen().resolved(mac::Appearance::aqua));
    // Exactly the chosen row is marked, so the CPU row must have lost its mark.
    for (const auto& [kind, item] : page->items())
        EXPECT_EQ(item.row->isSelected, kind == Kind::disk);
    EXPECT_EQ(page->items().at(Kind::disk).row->layer()->backgroundColor,
              mac::Color::unemphasizedSelectedContentBackground().resolved(mac::Appearance::aqua));
    // The statistics are rebuilt, not piled up: Read, Write and Free space.
    EXPECT_EQ(page->stats->subviews().size(), 3u);
    // With disk idle the graph keeps at least 1 MB/s at its top.
    EXPECT_GE(page->bigGraph->maximum, 1'000'000);

    // The appearance rebuilds the page; the highlight follows it.
    mac::AppearanceCenter::setSystem(mac::Appearance::darkAqua);
    scene->settle();
    // The old pointer belongs to the page before the rebuild, so it must not be used any more.
    page = tm().performancePage();
    ASSERT_NE(page, nullptr);
    // Disk was chosen before the change, but the rebuilt page starts on CPU again, and the
    // highlight must be there in the dark colour.
    EXPECT_EQ(page->items().at(Kind::cpu).row->layer()->backgroundColor,
              mac::Color::unemphasizedSelectedContentBackground().resolved(mac::Appearance::darkAqua));

    // Pictures of every figure in both appearances.
    for (auto appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        scene->settle();
        for (Kind kind : PerformancePage::allKinds) {
            // The page is fetched inside the loop because the change of appearance above can
            // replace it.
            tm().performancePage()->choose(kind);
            layout();
            const std::string name = "performance-" + PerformancePage::title(kind) +
                                     (appearance == mac::Appearance::aqua ? "-light" : "-dark") + ".png";
            EXPECT_TRUE(mac::writeWindowPNG(*tm().window(), (output() / name).string()));
        }
    }
}

// The Memory statistics fit the page at its default width of 860 points, "Pressure" whole: their
// spacing closes up. In a window at its narrowest the last ones wrap onto a second row below the
// first; none reaches past the page's margin. Pictures of both, light and dark.
TEST_F(TaskManagerPagesTest, StatisticsFitTheirRowOrWrap) {
    tm().show(TaskPage::performance);
    scene->wait(1.5);
    ASSERT_NE(tm().performancePage(), nullptr);
    const double defaultWidth = tm().window()->frame().width();
    EXPECT_EQ(defaultWidth, 860);
    // Checks the row in both appearances. The argument wraps says whether a second row is expected
    // at the window's present width.
    auto check = [&](bool wraps, const std::string& picture) {
        for (auto appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
            mac::AppearanceCenter::setSystem(appearance);
            scene->settle();
            PerformancePage* page = tm().performancePage();
            page->choose(Kind::memory);
            layout();
            // The right-hand limit for the statistics, 20 points inside the page's edge.
            const double margin = page->bounds().width() - 20;
            size_t columns = 0;
            std::vector<std::string> names;
            for (const mac::StackView* row : {page->stats.get(), page->statsWrapped.get()}) {
                // A hidden second row may still hold views, so it is left out of the count.
                if (row->isHidden())
                    continue;
                for (const auto& column : row->arrangedSubviews()) {
                    ++columns;
                    // A column's frame is relative to its row, so it is converted to the page's
                    // coordinates before it is held against the margin and the graph. There y
                    // grows downwards, so the graph's maxY is its lower edge.
                    const mac::Rect frame = column->convertTo(column->bounds(), page);
                    EXPECT_LE(frame.maxX(), margin + 0.5) << columns;
                    EXPECT_GE(frame.minY(), page->bigGraph->frame().maxY());
                    EXPECT_LE(frame.maxY(), page->bounds().height());
                }
            }
            // Five statistics must be visible whether or not they wrap, so wrapping loses none and
            // repeats none.
            EXPECT_EQ(columns, 5u);
            EXPECT_EQ(page->statsWrapped->isHidden(), !wraps);
            if (wraps) {
                EXPECT_GE(page->statsWrapped->frame().minY(), page->stats->frame().maxY());
            }
            const std::string name =
                picture + (appearance == mac::Appearance::aqua ? "-light" : "-dark") + ".png";
            EXPECT_TRUE(mac::writeWindowPNG(*tm().window(), (output() / name).string()));
        }
    };
    // This comes first because it relies on the default width, which the resize below gives up.
    check(false, "performance-memory-860");
    const mac::Rect frame = tm().window()->frame();
    // Just the width shrinks; position and height stay, so any wrapping comes from the width.
    tm().window()->setFrame({frame.minX(), frame.minY(), tm().window()->minSize().width, frame.height()});
    check(true, "performance-memory-narrowest");
}

TEST_F(TaskManagerPagesTest, PausedTagStandsOnTheTitlesBaseline) {
    // Set before the window opens, so the page has to be built in its paused state rather than
    // switched to it.
    tm().setUpdateSpeed(UpdateSpeed::paused);
    tm().show(TaskPage::performance);
    layout();
    PerformancePage* page = tm().performancePage();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->pausedTag->isHidden());
    EXPECT_FALSE(tm().isSampling());
    EXPECT_EQ(page->pausedTag->frame().minX(), page->bigTitle->frame().maxX() + 10);
    // The top of a label plus its font's ascender is its baseline. The baselines are compared, not
    // the tops, because labels in fonts of different sizes share the one without sharing the
    // other.
    EXPECT_NEAR(page->pausedTag->frame().minY() + page->pausedTag->font().ascender(),
                page->bigTitle->frame().minY() + page->bigTitle->font().ascender(), 0.5);
    EXPECT_GE(page->bigGraph->frame().height(), 176);
}

TEST_F(TaskManagerPagesTest, DockMeterWhileMinimisedAndTheTipRetires) {
    tm().show();
    settleSample();
    EXPECT_TRUE(tm().tipShowing());
    // Minimising is what the tip suggests, so it both hides the tip and marks it as done.
    minimise();
    ASSERT_TRUE(tm().window()->isMiniaturized());
    EXPECT_FALSE(tm().tipShowing());
    EXPECT_TRUE(tm().tipDone());
    ASSERT_TRUE(tile().hasContent());
    ASSERT_NE(tm().dockMeterView(), nullptr);
    EXPECT_FALSE(tm().dockMeterView()->readings().empty());
    // Two counts are taken, the tile's redraws and the task manager's updates. Both must rise,
    // which shows that new readings are made and also reach the Dock.
    const uint64_t displays = tile().displayCount();
    const int updates = tm().dockMeterUpdates();
    scene->wait(2.6);
    EXPECT_GT(tile().displayCount(), displays);
    EXPECT_GT(tm().dockMeterUpdates(), updates);
    const auto picture = tile().content();
    ASSERT_TRUE(picture);
    const mac::Size size = tile().size();
    // The picture has two pixels for each point of the tile.
    EXPECT_EQ(picture->width, static_cast<int>(size.width * 2));
    const fs::path png = mac::FileLocations::logs() / "Corvalen-dock-meter.png";
    EXPECT_TRUE(mac::writeViewPNG(*tm().dockMeterView(), size, png.string()));
    EXPECT_TRUE(mac::writeViewPNG(*tm().dockMeterView(), size, (output() / "dock-meter.png").string()));

    // Off while minimised: gone at once, not counted; on again: back.
    const int before = tm().dockMeterUpdates();
    // Switching off clears the tile without counting as an update, so the count reflects meter
    // drawings alone.
    tm().setCPUMeterWhenMinimised(false);
    EXPECT_FALSE(tile().hasContent());
    EXPECT_EQ(tm().dockMeterUpdates(), before);
    tm().setCPUMeterWhenMinimised(true);
    EXPECT_TRUE(tile().hasContent());

    // Paused: the meter stays as it was.
    tm().setUpdateSpeed(UpdateSpeed::paused);
    const int paused = tm().dockMeterUpdates();
    // Longer than the 2.6 seconds in which the count rose above, so an unchanged count means that
    // updates have stopped.
    scene->wait(3);
    EXPECT_EQ(tm().dockMeterUpdates(), paused);
    EXPECT_TRUE(tile().hasContent());

    // With the window back on screen the tile's own content must go, so that the Dock shows the
    // usual picture.
    tm().window()->deminiaturize();
    scene->settle();
    EXPECT_FALSE(tile().hasContent());
}

TEST_F(TaskManagerPagesTest, TipShowsOnPagesButSettingsAndRetiresByItsCloseButtonOrTheFourthOpening) {
    tm().show();
    settleSample();
    ASSERT_TRUE(tm().tipShowing());
    layout();
    const double full = tm().window()->contentView()->bounds().height();
    const MeterTip& strip = *tm().tipStrip();
    const mac::View& host = *tm().processesPage()->superview();
    // The page's host ends 12 points above the strip, and the strip ends 12 points above the
    // window's lower edge.
    EXPECT_NEAR(host.frame().maxY(), strip.frame().minY() - 12, 0.5);
    EXPECT_NEAR(strip.frame().maxY(), full - 12, 0.5);
    EXPECT_TRUE(
        mac::writeViewPNG(*tm().tipStrip(), strip.frame().size, (output() / "tip-light.png").string()));
    mac::AppearanceCenter::setSystem(mac::Appearance::darkAqua);
    scene->settle();
    EXPECT_TRUE(
        mac::writeViewPNG(*tm().tipStrip(), strip.frame().size, (output() / "tip-dark.png").string()));

    // Settings hides the tip without marking it done, and its host takes the full height, leaving
    // no gap where the strip stood.
    tm().select(TaskPage::settings);
    layout();
    EXPECT_FALSE(tm().tipShowing());
    EXPECT_EQ(tm().settingsPage()->superview()->frame().maxY(), full);
    tm().select(TaskPage::processes);
    EXPECT_TRUE(tm().tipShowing());
    // Switching the meter off hides the tip; on shows it again.
    tm().setCPUMeterWhenMinimised(false);
    EXPECT_FALSE(tm().tipShowing());
    tm().setCPUMeterWhenMinimised(true);
    EXPECT_TRUE(tm().tipShowing());

    layout();
    EXPECT_LE(tm().tipStrip()->closeButton->frame().maxX(), tm().tipStrip()->bounds().maxX() - 12);
    scene->click(centre(*tm().tipStrip()->closeButton));
    scene->settle();
    EXPECT_FALSE(tm().tipShowing());
    EXPECT_TRUE(tm().tipDone());
    // Clearing the mark alone does not bring the strip back; updateTip applies the new state to
    // the window.
    tm().setTipDone(false);
    tm().updateTip();
    EXPECT_TRUE(tm().tipShowing());
    tm().closeTipForChecks();
    EXPECT_FALSE(tm().tipShowing());

    // The tip is offered on the first three openings only.
    tm().setTipDone(false);
    // The openings earlier in this test were counted as well, so the counter is removed to begin
    // at zero. The window is then closed, so that the first show in the loop is a new opening.
    mac::Preferences::standard().remove("taskManagerMeterTipOpenings");
    tm().window()->close();
    for (int opening = 1; opening <= 4; ++opening) {
        tm().show();
        settleSample();
        // True for openings 1 to 3 and false for the fourth, although the tip was not closed by
        // hand.
        EXPECT_EQ(tm().tipShowing(), opening <= 3) << opening;
        tm().window()->close();
    }
}

TEST_F(TaskManagerPagesTest, TextSizeRebuildsTheWindowScaledFromItsTopLeftCorner) {
    tm().show(TaskPage::settings);
    settleSample();
    // Screen coordinates grow upwards, so the window's top is 250 + 600 = 850, the value kept in
    // top.
    tm().window()->setFrame({200, 250, 900, 600});
    const double top = 850;
    TaskSettingsPage* page = tm().settingsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->textSize->selectedSegment(), 1);
    // The click rebuilds the window, so page is stale from here on and the settings page is asked
    // for again below.
    page->textSize->clickSegment(2);
    scene->settle();
    EXPECT_EQ(mac::Preferences::standard().number("taskManagerTextScale"), 1.2);
    ASSERT_NE(tm().window(), nullptr);
    EXPECT_EQ(tm().page(), TaskPage::settings);
    // The scale goes from 1.0 to 1.2: 900 becomes 1080 and 600 becomes 720. The top stays at 850,
    // so the lower edge moves to 850 - 720 = 130, and the left edge stays at 200.
    EXPECT_EQ(tm().window()->frame(), (mac::Rect{200, top - 720, 1080, 720}));
    EXPECT_TRUE(tm().window()->isVisible());
    ASSERT_NE(tm().settingsPage(), nullptr);
    EXPECT_EQ(tm().settingsPage()->textSize->selectedSegment(), 2);
    layout();
    EXPECT_TRUE(mac::writeWindowPNG(*tm().window(), (output() / "settings-large.png").string()));

    // Small, then Medium, comes back within a point.
    tm().settingsPage()->textSize->clickSegment(0);
    scene->settle();
    tm().settingsPage()->textSize->clickSegment(1);
    scene->settle();
    const mac::Rect back = tm().window()->frame();
    EXPECT_NEAR(back.width(), 900, 1.0);
    EXPECT_NEAR(back.height(), 600, 1.0);
    EXPECT_NEAR(back.maxY(), top, 1.0);

    // Extra Large from a window near the screen's corner stays inside the visible frame.
    tm().window()->setFrame({900, 50, 900, 600});
    tm().settingsPage()->textSize->clickSegment(3);
    scene->settle();
    const mac::Rect visible = mac::AppWindows::mainScreenVisibleFrame();
    const mac::Rect big = tm().window()->frame();
    EXPECT_LE(big.maxX(), visible.maxX());
    EXPECT_GE(big.minY(), visible.minY());
    EXPECT_LE(big.height(), visible.height());
    layout();
    EXPECT_TRUE(mac::writeWindowPNG(*tm().window(), (output() / "settings-extra-large.png").string()));
    mac::AppearanceCenter::setSystem(mac::Appearance::darkAqua);
    scene->settle();
    layout();
    EXPECT_TRUE(mac::writeWindowPNG(*tm().window(), (output() / "settings-extra-large-dark.png").string()));
}

TEST_F(TaskManagerPagesTest, SettingsControlsActAtOnce) {
    // Stored before the window opens. No segment stands for 1.1, yet the control must still show
    // one, and it shows Medium.
    mac::Preferences::standard().set("taskManagerTextScale", 1.1);
    tm().show(TaskPage::settings);
    settleSample();
    layout();
    TaskSettingsPage* page = tm().settingsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->textSize->selectedSegment(), 1);
    EXPECT_TRUE(mac::writeWindowPNG(*tm().window(), (output() / "settings-medium.png").string()));

    // Floating is the level before the setting is touched; the click below must change the open
    // window as well as the preference.
    EXPECT_EQ(tm().window()->level(), mac::WindowLevel::floating);
    scene->click(centre(*page->alwaysOnTop));
    scene->settle();
    EXPECT_EQ(tm().window()->level(), mac::WindowLevel::normal);
    EXPECT_EQ(mac::Preferences::standard().boolean("taskManagerAlwaysOnTop"), false);

    // The fourth segment is Paused, and sampling must stop at once rather than after the next
    // sample.
    page->speed->clickSegment(3);
    EXPECT_FALSE(tm().isSampling());
    EXPECT_EQ(tm().settings().updateSpeed(), UpdateSpeed::paused);

    page->startPage->selectItem(1);
    // Selecting the item in code is followed by its action, as a choice from the menu would be,
    // since it is the action that stores the preference.
    page->startPage->sendAction();
    EXPECT_EQ(mac::Preferences::standard().text("taskManagerStartPage"), "performance");

    page->cpuMeter->performClick();
    EXPECT_FALSE(tm().cpuMeterWhenMinimised());

    // Medium picked over the unknown 1.1 stores 1.0.
    page->textSize->clickSegment(1);
    // Medium already looked selected, so the click must act even though the selected segment does
    // not change.
    EXPECT_EQ(mac::Preferences::standard().number("taskManagerTextScale"), 1.0);
}

TEST_F(TaskManagerPagesTest, StartupPageShowsRunningAppsAndProgramsOnTheirPictures) {
    test::Children children;
    // Starts a real child process for the sampler to find. It belongs to children, which lives
    // until the end of the test.
    const pid_t sleeper = children.sleeping();
    (void)sleeper;
    const fs::path agents = mac::FileLocations::launchAgents();
    fs::create_directories(agents);
    // Writes one job whose program is its sole argument, in either format.
    auto write = [&](const std::string& label, const std::string& program, mac::sim::PlistFormat format) {
        mac::PrefValue::Dictionary job{{"Label", label}, {"ProgramArguments", mac::PrefValue::List{program}}};
        std::ofstream(agents / (label + ".plist"), std::ios::binary)
            << mac::sim::encodePlist(mac::PrefValue(job), format).value();
    };
    // The helper itself does not run. Its row must still say Running because TextEdit, the
    // application around it, is opened below.
    write("com.example.textedit-helper", "/System/Applications/TextEdit.app/Contents/MacOS/helper",
          mac::sim::PlistFormat::binary);
    // The folder in this path need not hold the program, since a program outside a bundle is
    // matched by its file name, here the name of the sleeping child.
    write("org.example.sleeper", "/usr/local/bin/" + children.sleepName(), mac::sim::PlistFormat::xml);
    ASSERT_TRUE(mac::Workspace::openApplication("/System/Applications/TextEdit.app"));
    scene->settle();

    tm().show(TaskPage::startup);
    settleSample();
    StartupPage* page = tm().startupPage();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(page->items().size(), 2u);
    for (int row = 0; row < 2; ++row) {
        // The loop keeps the last text field's string, and an empty text fails the check for a
        // cell without any.
        auto status = page->cell("status", row);
        std::string text;
        for (mac::View* v : mac::allViews(status.get()))
            if (auto* field = dynamic_cast<mac::TextField*>(v))
                text = field->stringValue();
        EXPECT_EQ(text, "Running") << page->items()[row].label;
    }
    // A selected row in the key window: its texts, the impact's own colour among them, read in
    // white on the accent highlight.
    for (int row = 0; row < 2; ++row) {
        // The selection has the accent highlight just in the key window, so the window is made key
        // before the picture is drawn.
        tm().window()->makeKeyAndOrderFront();
        page->table->selectRow(row);
        layout();
        const mac::Bitmap picture = mac::renderWindow(*tm().window(), 2);
        for (size_t column = 0; column < page->table->columns().size(); ++column)
            for (mac::View* v : mac::allViews(page->table->viewAt(int(column), row)))
                if (auto* field = dynamic_cast<mac::TextField*>(v); field && !field->stringValue().empty()) {
                    // The visible part of the field is turned from view coordinates into pixels of
                    // the picture, which has two pixels to a point.
                    const mac::Rect area =
                        cv::LookRules::pixelRect(cv::LookRules::visibleRect(*field, true), *tm().window());
                    EXPECT_GE(cv::LookRules::inkContrast(picture, area, {1, 1, 1, 1}), 4.5)
                        << "\"" << field->stringValue() << "\"";
                }
    }
    // The pictures that follow should show the rows as they normally look, without the highlight.
    page->table->deselectAll();
    for (auto appearance : {mac::Appearance::aqua, mac::Appearance::darkAqua}) {
        mac::AppearanceCenter::setSystem(appearance);
        scene->settle();
        layout();
        EXPECT_TRUE(mac::writeWindowPNG(
            *tm().window(), (output() / (std::string("startup-") +
                                         (appearance == mac::Appearance::aqua ? "light" : "dark") + ".png"))
                                .string()));
    }

    // The page is already selected, so selecting it again must read the folders anew. A missing
    // folder counts as having no items.
    fs::remove_all(agents);
    tm().select(TaskPage::startup);
    layout();
    EXPECT_TRUE(tm().startupPage()->items().empty());
    EXPECT_FALSE(tm().startupPage()->emptyLabel->isHidden());
    EXPECT_TRUE(mac::writeWindowPNG(*tm().window(), (output() / "startup-empty.png").string()));
}

TEST_F(TaskManagerPagesTest, HookObjectsAreParsedSafely) {
    // The whole text must be a whole number, with spaces around it allowed; otherwise the index is
    // 1, as for "2x" or a number too large to hold. Numbers outside the range of sizes, such as -1
    // and 9, pass through unchanged and are left to the code that applies them.
    struct SizeCase {
        std::optional<std::string> object;
        int index;
    } sizes[] = {
        {std::nullopt, 1},           {"2", 2}, {" 3 ", 3}, {"-1", -1}, {"9", 9}, {"abc", 1}, {"2x", 1},
        {"99999999999999999999", 1}, {"", 1}};
    for (const auto& c : sizes)
        EXPECT_EQ(TaskManagerHooks::sizeIndex(c.object), c.index) << c.object.value_or("(none)");
    // A missing, negative or unreadable delay gives 70 seconds, and so do "nan" and "inf". Zero is
    // accepted and anything above 600 is cut to 600. "1e999" is too large for a double, yet it is
    // a written number and so gives 600, unlike "inf".
    struct DelayCase {
        std::optional<std::string> object;
        double delay;
    } delays[] = {{std::nullopt, 70}, {"nan", 70},  {"inf", 70},    {"-inf", 70},
                  {"-5", 70},         {"abc", 70},  {"0", 0},       {"2.5", 2.5},
                  {"600", 600},       {"601", 600}, {"1e308", 600}, {"1e999", 600}};
    for (const auto& c : delays)
        EXPECT_EQ(TaskManagerHooks::pictureDelay(c.object), c.delay) << c.object.value_or("(none)");
    // There is a digit after the point even for whole numbers, so the scales in the log have one
    // form.
    EXPECT_EQ(TaskManagerHooks::decimal(1.0), "1.0");
    EXPECT_EQ(TaskManagerHooks::decimal(1.2), "1.2");
    EXPECT_EQ(TaskManagerHooks::decimal(0.9), "0.9");
    EXPECT_EQ(TaskManagerHooks::decimal(-1), "-1.0");
}

TEST_F(TaskManagerPagesTest, SizeHookLogsTheRebuiltWindowOneSecondLater) {
    // The log must not exist yet, so the lines read later come from this test's requests.
    const fs::path log = mac::LogFiles::path("tmsize", ".log");
    EXPECT_FALSE(fs::exists(log));
    // Posted as a script does: it reaches the task manager's handler.
    ASSERT_TRUE(
        mac::DistributedNotificationCenter::defaultCenter().post("com.corvalen.mac.taskmanagersize", "2"));
    // The posted notification arrives through the main loop, so the loop is drained in short steps
    // until the window appears. It gives up after 400 steps of 2 milliseconds, about 0.8 seconds.
    for (int i = 0; i < 400 && !tm().window(); ++i) {
        ::usleep(2000);
        mac::mainLoop().drain();
    }
    ASSERT_NE(tm().window(), nullptr);
    // The line is logged one second after the resize, so the wait is a little longer.
    scene->wait(1.2);
    std::string text = read(log);
    EXPECT_EQ(text.rfind("size 2 scale 1.2: window set visible true frame {{", 0), 0u) << text;
    // Level 3 is AppKit's floating window level, which the rebuilt window must have kept.
    EXPECT_NE(text.find(" level 3\n"), std::string::npos) << text;

    // The indexes 9 and -1 name no size and leave the scale at 1.2 from the request before. "abc"
    // is read as index 1 and sets 1.0.
    for (const char* object : {"9", "-1", "abc"}) {
        hook("taskmanagersize", object);
        // Waiting after every request lets its line be written before the next one changes the
        // window.
        scene->wait(1.2);
    }
    text = read(log);
    std::vector<std::string> lines;
    std::istringstream in(text);
    // Each line is cut at its first colon, because the frame that follows depends on the screen.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.find(':')));
    EXPECT_EQ(lines, (std::vector<std::string>{"size 2 scale 1.2", "size 9 scale 1.2", "size -1 scale 1.2",
                                               "size 1 scale 1.0"}));
    EXPECT_EQ(tm().page(), TaskPage::settings);
}

TEST_F(TaskManagerPagesTest, PictureHookRestoresAppearanceAndTipAfterOverlappingRequests) {
    // An override that differs from the picture's light appearance, so that restoring it can be
    // told from leaving it alone.
    mac::AppearanceCenter::setApplication(mac::Appearance::darkAqua);
    hook("tmpicture", "5");
    // Until the picture is taken the app is light and the tip is marked done, so neither the
    // user's appearance nor the strip gets into it.
    EXPECT_EQ(mac::AppearanceCenter::application(), mac::Appearance::aqua);
    EXPECT_TRUE(tm().tipDone());
    EXPECT_FALSE(tm().tipShowing());
    EXPECT_EQ(tm().page(), TaskPage::performance);
    // A second request while the first is pending is refused.
    hook("tmpicture", "1");
    // Refusing matters because a second request would save the temporary state, light and with the
    // tip done, as the one to go back to.
    EXPECT_FALSE(hooks().takePicture(1));
    // Two seconds is past the refused request's one second, so a file here would mean that it had
    // run after all.
    scene->wait(2);
    EXPECT_FALSE(fs::exists(mac::LogFiles::path("taskmanager", ".png")));
    // Together 5.5 seconds have passed, just over the first request's five.
    scene->wait(3.5);
    EXPECT_TRUE(fs::exists(mac::LogFiles::path("taskmanager", ".png")));
    // The appearance, the tip's mark and the strip itself are all back, and a new request could be
    // accepted.
    EXPECT_EQ(mac::AppearanceCenter::application(), mac::Appearance::darkAqua);
    EXPECT_FALSE(tm().tipDone());
    EXPECT_TRUE(tm().tipShowing());
    EXPECT_FALSE(hooks().picturePending());
}

TEST_F(TaskManagerPagesTest, SnapshotHookPicturesEveryPageAndClosesTheWindow) {
    // There is no wait before the pictures are read, so the hook must have written them all by the
    // time it returns.
    hook("taskmanagersnapshot");
    const fs::path folder = mac::FileLocations::logs() / "Corvalen-taskmanager";
    for (const char* name : {"taskmanager-processes.png", "taskmanager-performance.png",
                             "taskmanager-startup-apps.png", "taskmanager-settings.png"}) {
        const auto picture = mac::Bitmap::readPNG((folder / name).string());
        // The picture is dereferenced next, so one that is missing or cannot be decoded ends the
        // test.
        ASSERT_TRUE(picture) << name;
        EXPECT_GT(picture->width(), 800) << name;
    }
    ASSERT_NE(tm().window(), nullptr);
    // The window object remains but is closed, and sampling has stopped with it. Settings is the
    // page left selected.
    EXPECT_FALSE(tm().window()->isVisible());
    EXPECT_FALSE(tm().isSampling());
    EXPECT_EQ(tm().page(), TaskPage::settings);
}

TEST_F(TaskManagerPagesTest, EndTaskForChecksQuitsTextEdit) {
    // TextEdit is not running yet, so there is nothing to end and the call must say so.
    EXPECT_FALSE(tm().endTaskForChecks("com.apple.TextEdit"));
    ASSERT_TRUE(mac::Workspace::openApplication("/System/Applications/TextEdit.app"));
    // Lets the launch finish, so that the call below can find the application.
    scene->settle();
    EXPECT_TRUE(tm().endTaskForChecks("com.apple.TextEdit"));
    // Quitting takes a moment after the request, so the list of running applications is read
    // later.
    scene->wait(1);
    EXPECT_TRUE(mac::RunningApplication::withBundleIdentifier("com.apple.TextEdit").empty());
    // The call works through the selection, as a user would, so a row's key is still set
    // afterwards.
    EXPECT_TRUE(tm().selectedKey().has_value());
}

}  // namespace
}  // namespace cv
