// The task manager on a simulated Mac: opened from the status menu and the shortcut, searched,
// sorted and used to end tasks, as the user does it through the event stream.

#include <chrono>
#include <filesystem>
#include <thread>

#include "main/core/keys/EventFlags.h"
#include "main/core/look/BrandFont.h"
#include "main/taskmanager/FitWrappingLabel.h"
#include "main/taskmanager/ProcessCells.h"
#include "main/taskmanager/ProcessesPage.h"
#include "main/taskmanager/TaskManager.h"
#include "main/taskmanager/TaskNavRow.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/LookRules.h"
#include "main/uitests/WindowChecks.h"
#include "platform/MachineStatistics.h"
#include "platform/ProcessStatistics.h"
#include "platform/Workspace.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/sim/ui/HostWindows.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Button.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/TableView.h"
#include "tests/onboarding/ViewTree.h"
#include "tests/support/WaitUntil.h"
#include "tests/taskmanager/Children.h"
#include "tests/taskmanager/TaskManagerScene.h"

namespace cv {
namespace {

constexpr uint64_t C = Flag::control, S = Flag::shift;
constexpr uint16_t f5 = 96;

class TaskManagerSceneTest : public test::TaskManagerScene {
  protected:
    void TearDown() override {
        mac::sim::ModalScript::reset();
        TaskManagerScene::TearDown();
    }

    ProcessesPage& page() { return *tm().processesPage(); }

    void search(const std::string& text) {
        layout();
        scene->click(centre(*page().search));
        scene->type(text);
        scene->settle();
    }
    // The names of the group rows shown.
    std::vector<std::string> shownNames() {
        std::vector<std::string> out;
        for (const auto& r : tm().rows())
            if (!r.isHeader())
                out.push_back(tm().groups()[r.group].name);
        return out;
    }
    int rowOf(const std::string& name) {
        for (int i = 0; i < static_cast<int>(tm().rows().size()); ++i)
            if (!tm().rows()[i].isHeader() && tm().groups()[tm().rows()[i].group].name == name)
                return i;
        return -1;
    }
    // Corvalen's own row, found by its key: the host's processes are listed too, and one of them
    // may also be called "Corvalen" while other tests run.
    int ownRow() {
        const std::string key = home->home().appBundle().string();
        for (int i = 0; i < static_cast<int>(tm().rows().size()); ++i)
            if (!tm().rows()[i].isHeader() && tm().groups()[tm().rows()[i].group].key == key)
                return i;
        return -1;
    }
    // An application that stops answering, beside TextEdit, with the task manager open until
    // it flags the application as not responding.
    void showStuckApplication() {
        auto& stuck = scene->launch("com.example.Stuck", "Stuck");
        scene->desktop().workspace().install(
            {"com.example.Stuck", "Stuck", "/Applications/Stuck.app", 0xC05020, nullptr});
        scene->openWindow(stuck, "Stuck", {200, 200, 400, 300});
        stuck.answerDelay = 60;
        ASSERT_TRUE(mac::Workspace::openApplication("/System/Applications/TextEdit.app"));
        scene->settle();
        tm().show();
        settleSample();
        auto flagged = [&] {
            for (const auto& g : tm().groups())
                if (g.name == "Stuck" && g.notResponding)
                    return true;
            return false;
        };
        // Flagged once it has not answered for a while, in the scene's time.
        for (int second = 0; second < 30 && !flagged(); ++second) {
            scene->wait(1);
            settleSample();
        }
        ASSERT_TRUE(flagged());
    }
    mac::Point rowPoint(int row) {
        layout();
        mac::TableView& table = *page().table;
        const mac::Rect r = table.rectOfRow(row);
        return onScreen(table, {r.minX() + 60, r.midY()});
    }
    test::Children children;
};

TEST_F(TaskManagerSceneTest, StatusMenuOpensTheWindowOnProcesses) {
    ASSERT_TRUE(chooseFromStatusMenu("Task Manager…"));
    settleSample();
    mac::Window* window = tm().window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isKeyWindow());
    EXPECT_EQ(window->title(), "Task Manager");
    EXPECT_EQ(window->level(), mac::WindowLevel::floating);
    EXPECT_EQ(tm().page(), TaskPage::processes);
    const TaskNavRow& row = *tm().navRows().at(TaskPage::processes);
    EXPECT_TRUE(row.isSelected());
    EXPECT_EQ(row.layer()->backgroundColor, brandBlue().resolved(mac::Appearance::aqua));
    EXPECT_FALSE(tm().navRows().at(TaskPage::performance)->isSelected());
    EXPECT_FALSE(tm().groups().empty());
    EXPECT_NE(page().summary->stringValue().find("processes"), std::string::npos);
    // Content of 860 by 600 points, centred on the screen.
    const mac::Rect content = window->contentRectForFrame(window->frame());
    EXPECT_EQ(content.size.width, 860);
    EXPECT_EQ(content.size.height, 600);

