/*
 * Owns the task manager window and moves data between the samplers, the settings and the page on
 * show. show() builds the window on first use and starts a timer; tick() samples performance and,
 * depending on the page, asks for a process sample in the background. Results arrive in
 * takeProcesses(), which replaces groups_ and rebuilds rows_, whose entries are indexes into
 * groups_, so the two must change together. select() builds a page afresh and drops the previous
 * one, while filter, sort and selection live here and outlast it. Callbacks that may come late
 * reach this object through a weak handle.
 */
#include "main/taskmanager/TaskManager.h"

#include "main/blocks/InsetView.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <utility>

#include "main/blocks/InsetView.h"
#include "main/blocks/SidebarColour.h"
#include "main/core/app/BreakTable.h"
#include "main/core/look/ClosureButton.h"
#include "main/core/look/LayerColours.h"
#include "main/core/look/ReadableColours.h"
#include "main/taskmanager/CPUTileView.h"
#include "main/taskmanager/MeterTip.h"
#include "main/taskmanager/PerformancePage.h"
#include "main/taskmanager/ProcessCells.h"
#include "main/taskmanager/ProcessesPage.h"
#include "main/taskmanager/StartupPage.h"
#include "main/taskmanager/TaskLayoutView.h"
#include "main/taskmanager/TaskNavRow.h"
#include "main/taskmanager/TaskSettingsPage.h"
#include "platform/Bundle.h"
#include "platform/DockTile.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/Separator.h"
#include "platform/ui/StackView.h"

