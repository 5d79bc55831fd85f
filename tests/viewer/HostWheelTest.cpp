// The wheel as a person turns it, from the viewer's input through Corvalen's wheel fix to the
// application under the pointer: with natural scrolling on and the fix off, turning it toward you
// shows what is above (the Mac's way); in every other case it shows what is below.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "main/app/AppDelegate.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/SystemSettings.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/sim/ui/HostWindows.h"
#include "platform/sim/viewer/HostInput.h"
#include "platform/ui/ScrollView.h"
#include "tests/app/AppScene.h"

namespace {

namespace fs = std::filesystem;

class HostWheelTest : public cv::test::AppScene {};

using cv::AppDelegate;
using cv::Fix;

// One place the wheel scrolls: where the pointer goes, how far down it is (0 at the top), how far
// it can go, and a way to put it at a position.
struct WheelTarget {
    const char* name;
    uint32_t window;
    mac::Point at;
    std::function<double()> position;
    std::function<double()> limit;
    std::function<void(double)> scrollTo;
};

TEST_F(HostWheelTest, NaturalScrollingTimesTheWheelFixTimesTheDirection) {
    AppDelegate& app = launch();
    mac::sim::Desktop& desktop = scene->desktop();
    std::vector<WheelTarget> targets;

    // TextEdit with a long document.
    {
        const fs::path file = home->home().documents() / "long.txt";
        std::ofstream out(file);
        for (int i = 0; i < 200; ++i)
            out << "line " << i << "\n";
        out.close();
        auto& editor = scene->launch<mac::sim::TextEdit>();
        ASSERT_TRUE(editor.openDocument(file.string()));
        scene->settle();
        const uint32_t window = desktop.windowServer().windowsOf(editor.pid()).at(0);
        desktop.windowServer().setFrame(window, {60, 60, 500, 400});
        mac::sim::TextView* view = editor.view(window);
        ASSERT_NE(view, nullptr);
        targets.push_back({"TextEdit",
                           window,
                           {300, 260},
                           [view] { return view->scrollY(); },
                           [view] { return view->maxScroll(); },
                           [view](double y) { view->setScrollY(y); }});
    }
    // Finder's list of a folder of 100 files.
    {
        const fs::path folder = home->home().documents() / "Hundred";
        fs::create_directories(folder);
        for (int i = 0; i < 100; ++i)
            std::ofstream(folder / ("file " + std::to_string(1000 + i) + ".txt")) << i;
        auto& finder = scene->launch<mac::sim::Finder>();
        scene->settle();
        const uint32_t window = finder.openFolder(folder);
        ASSERT_NE(window, 0u);
        finder.browser(window)->view = mac::sim::FinderViewStyle::list;
        desktop.windowServer().setFrame(window, {600, 60, 600, 420});
        scene->settle();
        mac::sim::Finder* f = &finder;
        targets.push_back({"Finder's list of 100 files",
                           window,
                           {900, 300},
                           [f, window] { return f->scrollOffset(window); },
                           [f, window] { return f->maxScroll(window); },
                           [f, window](double y) { f->browser(window)->scrollY = y; }});
    }
    // System Settings, in a window shorter than its pane.
    {
        auto& settings = scene->launch<mac::sim::SystemSettings>();
        settings.showPane(mac::sim::SystemSettings::Pane::desktopAndDock);
        desktop.windowServer().setFrame(settings.window(), {300, 480, 715, 240});
        scene->settle();
        mac::sim::SystemSettings* s = &settings;
        targets.push_back({"System Settings",
                           settings.window(),
                           {700, 640},
                           [s] { return s->scrollOffset(); },
                           [s] { return s->maxScroll(); },
                           [s](double y) { s->scrollTo(y); }});
    }
    // A scroll view of one of Corvalen's windows.
    auto toolkitTarget = [&](const char* name, mac::Window& w, mac::ScrollView* page) {
        const uint32_t number = desktop.hostWindows().serverNumber(w);
        const mac::Rect frame = desktop.windowServer().window(number)->frame;
        const mac::Rect r = page->convertTo(page->bounds(), nullptr);
        const mac::Point at{frame.minX() + r.midX(), frame.minY() + frame.height() - r.midY()};
        auto limit = [page] {
            return std::max(0.0,
                            page->documentView()->frame().height() - page->contentView().frame().height());
        };
        auto position = [page] {
            const mac::Rect v = page->documentVisibleRect();
            return page->contentView().isFlipped() ? v.minY()
                                                   : page->documentView()->frame().height() - v.maxY();
        };
        auto scrollTo = [page, limit](double y) {
            double to = page->contentView().isFlipped() ? y : limit() - y;
            // The scroll view reads (0, 0) as the top of a document that is not flipped.
            if (!page->contentView().isFlipped() && to == 0)
                to = std::nextafter(0.0, 1.0);
            page->scrollTo({0, to});
        };
        targets.push_back({name, number, at, position, limit, scrollTo});
    };
    // Corvalen's Settings › Windows, a page taller than its window.
    {
        app.settings.show(cv::SettingsSection::windows);
        scene->settle();
        mac::Window& w = *app.settings.window();
        w.layoutIfNeeded();
        scene->settle();
        mac::ScrollView* page = app.settings.pageScroll();
        ASSERT_NE(page, nullptr);
        ASSERT_NE(page->documentView(), nullptr);
        toolkitTarget("Settings › Windows", w, page);
    }
    // The Task Manager's list of this machine's processes, in a window made short.
    {
        app.taskManager.show();
        scene->wait(3);
        mac::Window& w = *app.taskManager.window();
        // Among the others, not kept above them, so that each target can come to the front.
        w.setLevel(mac::WindowLevel::normal);
        w.setContentSize({w.contentRectForFrame(w.frame()).width(), 260});
        w.layoutIfNeeded();
        scene->settle();
        mac::ScrollView* list = nullptr;
        for (mac::View* v : mac::allViews(w.contentView()))
            if (auto* s = dynamic_cast<mac::ScrollView*>(v);
                s && s->documentView() &&
                (!list || s->documentView()->frame().height() > list->documentView()->frame().height()))
                list = s;
        ASSERT_NE(list, nullptr);
        toolkitTarget("the Task Manager", w, list);
    }
    for (const WheelTarget& t : targets)
        ASSERT_GT(t.limit(), 40) << t.name << " must be able to scroll";

    mac::sim::HostInput input(desktop.hid(), false);
    struct Row {
        bool natural;
        bool fix;
        bool toward;
        bool showsBelow;
    };
    const Row rows[] = {
        {true, false, true, false}, {true, false, false, true},  {true, true, true, true},
        {true, true, false, false}, {false, false, true, true},  {false, false, false, false},
        {false, true, true, true},  {false, true, false, false},
    };
    for (const Row& r : rows) {
        mac::Preferences::global().set("com.apple.swipescrolldirection", r.natural);
        setOn(Fix::mouseScroll, r.fix);
        // Corvalen reads the scrolling setting again after a while.
        scene->wait(6);
        for (const WheelTarget& t : targets) {
            SCOPED_TRACE(std::string(t.name) + (r.natural ? ", natural" : ", classic") +
                         (r.fix ? ", fix on" : ", fix off") + (r.toward ? ", toward you" : ", away"));
            desktop.windowServer().raise(t.window);
            const double middle = std::round(t.limit() / 2);
            t.scrollTo(middle);
            scene->settle();
            input.scroll(r.toward ? -1 : 1, 0, r.toward ? -1 : 1, 0, t.at);
            scene->settle();
            if (r.showsBelow)
                EXPECT_GT(t.position(), middle);
            else
                EXPECT_LT(t.position(), middle);
        }
    }
    // Toward you with the fix on: enough notches reach the end of each.
    setOn(Fix::mouseScroll, true);
    mac::Preferences::global().set("com.apple.swipescrolldirection", true);
    scene->wait(6);
    for (const WheelTarget& t : targets) {
        SCOPED_TRACE(t.name);
        desktop.windowServer().raise(t.window);
        t.scrollTo(0);
        for (int i = 0; i < 1000 && t.position() < t.limit(); ++i) {
            input.scroll(-1, 0, -1, 0, t.at);
            scene->settle();
        }
        EXPECT_NEAR(t.position(), t.limit(), 0.5);
    }
    (void)app;
}

}  // namespace