    // A sidebar row selects on the press; the other pages show their title for now.
    layout();
    scene->mouseDown(centre(*tm().navRows().at(TaskPage::performance)));
    EXPECT_EQ(tm().page(), TaskPage::performance);
    scene->mouseUp(centre(*tm().navRows().at(TaskPage::performance)));
    EXPECT_EQ(tm().processesPage(), nullptr);
}

TEST_F(TaskManagerSceneTest, ShortcutOpensItOnlyWhileTheFixIsOnOrActivityMonitorWhenChosen) {
    setOn(Fix::taskManager, false);
    scene->press(mac::KeyCode::escape, C | S);
    scene->settle();
    EXPECT_EQ(tm().window(), nullptr);

    setOn(Fix::taskManager, true);
    mac::Preferences::standard().set("taskManagerUsesActivityMonitor", true);
    scene->press(mac::KeyCode::escape, C | S);
    scene->settle();
    EXPECT_EQ(tm().window(), nullptr);
    EXPECT_FALSE(mac::RunningApplication::withBundleIdentifier("com.apple.ActivityMonitor").empty());

    mac::Preferences::standard().set("taskManagerUsesActivityMonitor", false);
    scene->press(mac::KeyCode::escape, C | S);
    scene->settle();
    ASSERT_NE(tm().window(), nullptr);
    EXPECT_TRUE(tm().window()->isVisible());
}

TEST_F(TaskManagerSceneTest, TypingFiltersAndHeaderClicksSort) {
    const pid_t a = children.sleeping();
    const pid_t b = children.sleeping();
    (void)a, (void)b;
    tm().show();
    settleSample();
    search(children.sleepName());
    EXPECT_EQ(tm().filter(), children.sleepName());
    EXPECT_EQ(shownNames(), std::vector<std::string>{children.sleepName()});
    EXPECT_EQ(tm().rows().front().header, "Apps (0)");

    // The CPU column sorts descending at its first click, Name ascending.
    for (size_t i = 0; i < children.sleepName().size(); ++i)
        scene->press(mac::KeyCode::backspace);
    scene->settle();
    EXPECT_EQ(tm().filter(), "");
    layout();
    mac::TableView& table = *page().table;
    const double width = table.bounds().width();
    scene->click(onScreen(table, {40, mac::TableView::headerHeight / 2}));
    scene->settle();
    EXPECT_EQ(tm().sortKey(), "name");
    EXPECT_TRUE(tm().sortAscending());
    auto names = shownNames();
    EXPECT_FALSE(names.empty());
    scene->click(onScreen(*page().table, {width - 140, mac::TableView::headerHeight / 2}));
    scene->settle();
    EXPECT_EQ(tm().sortKey(), "cpu");
    EXPECT_FALSE(tm().sortAscending());
}

TEST_F(TaskManagerSceneTest, RowMenuEndsTheClickedApplicationWithoutAsking) {
    ASSERT_TRUE(mac::Workspace::openApplication("/System/Applications/TextEdit.app"));
    scene->settle();
    tm().show();
    settleSample();
    search("TextEdit");
    const int row = rowOf("TextEdit");
    ASSERT_GE(row, 0);
    EXPECT_FALSE(tm().selectedKey());
    mac::sim::ModalScript::chooseMenuItem("End Task");
    scene->click(rowPoint(row), 0, mac::MouseButton::right);
    scene->settle();
    scene->wait(1);
    EXPECT_TRUE(mac::RunningApplication::withBundleIdentifier("com.apple.TextEdit").empty());
    EXPECT_EQ(rowOf("TextEdit"), -1);
}

// A row menu left open while samples arrive acts on the process it was opened on: a new
// application that sorts before TextEdit moves it down a row, and the choice still ends TextEdit;
// when TextEdit quits while the menu is open, the application that took its row is left alone
// and an alert says why.
TEST_F(TaskManagerSceneTest, RowMenuLeftOpenActsOnTheProcessItWasOpenedOn) {
    struct Row {
        const char* what;
        const char* arrives;  // an application launched while the menu is open
        bool textEditQuits;   // TextEdit quits while the menu is open
        const char* choice;
        bool textEditEnded;
        const char* alert;  // the alert's message, or "" for none
    } rows[] = {
        {"a new application sorts before it", "Edit Alpha", false, "End Task", true, ""},
        {"it quits and the next row moves up", "Zed Edit", true, "Force Quit", true,
         "\u201cTextEdit\u201d is no longer running."},
    };
    tm().show();
    settleSample();
    layout();
    scene->click(onScreen(*page().table, {40, mac::TableView::headerHeight / 2}));  // by name
    scene->settle();
    search("Edit");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_TRUE(mac::Workspace::openApplication("/System/Applications/TextEdit.app"));
        scene->settle();
        // The application that moves into TextEdit's row runs from the start when TextEdit
        // quits, and is launched while the menu is open otherwise.
        const std::string bundle =
            std::string("com.example.") + (r.textEditQuits ? "after" : "before") + r.arrives[0];
        auto launchOther = [&]() -> mac::sim::SimApp& {
            auto& app = scene->launch(bundle, r.arrives);
            scene->desktop().workspace().install(
                {bundle, r.arrives, std::string("/Applications/") + r.arrives + ".app", 0x336699, nullptr});
            return app;
        };
        mac::sim::SimApp* other = r.textEditQuits ? &launchOther() : nullptr;
        tm().refreshProcesses();
        settleSample();
        const int row = rowOf("TextEdit");
        ASSERT_GE(row, 0);
        scene->click(rowPoint(row), 0, mac::MouseButton::right);
        scene->settle();
        mac::Menu* menu = mac::Menu::openMenu();
        ASSERT_NE(menu, nullptr);
        if (r.textEditQuits)
            mac::RunningApplication::withBundleIdentifier("com.apple.TextEdit").front().terminate();
        else
            other = &launchOther();
        scene->settle();
        tm().refreshProcesses();
        settleSample();
        ASSERT_EQ(rowOf(r.arrives), row) << "the rows moved under the open menu";
        std::string alert;
        if (*r.alert)
            mac::sim::ModalScript::answerWindow([&](mac::Window& window) {
                test::forEachView(*window.contentView(), [&](mac::View& v) {
                    if (auto* label = dynamic_cast<mac::TextField*>(&v); label && alert.empty())
                        alert = label->stringValue();
                });
                test::forEachView(*window.contentView(), [](mac::View& v) {
                    if (auto* button = dynamic_cast<mac::Button*>(&v); button && button->title() == "OK")
                        button->accessibilityPerformPress();
                });
            });
        ASSERT_EQ(mac::Menu::openMenu(), menu);
        menu->choose(*menu->itemWithTitle(r.choice));
        scene->settle();
        scene->wait(1);
        EXPECT_EQ(mac::RunningApplication::withBundleIdentifier("com.apple.TextEdit").empty(),
                  r.textEditEnded);
        EXPECT_FALSE(mac::RunningApplication::withPid(other->pid())->isTerminated());
        EXPECT_EQ(alert, r.alert);
        EXPECT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u);
        mac::sim::ModalScript::reset();
    }
}