namespace cv {

namespace {

constexpr const char* activityMonitor = "com.apple.ActivityMonitor";
constexpr uint16_t f5KeyCode = 96;

// A window bottom `y` for a frame of `height`, raised to the usable area's bottom and then
// lowered so that the top is not above it. Without a screen it stays.
double keptOnScreen(double y, double height) {
    // With a usable area from 0 to 875 and a height of 600, a bottom of -50 becomes 0 and one of
    // 400 becomes 275. For a frame taller than the area the second step decides: the top is kept
    // in view and the bottom hangs below.
    const mac::Rect visible = mac::AppWindows::mainScreenVisibleFrame();
    if (visible.width() <= 0 || visible.height() <= 0)
        return y;
    y = std::max(y, visible.minY());
    if (y + height > visible.maxY())
        y = visible.maxY() - height;
    return y;
}

// Does nothing when the system knows no application with that identifier.
void openActivityMonitor() {
    if (auto path = mac::Workspace::urlForApplication(activityMonitor))
        mac::Workspace::openApplication(*path);
}

}  // namespace

// The later members are built from deps_, not from the parameter, which has been moved from by
// then. self_ is a shared cell holding this object's address; callbacks keep a weak reference to
// it and check both that the cell exists and that its pointer is not null.
TaskManager::TaskManager(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      settings_(deps_.preferences),
      fonts_(deps_.preferences, deps_.fontFolder),
      processes_(deps_.processStatistics, deps_.machineStatistics.activeProcessorCount()),
      performance_(deps_.machineStatistics),
      self_(std::make_shared<TaskManager*>(this)) {}

// The handle is emptied first, so a callback that runs during the teardown finds no object. The
// delegate is cleared before the close, because willClose would otherwise call back into an object
// being destroyed.
TaskManager::~TaskManager() {
    *self_ = nullptr;
    stopSampling();
    for (auto& t : resampleTimers_)
        t->invalidate();
    if (window_) {
        window_->delegate() = {};
        window_->close();
    }
}

bool TaskManager::useActivityMonitor(const mac::Preferences& preferences) {
    return TaskManagerSettings(preferences).useActivityMonitor();
}

void TaskManager::openFromShortcut() {
    if (settings_.useActivityMonitor()) {
        openActivityMonitor();
        // Counted here because this path returns before show(), which does its own counting.
        if (deps_.countUse)
            deps_.countUse();
        return;
    }
    show();
}

// Serves both a first opening and a call while the window is already up. Just an opening counts as
// a use, advances the tip counter and applies the chosen start page; a page passed in takes
// precedence over the start page.
void TaskManager::show(std::optional<Page> page) {
    const bool opening = !window_ || !window_->isVisible();
    if (opening && deps_.countUse)
        deps_.countUse();
    if (opening && !settings_.tipDone() && settings_.cpuMeter()) {
        const int64_t openings = settings_.tipOpenings() + 1;
        settings_.setTipOpenings(openings);
        // The tip lasts three openings: counters 1, 2 and 3 leave it on, and the fourth opening
        // stores 4 and retires it. Openings with the CPU meter switched off are not counted.
        if (openings > 3)
            settings_.setTipDone(true);
    }
    if (!window_)
        build();

    // A frame saved smaller than the minimum grows, its top edge kept inside the screen.
    mac::Rect frame = window_->frame();
    const mac::Size min = window_->minSize();
    // One side below its minimum is enough to enter here, and the height is then raised to the
    // default as well. At scale 1.0 a frame of 500 by 450 becomes 700 by 600.
    if (frame.width() < min.width || frame.height() < min.height) {
        const double width = std::max(frame.width(), min.width);
        const double height = std::max({frame.height(), fonts_.s(600), min.height});
        window_->setFrame({frame.minX(), keptOnScreen(frame.maxY() - height, height), width, height}, true);
    }

    if (page) {
        select(*page);
    } else if (opening) {
        // The cv:: is needed because the parameter page hides the function of that name. A start
        // page that is already current is not selected again, which spares building it twice. A
        // stored value that names no page leaves the current one.
        if (auto start = cv::page(settings_.startPage()); start && *start != page_)
            select(*start);
    }

    // An opening may have retired the tip.
    if (opening)
        updateTip();
    mac::RunningApplication::current().activate();
    window_->makeKeyAndOrderFront();
    // Has no effect while a timer is running, so calling show() on an open window does not add a
    // second one.
    startSampling();
}

// Makes the window and its whole view tree at the current text scale, then fills it through
// select(). It runs on the first show() and again after a change of text size, so what should
// exist once, the key monitor and the appearance watch, is guarded by a check.
void TaskManager::build() {
    const double width = fonts_.s(860);
    const mac::Rect visible = mac::AppWindows::mainScreenVisibleFrame();
    // Leaves 60 points of the screen free. On a usable height of 700 the limit is 640: the default
    // of 600 fits at scale 1.0, while at 1.4 the wanted 840 is cut to 640. Without a screen the
    // limit is 740.
    const double limit = visible.height() > 0 ? visible.height() - 60 : 740;
    const double height = std::min(fonts_.s(600), limit);
    const mac::Size min{fonts_.s(700), fonts_.s(420)};

    window_ = std::make_shared<mac::Window>(mac::Rect{0, 0, width, height},
                                            mac::StyleMask::titled | mac::StyleMask::closable |
                                                mac::StyleMask::miniaturizable | mac::StyleMask::resizable |
                                                mac::StyleMask::fullSizeContentView);
    window_->setTitle("Task Manager");
    window_->setTitlebarAppearsTransparent(true);
    window_->setTitleHidden(true);
    // window_ keeps the closed window for the next show(), so closing must not release it.
    window_->setReleasedWhenClosed(false);
    window_->setMinSize(min);
    std::weak_ptr<TaskManager*> weak = self_;
    // A closed window stops the timer; show() starts it again.
    window_->delegate().willClose = [weak] {
        if (auto self = weak.lock(); self && *self)
            (*self)->stopSampling();
    };
    window_->delegate().didMiniaturize = [weak] {
        if (auto self = weak.lock(); self && *self)
            (*self)->didMiniaturize();
    };
    window_->delegate().didDeminiaturize = [weak] {
        if (auto self = weak.lock(); self && *self)
            (*self)->updateDockMeter();
    };
    // Centred first, named second: a frame saved under the name then replaces the centred one. The
    // frame is read back below because a saved one may be smaller than the minimum at the present
    // text scale.
    window_->center();
    window_->setFrameAutosaveName("CorvalenTaskManager");
    mac::Rect frame = window_->frame();
    if (frame.width() < min.width || frame.height() < min.height) {
        const double w = std::max(frame.width(), min.width);
        // Unlike in show(), a height that is large enough is kept: at scale 1.0 a frame of 600 by
        // 500 becomes 700 by 500.
        const double h = frame.height() < min.height ? height : frame.height();
        // Kept inside the screen too: a frame grown downwards from a low top would sit below it.
        window_->setFrame({frame.minX(), keptOnScreen(frame.maxY() - h, h), w, h}, false);
    }

    auto content = std::make_shared<TaskLayoutView>([this](mac::View& v) { layoutContent(v); });
    sidebar_ = std::make_shared<TaskLayoutView>([this](mac::View& v) { layoutSidebar(v); });
    LayerColours::paint(sidebar_, sidebarColour(), std::nullopt);

    auto heading = mac::TextField::label("Task Manager");
    heading->setFont(fonts_.ui(17, mac::FontWeight::bold));
    heading_ = heading;

    auto list = mac::StackView::make(mac::LayoutAxis::vertical);
    list->setAlignment(mac::StackAlignment::leading);
    list->setSpacing(2);
    // Registers the row under its page, which is how select() finds the row to highlight and
    // layoutSidebar() finds the settings row. The settings row is made the same way but stays out
    // of the list, since it is placed near the bottom.
    auto makeRow = [&](Page p) {
        auto row = std::make_shared<TaskNavRow>(
            std::string(title(p)), std::string(symbol(p)),
            [weak, p] {
                if (auto self = weak.lock(); self && *self)
                    (*self)->select(p);
            },
            fonts_);
        row->setFixedWidth(fonts_.s(170));
        navRows_[p] = row;
        return row;
    };
    for (Page p : {Page::processes, Page::performance, Page::startup})
        list->addArrangedSubview(makeRow(p));
    pageList_ = list;
    auto settingsRow = makeRow(Page::settings);

    auto link = ClosureButton::make("More details…", openActivityMonitor);
    link->setBordered(false);
    link->setContentTintColor(mac::Color::link());
    link->setFont(fonts_.ui(12));
    link->setToolTip("Open Activity Monitor, the Mac's full Task Manager");
    link_ = link;

    for (const auto& v : {heading_, pageList_, std::static_pointer_cast<mac::View>(settingsRow), link_})
        sidebar_->addSubview(v);
    separator_ = std::make_shared<mac::Separator>();
    // Stretches whatever page it holds to its full size, so pages need no knowledge of the window
    // around them.
    pageHost_ = std::make_shared<TaskLayoutView>([](mac::View& host) {
        for (const auto& page : host.subviews())
            page->setFrame(host.bounds());
    });
    for (const auto& v : {sidebar_, separator_, pageHost_})
        content->addSubview(v);
    // The new content view has no tip strip yet and so reserves no room for one. An earlier strip
    // belonged to the content view of the previous window; updateTip() makes another if it is
    // wanted.
    pageBottom_ = 0;
    tipStrip_.reset();
    window_->setContentView(content);

    // Installed once and kept across rebuilds, which works because it looks up window_ at the
    // moment of the key press. Returning the event passes it on, returning nothing swallows it, so
    // F5 is taken just while this window has the keyboard.
    if (!f5Monitor_) {
        f5Monitor_ = mac::EventMonitor::addLocalKeyDownMonitor(
            [weak](const mac::KeyEvent& e) -> std::optional<mac::KeyEvent> {
                auto self = weak.lock();
                if (!self || !*self)
                    return e;
                TaskManager& tm = **self;
                if (!tm.window_ || mac::AppWindows::keyWindow() != tm.window_.get())
                    return e;
                if (e.keyCode != f5KeyCode)
                    return e;
                tm.refreshNow();
                return std::nullopt;
            });
    }
    // Records the scale this window was built with. textSizeChanged() reads it later to work out
    // how much the window should grow or shrink.
    deps_.preferences.set("taskManagerTextScaleShown", fonts_.scale());
    applyAlwaysOnTop();
    if (!appearanceWatch_) {
        // A change between light and dark builds the current page again, so that its colours are
        // chosen anew. The work is queued on the main loop rather than done inside the
        // notification, and looks the object up again when it runs.
        appearanceWatch_ = mac::AppearanceCenter::observe([weak](mac::Appearance) {
            mac::mainLoop().async([weak] {
                auto self = weak.lock();
                if (self && *self && (*self)->window_)
                    (*self)->select((*self)->page_);
            });
        });
    }
    select(page_);
}

void TaskManager::layoutContent(mac::View& content) {
    const mac::Rect b = content.bounds();
    const double side = fonts_.s(190);
    sidebar_->setFrame({0, 0, side, b.height()});
    separator_->setFrame({side, 0, 1, b.height()});
    pageHost_->setFrame(
        {side + 1, 0, std::max(0.0, b.width() - side - 1), std::max(0.0, b.height() - pageBottom_)});
    if (tipStrip_) {
        // 14 points in from the page's left and the window's right, 12 above the bottom.
        const double left = pageHost_->frame().minX() + 14;
        const double width = std::max(0.0, b.width() - 14 - left);
        const double height = tipStrip_->heightForWidth(width);
        tipStrip_->setFrame({left, b.height() - 12 - height, width, height});
    }
}

// The heading and list are placed from the top, the link and settings row from the bottom, the row
// resting on the link. at() throws for a missing key, so the settings row must be registered
// before the sidebar is first laid out.
void TaskManager::layoutSidebar(mac::View& sidebar) {
    const mac::Rect b = sidebar.bounds();
    const mac::Size headingSize = heading_->fittingSize();
    heading_->setFrame({18, 42, headingSize.width, headingSize.height});
    const mac::Size listSize = pageList_->fittingSize();
    pageList_->setFrame({10, heading_->frame().maxY() + 14, fonts_.s(170), listSize.height});
    const mac::Size linkSize = link_->fittingSize();
    link_->setFrame({16, b.height() - 16 - linkSize.height, linkSize.width, linkSize.height});
    const auto& settingsRow = navRows_.at(Page::settings);
    const double rowHeight = settingsRow->fittingSize().height;
    settingsRow->setFrame({10, link_->frame().minY() - 10 - rowHeight, fonts_.s(170), rowHeight});
}

void TaskManager::applyAlwaysOnTop() {
    if (window_)
        window_->setLevel(settings_.alwaysOnTop() ? mac::WindowLevel::floating : mac::WindowLevel::normal);
}

void TaskManager::setAlwaysOnTop(bool on) {
    // Stored first, because applyAlwaysOnTop() reads the setting back.
    settings_.storeAlwaysOnTop(on);
    applyAlwaysOnTop();
}

// Shows a page by building it new, also when it is already the current one; other methods rely on
// that to refresh a page. Before the window exists it just remembers the choice, which build()
// then selects.
void TaskManager::select(Page page) {
    page_ = page;
    if (!pageHost_)
        return;  // shown when the window is built
    for (auto& [p, row] : navRows_)
        row->setSelected(p == page);
    pageHost_->removeAllSubviews();
    // The old page pointers are dropped before the new page is made, so at most one of the four is
    // set. The rest of the class tests these pointers to see whether a page is there to update.
    processesPage_.reset();
    perfPage_.reset();
    startupPage_.reset();
    settingsPage_.reset();
    std::shared_ptr<mac::View> view;
    switch (page) {
        case Page::processes:
            view = makeProcessesPage();
            break;
        case Page::performance:
            view = makePerformancePage();
            break;
        case Page::startup:
            view = makeStartupPage();
            break;
        case Page::settings:
            view = makeSettingsPage();
            break;
    }
    pageHost_->addSubview(view);
    view->setFrame(pageHost_->bounds());
    pageHost_->setNeedsLayout();
    if (page == Page::performance && perfPage_)
        perfPage_->update();
    if (page == Page::processes) {
        // The rows of the last sample appear at once, then a new sample is requested and replaces
        // them when it arrives.
        rebuildRows();
        refreshProcesses();
    }
    updateTip();
}

std::shared_ptr<mac::View> TaskManager::makePerformancePage() {
    const mac::ProcessStatistics& processes = deps_.processStatistics;
    const mac::MachineStatistics& machine = deps_.machineStatistics;
    // The process count and the uptime are passed as functions, so the page gets the value of the
    // moment whenever it calls them.
    perfPage_ = std::make_shared<PerformancePage>(
        PerformancePage::Sources{performance_,
                                 [&processes] { return static_cast<int>(processes.listAllPids().size()); },
                                 [&machine] { return machine.uptime(); }},
        fonts_, settings_);
    return perfPage_;
}

std::shared_ptr<mac::View> TaskManager::makeStartupPage() {
    // The latest groups; before the first sample the page is built again when it comes back.
    startupPage_ = std::make_shared<StartupPage>(groups_, fonts_);
    // Without a first sample every item would read as not running. The flag makes takeProcesses()
    // select this page again when that sample arrives; by then processSamples_ is 1, so the flag
    // stays off and the page is not rebuilt in a loop.
    startupAwaitsGroups_ = groups_.empty() && processSamples_ == 0;
    if (startupAwaitsGroups_)
        refreshProcesses();
    return startupPage_;
}

std::shared_ptr<mac::View> TaskManager::makeSettingsPage() {
    std::weak_ptr<TaskManager*> weak = self_;
    // Wraps a function taking the task manager into a callback that does nothing once the object
    // is gone.
    auto with = [weak](auto f) {
        return [weak, f](auto&&... args) {
            if (auto self = weak.lock(); self && *self)
                f(**self, args...);
        };
    };
    TaskSettingsPage::Actions actions;
    actions.alwaysOnTopSwitched = with([](TaskManager& tm, bool on) { tm.setAlwaysOnTop(on); });
    actions.cpuMeterSwitched = with([](TaskManager& tm, bool on) { tm.setCPUMeterWhenMinimised(on); });
    actions.textSizeChanged = with([](TaskManager& tm, mac::SegmentedControl& c) { tm.textSizeChanged(c); });
    actions.startPageChanged = with([](TaskManager& tm, mac::PopUpButton& c) { tm.startPageChanged(c); });
    actions.speedChanged = with([](TaskManager& tm, mac::SegmentedControl& c) { tm.speedChanged(c); });
    settingsPage_ = std::make_shared<TaskSettingsPage>(fonts_, settings_, std::move(actions));
    return settingsPage_;
}

void TaskManager::startPageChanged(const mac::PopUpButton& sender) {
    const int index = sender.indexOfSelectedItem();
    // The control's index is used directly as an index into the list, so the menu must offer the
    // pages in the order of allStartPages. An index outside the list changes nothing.
    if (index < 0 || index >= static_cast<int>(allStartPages.size()))
        return;
    settings_.setStartPage(allStartPages[index]);
}

void TaskManager::speedChanged(const mac::SegmentedControl& sender) {
    const int index = sender.selectedSegment();
    if (index < 0 || index >= static_cast<int>(allUpdateSpeeds.size()))
        return;
    // Goes through setUpdateSpeed() rather than just storing the value, so that a running timer
    // takes the new period.
    setUpdateSpeed(allUpdateSpeeds[index]);
}

// Fonts and lengths are fixed when views are made, so a new text size means a new window. The old
// frame is remembered, the window is taken down and rebuilt, and the frame is scaled and fitted to
// the screen it was on.
void TaskManager::textSizeChanged(const mac::SegmentedControl& sender) {
    const int index = sender.selectedSegment();
    const auto& sizes = TMFont::sizes();
    if (index < 0 || index >= static_cast<int>(sizes.size()))
        return;
    // Stored before the rebuild, since fonts_ reads the scale from the preferences.
    deps_.preferences.set("taskManagerTextScale", sizes[index].scale);
    if (!window_)
        return;
    const mac::Rect old = window_->frame();
    // Must be read before build(), which overwrites it with the new scale.
    const double shown = deps_.preferences.number("taskManagerTextScaleShown").value_or(0);

    // Take the window down; the next build makes every font and length at the new size.
    stopSampling();
    // With the delegate cleared, closing does not run the willClose handler. The autosave name is
    // given up so that the new window can take it over.
    window_->delegate() = {};
    window_->setFrameAutosaveName("");
    window_->close();
    window_.reset();
    navRows_.clear();
    pageHost_ = std::make_shared<mac::View>();
    processesPage_.reset();
    perfPage_.reset();
    startupPage_.reset();
    settingsPage_.reset();
    build();

    if (window_) {
        // The ratio compares the new scale with the one the old window was built at: from 1.0 to
        // 1.2 a width of 860 becomes 1032. A missing or zero stored scale counts as 1.0.
        const double ratio = fonts_.scale() / (shown > 0 ? shown : 1.0);
        const mac::Size min = window_->minSize();
        double width = std::max(std::round(old.width() * ratio), min.width);
        double height = std::max(std::round(old.height() * ratio), min.height);
        mac::Rect visible{0, 0, 1440, 900};
        if (auto screen = mac::Screens::main())
            visible = screen->visibleFrame;
        // The screen that held the middle of the old window is preferred to the main one, so the
        // window does not jump between displays. The fixed rectangle above serves when no screen
        // is found.
        for (const auto& screen : mac::Screens::all())
            if (screen.frame.contains(mac::Point{old.midX(), old.midY()}))
                visible = screen.visibleFrame;
        // Size is limited before position, so the bounds below cannot cross. On a screen from 0 to
        // 1440, a window now 1032 wide that stood at 600 moves left to 408. Vertically the old top
        // edge is the starting point, as coordinates grow upwards.
        width = std::min(width, visible.width());
        height = std::min(height, visible.height());
        const double x = std::min(visible.maxX() - width, std::max(old.minX(), visible.minX()));
        const double y = std::min(visible.maxY() - height, std::max(old.maxY() - height, visible.minY()));
        window_->setFrame({x, y, width, height}, true);
    }
    // The text size control is on the settings page, so the user is returned to it.
    select(Page::settings);
    mac::RunningApplication::current().activate();
    if (window_) {
        window_->makeKeyAndOrderFront();
        startSampling();
    }
}

void TaskManager::setCPUMeterWhenMinimised(bool on) {
    // Stored first: both updates below read the setting to decide whether to show the meter and
    // the tip.
    settings_.storeCPUMeter(on);
    updateDockMeter();
    updateTip();
}

void TaskManager::didMiniaturize() {
    // Whoever minimises the window has done what the tip is about, so it is retired.
    settings_.setTipDone(true);
    if (!BreakTable::isBroken(FeatureBreak::taskManagerTipOnMinimise))
        updateTip();
    // Gives the dock meter at least one reading to draw when nothing has been sampled yet.
    if (performance_.history().empty())
        performance_.sample();
    updateDockMeter();
}

// Brings the dock tile in line with the window's state and the setting. It is called on
// minimising, on restoring, on a change of the setting and at each tick while minimised.
void TaskManager::updateDockMeter() {
    if (!window_)
        return;
    const mac::DockTile tile = mac::DockTile::window(static_cast<uint32_t>(window_->windowNumber()));
    if (!window_->isMiniaturized() || !settings_.cpuMeter()) {
        // The drawn content is removed when the window is back or the meter is off. Checking for
        // content first avoids redrawing a tile that has none.
        if (tile.hasContent()) {
            tile.setContent(std::nullopt);
            tile.display();
        }
        return;
    }
    const mac::Size size = tile.size();
    // Made once and reused; later updates just replace its readings.
    if (!meterView_)
        meterView_ = std::make_shared<CPUTileView>(mac::Rect{0, 0, size.width, size.height});
    std::vector<double> readings;
    readings.reserve(performance_.history().size());
    for (const auto& sample : performance_.history())
        readings.push_back(sample.cpu);
    meterView_->setReadings(std::move(readings));
    // The tile takes a picture: the view is drawn into it at the tile's size.
    tile.setContent(mac::renderViewClear(*meterView_, size).toImage());
    tile.display();
    ++dockMeterUpdates_;
}

// Decides whether the tip is shown and how much height the page gives up for it. The strip is made
// the first time it is wanted and afterwards hidden or shown, so this can be called after whatever
// may affect it: a setting, a page change, an opening.
void TaskManager::updateTip() {
    // The settings page is left out even while the tip is still due.
    const bool wanted = !settings_.tipDone() && settings_.cpuMeter() && page_ != Page::settings;
    if (wanted && !tipStrip_ && window_ && window_->contentView()) {
        std::weak_ptr<TaskManager*> weak = self_;
        tipStrip_ = MeterTip::make(fonts_, [weak] {
            if (auto self = weak.lock(); self && *self) {
                (*self)->setTipDone(true);
                (*self)->updateTip();
            }
        });
        window_->contentView()->addSubview(tipStrip_);
    }
    if (!tipStrip_)
        return;
    tipStrip_->setHidden(!wanted);
    if (window_ && window_->contentView()) {
        mac::View& content = *window_->contentView();
        // The same left edge and width as in layoutContent(); the two must stay equal, or the
        // height reserved here would not match the strip as it is placed there.
        const double left = pageHost_->frame().minX() + 14;
        const double width = std::max(0.0, content.bounds().width() - 14 - left);
        const bool room = wanted && !BreakTable::isBroken(FeatureBreak::taskManagerTipRoom);
        // The 24 points are 12 below the strip, as layoutContent() places it, and 12 between it
        // and the page. A strip 40 high reserves 64: the page ends 64 above the bottom and the
        // strip starts 52 above it.
        pageBottom_ = room ? tipStrip_->heightForWidth(width) + 24 : 0;
        content.setNeedsLayout();
        // Laid out at once, so the page and the strip change together rather than on a later pass.
        content.layoutSubtreeIfNeeded();
    }
}

bool TaskManager::tipShowing() const {
    return tipStrip_ && !tipStrip_->isHidden();
}

void TaskManager::closeTipForChecks() {
    setTipDone(true);
    updateTip();
}

bool TaskManager::endTaskForChecks(const std::string& bundleIdentifier) {
    // Sampled on the spot instead of in the background, so the search below sees current
    // processes. The rows are rebuilt right after because they index into groups_.
    sampleProcesses();
    rebuildRows();
    for (const ProcessGroup& g : groups_) {
        if (!g.app || g.app->bundleIdentifier() != bundleIdentifier)
            continue;
        selectedKey_ = g.key;
        endSelected(false);
        // True means that a group was found and passed on for ending, not that it has ended.
        return true;
    }
    return false;
}

// Builds the process list and connects it to the state kept in this class. The page starts from
// the stored filter and sort order, so they survive a visit to another page.
std::shared_ptr<mac::View> TaskManager::makeProcessesPage() {
    auto page = std::make_shared<ProcessesPage>(fonts_, filter_, sortKey_, sortAscending_);
    std::weak_ptr<TaskManager*> weak = self_;
    auto with = [weak](auto f) {
        return [weak, f](auto&&... args) {
            if (auto self = weak.lock(); self && *self)
                return f(**self, args...);
            // When the object is gone the callback answers with the default of its return type: no
            // rows, false or a null view.
            return decltype(f(std::declval<TaskManager&>(), args...))();
        };
    };
    page->endButton->handler = with([](TaskManager& tm) { tm.endSelected(false); });
    page->search->setAction(with([](TaskManager& tm, mac::Control& field) {
        tm.filter_ = static_cast<mac::TextField&>(field).stringValue();
        tm.rebuildRows();
    }));
    mac::TableDataSource& source = page->table->dataSource();
    source.numberOfRows = with([](TaskManager& tm) { return static_cast<int>(tm.rows_.size()); });
    // The bounds are checked before rows_ is read, so a row the table still remembers from a
    // longer list is answered with false. The same holds for the selection test below, which also
    // keeps headers from being selected.
    source.isGroupRow = with([](TaskManager& tm, int row) {
        return row >= 0 && row < static_cast<int>(tm.rows_.size()) && tm.rows_[row].isHeader();
    });
    source.shouldSelectRow = with([](TaskManager& tm, int row) {
        return row >= 0 && row < static_cast<int>(tm.rows_.size()) && !tm.rows_[row].isHeader();
    });
    source.viewFor = with([](TaskManager& tm, const mac::TableColumn& column, int row) {
        return tm.cellFor(column.identifier, row);
    });
    source.sortDidChange = with([](TaskManager& tm) {
        // An empty sort key leaves the stored order as it was.
        if (!tm.processesPage_ || tm.processesPage_->table->sortKey().empty())
            return;
        tm.sortKey_ = tm.processesPage_->table->sortKey();
        tm.sortAscending_ = tm.processesPage_->table->sortAscending();
        tm.rebuildRows();
    });
    source.selectionDidChange = with([](TaskManager& tm) {
        if (!tm.processesPage_)
            return;
        const int row = tm.processesPage_->table->selectedRow();
        // The selection is kept as a process key and not as a row, because rows move with each
        // sample. No selected row clears the key; a header row leaves it alone.
        if (row >= 0 && row < static_cast<int>(tm.rows_.size()) && !tm.rows_[row].isHeader())
            tm.selectedKey_ = tm.groups_[tm.rows_[row].group].key;
        else if (row < 0)
            tm.selectedKey_.reset();
        tm.updateEndButton();
    });
    source.doubleClicked = with([](TaskManager& tm, int) { tm.switchTo(tm.targetGroup()); });

    // The row menu remembers the process it was opened on; samples that arrive while it is open
    // move the rows under it, so its choice acts on that process, never on the row's new one.
    auto menu = std::make_shared<mac::Menu>();
    menu->delegate().willOpen = with([](TaskManager& tm, mac::Menu&) {
        const ProcessGroup* g = tm.targetGroup();
        // A copy is kept rather than the pointer, which leads into groups_ and would not outlive
        // the next sample.
        tm.menuTarget_ = g ? std::optional<ProcessGroup>(*g) : std::nullopt;
    });
    // Wraps a menu action so that it runs on the process remembered at opening, after menuGroup()
    // has confirmed that it is still there. If it is not, the action is skipped.
    auto onTarget = [with](auto act) {
        return with([act](TaskManager& tm, mac::MenuItem&) {
            if (std::optional<ProcessGroup> g = tm.menuGroup())
                act(tm, *g);
        });
    };
    menu->addItem("Switch to", onTarget([](TaskManager& tm, const ProcessGroup& g) { tm.switchTo(&g); }));
    menu->addSeparator();
    menu->addItem("End Task",
                  onTarget([](TaskManager& tm, const ProcessGroup& g) { tm.endGroup(&g, false); }));
    menu->addItem("Force Quit",
                  onTarget([](TaskManager& tm, const ProcessGroup& g) { tm.endGroup(&g, true); }));
    menu->addSeparator();
    menu->addItem("Show in Finder", onTarget([](TaskManager& tm, const ProcessGroup& g) { tm.reveal(&g); }));
    page->table->menu = menu;
    processesPage_ = page;
    return page;
}

// Checks run from the special to the general: a row out of range, a header, the name, the CPU
// figure, then memory for any other column.
std::shared_ptr<mac::View> TaskManager::cellFor(const std::string& column, int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return std::make_shared<mac::View>();
    const ProcessRow& r = rows_[row];
    if (r.isHeader()) {
        auto label = mac::TextField::label(r.header);
        label->setFont(fonts_.ui(11, mac::FontWeight::semibold));
        label->setTextColor(ReadableColours::secondaryText());
        // In line with the names' icons under it.
        return std::make_shared<InsetView>(label, mac::EdgeInsets{0, 2, 0, 0});
    }
    // r.group is an index, valid just as long as rows_ was built from the present groups_.
    const ProcessGroup& g = groups_[r.group];
    if (column == "name")
        return std::make_shared<NameCell>(g, fonts_);
    if (column == "cpu")
        return std::make_shared<ValueCell>(ProcessRows::cpuText(g.cpu), ProcessRows::cpuHeat(g.cpu), fonts_);
    // An exited process holds no memory: no figure rather than "Zero KB".
    if (g.exited)
        return std::make_shared<ValueCell>("", 0, fonts_);
    return std::make_shared<ValueCell>(bytes(g.memory), ProcessRows::memoryHeat(g.memory), fonts_);
}

// Replaces groups_ and leaves rows_ untouched, so a caller must run rebuildRows() before the rows
// are used again.
void TaskManager::sampleProcesses() {
    groups_ = processes_.sample(mac::mainLoop().now().sinceEpoch);
    ++processSamples_;
}

void TaskManager::refreshProcesses() {
    // At most one sample is out at a time. Requests that come meanwhile collapse into one: three
    // calls during a sample lead to a single further sample after it.
    if (sampling_) {
        // The sample out now may have read the processes before what asked for this one.
        resampleWanted_ = true;
        return;
    }
    sampling_ = true;
    std::weak_ptr<TaskManager*> weak = self_;
    processes_.sampleAsync(mac::mainLoop().now().sinceEpoch, [weak](std::vector<ProcessGroup> groups) {
        if (auto self = weak.lock(); self && *self)
            (*self)->takeProcesses(std::move(groups));
    });
}

// Receives the background sample. The busy mark is cleared first, so that a page selected below
// can ask for a sample of its own.
void TaskManager::takeProcesses(std::vector<ProcessGroup> groups) {
    sampling_ = false;
    groups_ = std::move(groups);
    ++processSamples_;
    rebuildRows();
    // The flag is cleared before the page is selected, because building the startup page sets it
    // anew. If the user has moved on to another page, the flag is still cleared and nothing is
    // rebuilt.
    if (std::exchange(startupAwaitsGroups_, false) && page_ == Page::startup && startupPage_)
        select(Page::startup);
    if (resampleWanted_) {
        // Cleared before the next request, so it can record what is asked for during the new
        // sample.
        resampleWanted_ = false;
        refreshProcesses();
    }
}

// Derives the rows from groups_, the filter and the sort order, then brings the table, summary,
// selection and button in line. Call it after a change to any of these three. Without a processes
// page just rows_ is updated, ready for the next time the page is built.
void TaskManager::rebuildRows() {
    rows_ = ProcessRows::build(groups_, filter_, sortKey_, sortAscending_);
    if (!processesPage_)
        return;
    processesPage_->summary->setStringValue(
        ProcessRows::summary(groups_, performance_.memoryUsed(), performance_.totalMemory()));
    mac::TableView& table = *processesPage_->table;
    table.reloadData();
    // The selected process is found again by its key, since its row number may differ after
    // sorting or filtering. With -1, when it is not listed, the table's selection is cleared.
    int selected = -1;
    if (selectedKey_)
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
            if (!rows_[i].isHeader() && groups_[rows_[i].group].key == *selectedKey_)
                selected = i;
    if (selected >= 0 && !BreakTable::isBroken(FeatureBreak::taskManagerKeepsSelection))
        table.selectRow(selected);
    else
        table.deselectAll();
    processesPage_->setNeedsLayout();
    updateEndButton();
}

// The pointer leads into groups_ and is valid until the next sample replaces them. Null means that
// nothing is selected or that the selected process is no longer in the sample.
const ProcessGroup* TaskManager::selectedGroup() const {
    if (!selectedKey_)
        return nullptr;
    for (const ProcessGroup& g : groups_)
        if (g.key == *selectedKey_)
            return &g;
    return nullptr;
}

// The row a menu or double click acted on, else the selection. The table remembers its last
// clicked row after the menu is gone, so only the row menu's opening and the double click ask
// for it.
const ProcessGroup* TaskManager::targetGroup() const {
    if (processesPage_) {
        // A remembered row may lie beyond the present list or be a header; both fall through to
        // the selection.
        const int clicked = processesPage_->table->clickedRow();
        if (clicked >= 0 && clicked < static_cast<int>(rows_.size()) && !rows_[clicked].isHeader())
            return &groups_[rows_[clicked].group];
    }
    return selectedGroup();
}

// The process the row menu was opened on, as it is now: the same pid that started at the same
// time, with the group's latest figures. When it has ended (or its pid went to another
// process), nothing is acted on and an alert says why.
std::optional<ProcessGroup> TaskManager::menuGroup() {
    // Taken out as it is read, so one opening of the menu serves one action.
    std::optional<ProcessGroup> was = std::exchange(menuTarget_, std::nullopt);
    // A group shown as exited already says so when it is ended.
    if (!was || was->exited)
        return was;
    // pids and startTimes run in parallel, so the position of the main pid leads to its start
    // time. If the pid or its entry is missing, 0 is used, which then has to match the start time
    // read below.
    const auto at = std::find(was->pids.begin(), was->pids.end(), was->mainPID);
    const size_t index = static_cast<size_t>(at - was->pids.begin());
    const uint64_t started = index < was->startTimes.size() ? was->startTimes[index] : 0;
    const auto info = deps_.processStatistics.bsdInfo(was->mainPID);
    // The start time tells the original process from a later one that was given the same pid. A
    // zombie or an application marked as terminated counts as ended too.
    if (info && info->startTime == started && !info->zombie && !(was->app && was->app->isTerminated())) {
        for (const ProcessGroup& g : groups_)
            if (g.key == was->key && g.mainPID == was->mainPID)
                return g;
        // Still running but not in the latest groups under the same key and main pid: the copy
        // from the menu's opening is used.
        return was;
    }
    mac::Alert alert;
    alert.messageText = "\u201c" + was->name + "\u201d is no longer running.";
    alert.informativeText = "It ended while the menu was open, so nothing was done.";
    alert.addButton("OK");
    alert.runModal();
    return std::nullopt;
}

bool TaskManager::isOwn(const ProcessGroup& group) const {
    // Ours when any of its processes is this one or lies in this application's bundle.
    const int32_t own = mac::RunningApplication::current().processIdentifier();
    // One matching pid is enough, so a group containing this process is ours whatever its key is.
    if (std::find(group.pids.begin(), group.pids.end(), own) != group.pids.end())
        return true;
    return group.key == mac::Bundle::main().bundlePath().string();
}

// The button is disabled with nothing selected and for this application's own group. It reads
// "Force Quit" for a group that is not responding, which matches endGroup(), where such an
// application is forced even on a plain request.
void TaskManager::updateEndButton() {
    if (!processesPage_)
        return;
    ClosureButton& button = *processesPage_->endButton;
    const ProcessGroup* g = selectedGroup();
    const bool enabled = g && !isOwn(*g);
    button.setEnabled(enabled);
    button.setTitle(g && g->notResponding ? "Force Quit" : "End Task");
    button.setBezelColor(enabled ? std::optional<mac::Color>(mac::Color::systemRed()) : std::nullopt);
    processesPage_->setNeedsLayout();
}

void TaskManager::endGroup(const ProcessGroup* target, bool force) {
    if (!target || isOwn(*target))
        return;
    // Copied because the target may point into groups_, which a sample delivered while an alert is
    // open could replace.
    const ProcessGroup group = *target;
    if (group.exited) {
        // Nothing is left to end: the processes wait only for their parent to collect them.
        mac::Alert alert;
        alert.messageText = "\u201c" + group.name + "\u201d has already ended.";
        alert.informativeText =
            "It no longer runs and holds no memory. It stays in the list until the app that started it "
            "collects it.";
        alert.addButton("OK");
        alert.runModal();
        return;
    }
    // Applications are asked to quit, or forced, through the system, without an alert here.
    // Processes without an application are confirmed first and then signalled one by one.
    if (group.app) {
        if (BreakTable::isBroken(FeatureBreak::endTask))
            return;
        if (force || group.notResponding)
            group.app->forceTerminate();
        else
            group.app->terminate();
    } else {
        mac::Alert alert;
        alert.messageText = "End \u201c" + group.name + "\u201d?";
        alert.informativeText =
            "Background processes can belong to apps or to macOS itself. Ending one can make an app stop "
            "working until you open it again. Anything unsaved in it is lost.";
        alert.addButton("End Process");
        alert.addButton("Cancel");
        // Whatever the answer, other than the first button, leaves the processes running.
        if (alert.runModal() != mac::AlertResponse::firstButton)
            return;
        const int32_t own = mac::RunningApplication::current().processIdentifier();
        for (size_t i = 0; i < group.pids.size(); ++i) {
            if (group.pids[i] == own)
                continue;
            // The start time goes along with the pid, because a pid alone may by now belong to
            // another process. A missing entry is passed as 0.
            const uint64_t start = i < group.startTimes.size() ? group.startTimes[i] : 0;
            deps_.processStatistics.sendSignal(group.pids[i], start, force ? SIGKILL : SIGTERM);
        }
    }
    std::weak_ptr<TaskManager*> weak = self_;
    // Ending takes a moment, so the list is sampled again after 0.6 seconds. Timers that have
    // fired are removed first to keep the list from growing; the pending ones are kept so that the
    // destructor can cancel them.
    std::erase_if(resampleTimers_, [](const mac::TimerRef& t) { return !t->isValid(); });
    resampleTimers_.push_back(mac::mainLoop().scheduleTimer(0.6, false, [weak](mac::Timer&) {
        if (auto self = weak.lock(); self && *self)
            (*self)->refreshProcesses();
    }));
}

void TaskManager::switchTo(const ProcessGroup* g) {
    // Processes without an application have no window to bring forward, so nothing happens for
    // them.
    if (g && g->app)
        g->app->activate();
}

void TaskManager::reveal(const ProcessGroup* g) {
    if (!g)
        return;
    std::string path;
    // The application's bundle is preferred to the executable inside it. When neither gives a
    // path, Finder is not opened.
    if (g->app && g->app->bundlePath())
        path = *g->app->bundlePath();
    else if (auto raws = ProcessSampler::rawProcesses(deps_.processStatistics, {g->mainPID}); !raws.empty())
        path = raws.front().path;  // only the group's own process is read, not the whole list
    if (!path.empty())
        mac::Workspace::activateFileViewer({path});
}

// The history is cleared because readings taken at the old and new intervals would otherwise stand
// side by side in one graph. The timer has to be stopped first, as startSampling() leaves a
// running one alone. The performance page is then built anew on the empty history.
void TaskManager::setUpdateSpeed(UpdateSpeed speed) {
    settings_.storeUpdateSpeed(speed);
    performance_.clearHistory();
    stopSampling();
    if (window_ && window_->isVisible())
        startSampling();
    if (page_ == Page::performance && window_)
        select(Page::performance);
}

void TaskManager::startSampling() {
    if (timer_)
        return;
    // A first tick runs straight away, so the page has figures without waiting for one period.
    if (!BreakTable::isBroken(FeatureBreak::taskManagerFirstSample))
        tick();
    auto period = interval(settings_.updateSpeed());
    // A speed without an interval gets no timer: after that first tick, figures change through
    // refreshNow() or another explicit request.
    if (!period)
        return;
    std::weak_ptr<TaskManager*> weak = self_;
    timer_ = mac::mainLoop().scheduleTimer(
        *period, true,
        [weak](mac::Timer&) {
            if (auto self = weak.lock(); self && *self)
                (*self)->tick();
        },
        mac::RunLoopMode::defaultMode, *period * 0.2);
}

void TaskManager::stopSampling() {
    if (timer_)
        timer_->invalidate();
    // The pointer is cleared as well as the timer cancelled, since startSampling() takes a set
    // pointer to mean that sampling is running.
    timer_.reset();
}

// Performance is sampled whichever page is open, so its history has no gap when the user turns to
// it. A minimised window updates just the dock meter and skips the page work.
void TaskManager::tick() {
    ++ticks_;
    if (!BreakTable::isBroken(FeatureBreak::taskManagerSample))
        performance_.sample();
    if (window_ && window_->isMiniaturized()) {
        updateDockMeter();
        return;
    }
    if (page_ == Page::performance) {
        if (perfPage_)
            perfPage_->update();
        return;
    }
    if (page_ != Page::processes)
        return;
    const int every = processEvery(settings_.updateSpeed());
    // Processes are sampled less often than performance. With 3 ticks per process sample they are
    // read at ticks 1, 4, 7 and so on; with 1, both remainders are 0 and each tick reads them.
    // While there are no groups yet, no tick is skipped.
    if (ticks_ % every != 1 % every && !groups_.empty())
        return;
    refreshProcesses();
}

// Runs on F5 and works without a timer. It leaves ticks_ alone, so the rhythm of the process
// samples does not shift.
void TaskManager::refreshNow() {
    performance_.sample();
    if (page_ == Page::performance && perfPage_)
        perfPage_->update();
    if (page_ == Page::processes)
        refreshProcesses();
}

}  // namespace cv