TEST_F(TaskManagerSceneTest, EndTaskActsOnTheSelectionNotAnEarlierRightClickedRow) {
    const pid_t a = children.sleeping();
    auto& helper = scene->launch("com.example.helper", "TextEdit Helper");
    scene->desktop().workspace().install(
        {"com.example.helper", "TextEdit Helper", "/Applications/TextEdit Helper.app", 0x336699, nullptr});
    ASSERT_TRUE(mac::Workspace::openApplication("/System/Applications/TextEdit.app"));
    scene->settle();
    tm().show();
    settleSample();
    layout();
    scene->click(onScreen(*page().table, {40, mac::TableView::headerHeight / 2}));  // by name
    scene->settle();
    // The sleeping child's row is the third row; the menu opened on it is dismissed.
    search(children.sleepName());
    ASSERT_EQ(rowOf(children.sleepName()), 2);
    mac::sim::ModalScript::chooseMenuItem("No such item");
    scene->click(rowPoint(2), 0, mac::MouseButton::right);
    scene->settle();
    for (size_t i = 0; i < children.sleepName().size(); ++i)
        scene->press(mac::KeyCode::backspace);
    search("TextEdit");
    ASSERT_EQ(rowOf("TextEdit"), 1);
    ASSERT_EQ(rowOf("TextEdit Helper"), 2);  // where the right click was
    scene->click(rowPoint(1));
    scene->settle();
    EXPECT_EQ(tm().selectedKey(), "/System/Applications/TextEdit.app");
    scene->click(centre(*page().endButton));
    scene->settle();
    scene->wait(1);
    EXPECT_TRUE(mac::RunningApplication::withBundleIdentifier("com.apple.TextEdit").empty());
    EXPECT_FALSE(mac::RunningApplication::withPid(helper.pid())->isTerminated());
    EXPECT_FALSE(children.ended(a));
}

TEST_F(TaskManagerSceneTest, EndingBackgroundProcessesAsksFirst) {
    const pid_t a = children.sleeping();
    const pid_t b = children.sleeping();
    tm().show();
    settleSample();
    const std::string name = children.sleepName();
    search(name);
    const int row = rowOf(name);
    ASSERT_GE(row, 0);
    scene->click(rowPoint(row));
    scene->settle();
    EXPECT_EQ(tm().selectedKey(), "proc:" + name);
    ASSERT_TRUE(page().endButton->isEnabled());

    mac::sim::ModalScript::pressButton("Cancel");
    scene->click(centre(*page().endButton));
    scene->settle();
    ASSERT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u);  // the alert came and was answered
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(children.ended(a));
    EXPECT_FALSE(children.ended(b));

    mac::sim::ModalScript::pressButton("End Process");
    scene->click(centre(*page().endButton));
    scene->settle();
    ASSERT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u);
    bool endedA = false, endedB = false;
    test::waitUntil(
        [&] {
            endedA = endedA || children.ended(a);
            endedB = endedB || children.ended(b);
            return endedA && endedB;
        },
        30);
    EXPECT_TRUE(endedA && endedB);
    scene->wait(1);
    EXPECT_EQ(rowOf(name), -1);
}

// A process that has ended and was not collected yet is shown as exited: greyed, no memory
// figure, and End task says it has already ended and leaves the row as it was. Its name carries a
// right-to-left override, shown as an escape so that the name reads as it is written.
// A process sample leaves the main thread at once; its rows come back through the run loop, and
// a refresh asked for while one is out is taken after it.
TEST_F(TaskManagerSceneTest, ProcessSamplesComeBackThroughTheRunLoop) {
    tm().show();
    settleSample();
    const int before = tm().processSamples();
    tm().refreshProcesses();
    EXPECT_TRUE(tm().processSampleOut());
    EXPECT_EQ(tm().processSamples(), before);
    tm().refreshProcesses();
    settleSample();
    EXPECT_EQ(tm().processSamples(), before + 2);
    EXPECT_FALSE(tm().groups().empty());
    EXPECT_NE(page().summary->stringValue().find("processes"), std::string::npos);
}

TEST_F(TaskManagerSceneTest, AnExitedProcessShowsAsExitedAndEndTaskSaysItEnded) {
    const std::string tag = std::to_string(::getpid() % 100000) + "txt";
    const pid_t zombie = children.zombie("zq\u202E" + tag);
    ASSERT_GT(zombie, 0);
    const std::string shown = "zq[U+202E]" + tag;
    tm().show();
    settleSample();
    search(tag);
    auto exitedRow = [&] {
        const int row = rowOf(shown);
        return row >= 0 && tm().groups()[tm().rows()[row].group].exited ? row : -1;
    };
    test::waitUntil(
        [&] {
            scene->press(f5);
            settleSample();
            return exitedRow() >= 0;
        },
        30);
    const int row = exitedRow();
    ASSERT_GE(row, 0) << "the zombie is listed under its escaped name";
    mac::TableView& table = *page().table;
    auto cell = [&](const std::string& column) {
        for (const mac::TableColumn& c : table.columns())
            if (c.identifier == column)
                return table.dataSource().viewFor(c, row);
        return std::shared_ptr<mac::View>();
    };
    auto memory = std::dynamic_pointer_cast<ValueCell>(cell("memory"));
    ASSERT_NE(memory, nullptr);
    EXPECT_EQ(memory->label().stringValue(), "");
    auto name = cell("name");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->accessibilityLabel(), shown + ", exited");
    // Greyed, yet readable: the rules of look find nothing to say about the row.
    {
        cv::ExplorerLog look;
        cv::LookRules(look).check(*tm().window(), "processes");
        for (const std::string& line : look.lines())
            EXPECT_EQ(line.find(tag), std::string::npos) << line;
        for (const std::string& line : look.lines())
            EXPECT_EQ(line.find("\"Exited\""), std::string::npos) << line;
    }

    scene->click(rowPoint(row));
    scene->settle();
    ASSERT_EQ(tm().selectedKey(), tm().groups()[tm().rows()[row].group].key);
    ASSERT_TRUE(page().endButton->isEnabled());
    std::string said;
    mac::sim::ModalScript::answerWindow([&said](mac::Window& alert) {
        std::vector<mac::View*> views{alert.contentView()};
        mac::Button* ok = nullptr;
        while (!views.empty()) {
            mac::View* v = views.back();
            views.pop_back();
            if (auto* field = dynamic_cast<mac::TextField*>(v))
                said += field->stringValue() + "\n";
            if (auto* button = dynamic_cast<mac::Button*>(v); button && button->title() == "OK")
                ok = button;
            for (const auto& child : v->subviews())
                views.push_back(child.get());
        }
        if (ok)
            ok->accessibilityPerformPress();
    });
    scene->click(centre(*page().endButton));
    scene->settle();
    ASSERT_EQ(mac::sim::ModalScript::pendingWindowAnswers(), 0u) << "an alert came and was answered";
    EXPECT_NE(said.find("\u201c" + shown + "\u201d has already ended."), std::string::npos) << said;
    scene->wait(1);
    EXPECT_GE(exitedRow(), 0);
    EXPECT_EQ(::kill(zombie, 0), 0) << "left for its parent to collect";
}

TEST_F(TaskManagerSceneTest, OurOwnGroupCannotBeEnded) {
    tm().show();
    settleSample();
    search("Corvalen");
    const int row = ownRow();
    ASSERT_GE(row, 0);
    scene->click(rowPoint(row));
    scene->settle();
    EXPECT_EQ(tm().selectedKey(), home->home().appBundle().string());
    EXPECT_FALSE(page().endButton->isEnabled());
    tm().endSelected(true);
    scene->wait(1);
    EXPECT_GE(ownRow(), 0);
}

TEST_F(TaskManagerSceneTest, SamplingFollowsTheSpeedAndStopsWhenClosed) {
    tm().show();
    settleSample();
    EXPECT_EQ(tm().ticks(), 1);
    scene->wait(3.05);
    EXPECT_EQ(tm().ticks(), 4);  // Normal: every second

    tm().window()->performClose();
    scene->settle();
    EXPECT_FALSE(tm().isSampling());
    const size_t samples = tm().performance().history().size();
    scene->wait(10);
    EXPECT_EQ(tm().ticks(), 4);
    EXPECT_EQ(tm().performance().history().size(), samples);

    tm().setUpdateSpeed(UpdateSpeed::paused);
    tm().show();
    settleSample();
    EXPECT_EQ(tm().ticks(), 5);
    scene->wait(10);
    EXPECT_EQ(tm().ticks(), 5);
    const size_t before = tm().performance().history().size();
    scene->press(f5);
    settleSample();
    EXPECT_EQ(tm().performance().history().size(), before + 1);
    EXPECT_EQ(tm().ticks(), 5);

    // F5 in another window of the application passes through untouched.
    auto other = std::make_shared<mac::Window>(mac::Rect{100, 100, 300, 200}, mac::StyleMask::titled);
    other->makeKeyAndOrderFront();
    scene->settle();
    ASSERT_TRUE(other->isKeyWindow());
    scene->press(f5);
    settleSample();
    EXPECT_EQ(tm().performance().history().size(), before + 1);
    other->close();
}

TEST_F(TaskManagerSceneTest, AppearanceChangesRebuildThePageKeepingItsState) {
    tm().show();
    settleSample();
    search("Corv");
    scene->click(rowPoint(ownRow()));
    scene->settle();
    // Held, so that the new page cannot take the old one's place in memory.
    const std::shared_ptr<mac::View> before = tm().processesPage()->shared_from_this();
    mac::AppearanceCenter::setSystem(mac::Appearance::darkAqua);
    scene->settle();
    ASSERT_NE(tm().processesPage(), nullptr);
    EXPECT_NE(tm().processesPage(), before.get());
    EXPECT_EQ(page().search->stringValue(), "Corv");
    EXPECT_EQ(tm().selectedKey(), home->home().appBundle().string());
    EXPECT_EQ(page().table->selectedRow(), ownRow());
}

TEST_F(TaskManagerSceneTest, ANotRespondingFlagReadsInBothAppearances) {
    ASSERT_NO_FATAL_FAILURE(showStuckApplication());
    search("Stuck");
    ASSERT_GE(rowOf("Stuck"), 0);
    ASSERT_NE(tm().selectedKey(), tm().groups()[tm().rows()[rowOf("Stuck")].group].key)
        << "the flag is judged on a row as it shows unselected";
    for (auto [appearance, name] :
         {std::pair{mac::Appearance::aqua, "light"}, std::pair{mac::Appearance::darkAqua, "dark"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        scene->settle();
        layout();
        // The flag is drawn where a person sees it, so the rules of look measure it.
        mac::TextField* flag = nullptr;
        for (mac::View* view : WindowChecks::allViews(tm().window()->contentView()))
            if (auto* field = dynamic_cast<mac::TextField*>(view);
                field && field->stringValue() == "Not responding" && !field->isHiddenOrHasHiddenAncestor())
                flag = field;
        ASSERT_NE(flag, nullptr) << name;
        const mac::Rect shown = LookRules::visibleRect(*flag, true);
        EXPECT_GT(shown.width() * shown.height(), 0) << name;
        cv::ExplorerLog look;
        cv::LookRules(look).check(*tm().window(), name);
        for (const std::string& line : look.lines())
            EXPECT_EQ(line.find("\"Not responding\""), std::string::npos) << line;
    }
}

TEST_F(TaskManagerSceneTest, PicturesInLightAndDark) {
    ASSERT_NO_FATAL_FAILURE(showStuckApplication());
    // A selected application that does not answer is force-quit from the button.
    scene->click(rowPoint(rowOf("Stuck")));
    scene->settle();
    EXPECT_EQ(page().endButton->title(), "Force Quit");
    EXPECT_TRUE(page().endButton->isEnabled());
    for (auto [appearance, file] : {std::pair{mac::Appearance::aqua, "processes-light.png"},
                                    std::pair{mac::Appearance::darkAqua, "processes-dark.png"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        scene->settle();
        layout();
        EXPECT_TRUE(mac::writeWindowPNG(*tm().window(), (output() / file).string(), 1));
    }
}

// The selected row reads on its highlight: on the accent colour while the window is key, its text
// and the "Not responding" flag in white; on the grey of a window that is not key, in colours
// that read on grey. In light and dark, for a row that answers and one that does not.
TEST_F(TaskManagerSceneTest, SelectedRowsReadOnTheirHighlight) {
    ASSERT_NO_FATAL_FAILURE(showStuckApplication());
    // The rows stay as they are while the pictures are judged.
    tm().setUpdateSpeed(UpdateSpeed::paused);
    settleSample();
    auto other = std::make_shared<mac::Window>(mac::Rect{40, 40, 200, 120}, mac::StyleMask::titled);

    struct Case {
        mac::Appearance appearance;
        bool key;
        const char* app;
    };
    for (const Case c :
         {Case{mac::Appearance::aqua, true, "TextEdit"}, Case{mac::Appearance::aqua, true, "Stuck"},
          Case{mac::Appearance::aqua, false, "TextEdit"}, Case{mac::Appearance::aqua, false, "Stuck"},
          Case{mac::Appearance::darkAqua, true, "TextEdit"}, Case{mac::Appearance::darkAqua, true, "Stuck"},
          Case{mac::Appearance::darkAqua, false, "TextEdit"},
          Case{mac::Appearance::darkAqua, false, "Stuck"}}) {
        const std::string name = std::string(c.appearance == mac::Appearance::aqua ? "light" : "dark") +
                                 (c.key ? "-key-" : "-not-key-") + c.app;
        SCOPED_TRACE(name);
        mac::AppearanceCenter::setSystem(c.appearance);
        scene->settle();
        ASSERT_GE(rowOf(c.app), 0);
        // Selected with a click in the key window; another window then takes the key if asked.
        tm().window()->makeKeyAndOrderFront();
        scene->settle();
        scene->click(rowPoint(rowOf(c.app)));
        scene->settle();
        if (!c.key) {
            other->makeKeyAndOrderFront();
            scene->settle();
        }
        layout();
        mac::Window& window = *tm().window();
        ASSERT_EQ(window.isKeyWindow(), c.key);
        const int row = rowOf(c.app);
        mac::TableView& table = *page().table;
        ASSERT_EQ(table.selectedRow(), row);
        EXPECT_EQ(table.backgroundStyleOfRow(row),
                  c.key ? mac::BackgroundStyle::emphasized : mac::BackgroundStyle::normal);

        const mac::Bitmap picture = mac::renderWindow(window, 2);
        ASSERT_FALSE(picture.empty());
        EXPECT_TRUE(picture.writePNG((output() / ("selected-row-" + name + ".png")).string()));
        // The highlight: the accent colour in the key window, grey otherwise.
        const mac::Rect rowRect = table.convertTo(table.rectOfRow(row), nullptr);
        const mac::Rect inHighlight =
            cv::LookRules::pixelRect({rowRect.minX() + 5, rowRect.midY(), 1, 1}, window);
        const mac::RGBA highlight = picture.pixel(int(inHighlight.minX()), int(inHighlight.minY()));
        const mac::RGBA expected =
            (c.key ? mac::Color::selectedContent() : mac::Color::unemphasizedSelectedContentBackground())
                .resolved(c.appearance);
        EXPECT_NEAR(highlight.r, expected.r, 0.02);
        EXPECT_NEAR(highlight.g, expected.g, 0.02);
        EXPECT_NEAR(highlight.b, expected.b, 0.02);

        // The texts of the selected row, the flag among them for the application that does not
        // answer, each measured on the picture.
        std::vector<mac::TextField*> texts;
        std::vector<mac::View*> views;
        for (size_t column = 0; column < table.columns().size(); ++column)
            views.push_back(table.viewAt(int(column), row));
        while (!views.empty()) {
            mac::View* v = views.back();
            views.pop_back();
            if (!v)
                continue;
            if (auto* field = dynamic_cast<mac::TextField*>(v); field && !field->stringValue().empty())
                texts.push_back(field);
            for (const auto& child : v->subviews())
                views.push_back(child.get());
        }
        bool flag = false;
        for (mac::TextField* field : texts) {
            flag = flag || field->stringValue() == "Not responding";
            const mac::Rect area = cv::LookRules::pixelRect(cv::LookRules::visibleRect(*field, true), window);
            EXPECT_GE(cv::LookRules::inkContrast(picture, area, {1, 1, 1, 1}), 4.5)
                << "\"" << field->stringValue() << "\"";
        }
        EXPECT_EQ(flag, std::string(c.app) == "Stuck");
        // The rules of look find nothing to say about the row.
        cv::ExplorerLog look;
        cv::LookRules(look).check(window, "processes");
        for (const std::string& line : look.lines())
            for (mac::TextField* field : texts)
                EXPECT_EQ(line.find("\"" + field->stringValue() + "\""), std::string::npos) << line;
    }
    other->close();
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

// A task manager of its own, with its uses counted by the test.
class TaskManagerOwnedTest : public ::testing::Test {
  protected:
    TaskManagerOwnedTest() {
        scene.addScreen(1440, 900);
        tm = std::make_unique<TaskManager>(TaskManager::Dependencies{
            mac::Preferences::standard(), mac::ProcessStatistics::system(), mac::MachineStatistics::system(),
            [this] { ++uses; }, home.home().appBundle() / "Contents" / "Resources"});
    }
    ~TaskManagerOwnedTest() override { tm.reset(); }

    mac::sim::Scene scene;
    mac::sim::TemporaryHome home;
    int uses = 0;
    std::unique_ptr<TaskManager> tm;
};

TEST_F(TaskManagerOwnedTest, StartPageAndOpeningsCountedOnce) {
    tm->show();
    scene.settle();
    EXPECT_EQ(uses, 1);
    tm->select(TaskPage::performance);
    tm->show();  // already visible: no use, the page stays
    EXPECT_EQ(uses, 1);
    EXPECT_EQ(tm->page(), TaskPage::performance);

    tm->settings().setStartPage(StartPage::startup);
    tm->window()->performClose();
    tm->show();
    EXPECT_EQ(uses, 2);
    EXPECT_EQ(tm->page(), TaskPage::startup);
    EXPECT_TRUE(tm->navRows().at(TaskPage::startup)->isSelected());

    // "Last used" keeps the page of this run.
    tm->settings().setStartPage(StartPage::lastUsed);
    tm->select(TaskPage::settings);
    tm->window()->performClose();
    tm->show();
    EXPECT_EQ(tm->page(), TaskPage::settings);

    tm->setAlwaysOnTop(false);
    EXPECT_EQ(tm->window()->level(), mac::WindowLevel::normal);
}

TEST_F(TaskManagerOwnedTest, ASavedFrameBelowTheMinimumGrowsKeepingItsTop) {
    mac::Preferences::standard().set("NSWindow Frame CorvalenTaskManager", "100 300 500 200");
    tm->show();
    scene.settle();
    const mac::Rect frame = tm->window()->frame();
    EXPECT_GE(frame.width(), 700);
    EXPECT_GE(frame.height(), 600);
    EXPECT_EQ(frame.minX(), 100);
    const mac::Rect visible = mac::AppWindows::mainScreenVisibleFrame();
    EXPECT_LE(frame.maxY(), visible.maxY());
    EXPECT_GE(frame.minY(), visible.minY());
}

TEST_F(TaskManagerOwnedTest, SpeedChangesRetimeTheLoop) {
    tm->show();
    scene.settle();
    tm->setUpdateSpeed(UpdateSpeed::low);
    EXPECT_EQ(tm->performance().history().size(), 1u);  // emptied, then one sample at once
    const int ticks = tm->ticks();
    scene.wait(8.5);
    EXPECT_EQ(tm->ticks(), ticks + 2);
    tm->window()->performClose();
    tm->setUpdateSpeed(UpdateSpeed::high);
    EXPECT_FALSE(tm->isSampling());  // starts again with the window
}

TEST(FitWrappingLabel, WrapsToTheWidthItGets) {
    mac::sim::Scene scene;
    auto label =
        FitWrappingLabel::make("A description long enough to wrap onto several lines in a narrow row");
    const double oneLine = label->intrinsicContentSize().width;
    EXPECT_GT(oneLine, 200);
    label->setFrame({0, 0, 120, 20});
    label->layout();
    EXPECT_EQ(label->preferredMaxLayoutWidth(), 120);
    const double narrow = label->intrinsicContentSize().height;
    label->setFrame({0, 0, 120.5, 20});
    label->layout();
    EXPECT_EQ(label->preferredMaxLayoutWidth(), 120);  // a change of a point or less is kept
    label->setFrame({0, 0, 600, 20});
    label->layout();
    EXPECT_EQ(label->preferredMaxLayoutWidth(), 600);
    EXPECT_LT(label->intrinsicContentSize().height, narrow);
    label->setFrame({0, 0, 8, 20});
    label->layout();
    EXPECT_EQ(label->preferredMaxLayoutWidth(), 600);  // 10 points or less changes nothing
}

}  // namespace
}  // namespace cv
