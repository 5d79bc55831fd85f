#include "main/taskmanager/TaskManager.h"

#include <algorithm>
#include <csignal>

#include "main/core/look/ClosureButton.h"
#include "main/core/look/LayerColours.h"
#include "main/settings/SidebarColour.h"
#include "main/taskmanager/ProcessCells.h"
#include "main/taskmanager/ProcessesPage.h"
#include "main/taskmanager/TaskLayoutView.h"
#include "main/taskmanager/TaskNavRow.h"
#include "platform/Bundle.h"
#include "platform/Workspace.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Separator.h"
#include "platform/ui/StackView.h"

namespace cv {

namespace {

constexpr const char* activityMonitor = "com.apple.ActivityMonitor";
constexpr uint16_t f5KeyCode = 96;

// A window bottom `y` for a frame of `height`, raised to the usable area's bottom and then
// lowered so that the top is not above it. Without a screen it stays.
double keptOnScreen(double y, double height) {
    const mac::Rect visible = mac::AppWindows::mainScreenVisibleFrame();
    if (visible.width() <= 0 || visible.height() <= 0)
        return y;
    y = std::max(y, visible.minY());
    if (y + height > visible.maxY())
        y = visible.maxY() - height;
    return y;
}

void openActivityMonitor() {
    if (auto path = mac::Workspace::urlForApplication(activityMonitor))
        mac::Workspace::openApplication(*path);
}

}  // namespace

TaskManager::TaskManager(Dependencies dependencies)
    : deps_(std::move(dependencies)),
      settings_(deps_.preferences),
      fonts_(deps_.preferences, deps_.fontFolder),
      processes_(deps_.processStatistics, deps_.machineStatistics.activeProcessorCount()),
      performance_(deps_.machineStatistics),
      self_(std::make_shared<TaskManager*>(this)) {}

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
        if (deps_.countUse)
            deps_.countUse();
        return;
    }
    show();
}

void TaskManager::show(std::optional<Page> page) {
    const bool opening = !window_ || !window_->isVisible();
    if (opening && deps_.countUse)
        deps_.countUse();
    if (!window_)
        build();

    // A frame saved smaller than the minimum grows, its top edge kept inside the screen.
    mac::Rect frame = window_->frame();
    const mac::Size min = window_->minSize();
    if (frame.width() < min.width || frame.height() < min.height) {
        const double width = std::max(frame.width(), min.width);
        const double height = std::max({frame.height(), fonts_.s(600), min.height});
        window_->setFrame({frame.minX(), keptOnScreen(frame.maxY() - height, height), width, height}, true);
    }

    if (page) {
        select(*page);
    } else if (opening) {
        if (auto start = cv::page(settings_.startPage()); start && *start != page_)
            select(*start);
    }

    mac::RunningApplication::current().activate();
    window_->makeKeyAndOrderFront();
    startSampling();
}

void TaskManager::build() {
    const double width = fonts_.s(860);
    const mac::Rect visible = mac::AppWindows::mainScreenVisibleFrame();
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
    window_->setReleasedWhenClosed(false);
    window_->setMinSize(min);
    std::weak_ptr<TaskManager*> weak = self_;
    window_->delegate().willClose = [weak] {
        if (auto self = weak.lock(); self && *self)
            (*self)->stopSampling();
    };
    window_->delegate().didDeminiaturize = [weak] {
        if (auto self = weak.lock(); self && *self)
            (*self)->updateDockMeter();
    };
    window_->center();
    window_->setFrameAutosaveName("CorvalenTaskManager");
    mac::Rect frame = window_->frame();
    if (frame.width() < min.width || frame.height() < min.height) {
        const double w = std::max(frame.width(), min.width);
        const double h = frame.height() < min.height ? height : frame.height();
        // Kept inside the screen too: a frame grown downwards from a low top would sit below it.
        window_->setFrame({frame.minX(), keptOnScreen(frame.maxY() - h, h), w, h}, false);
    }

    auto content = std::make_shared<TaskLayoutView>([this](mac::View& v) { layoutContent(v); });
    sidebar_ = std::make_shared<TaskLayoutView>([this](mac::View& v) { layoutSidebar(v); });
    LayerColours::paint(sidebar_, sidebarColour(), std::nullopt);

    auto heading = mac::TextField::label("Task Manager");
    heading->setFont(fonts_.ui(16, mac::FontWeight::bold));
    heading_ = heading;

    auto list = mac::StackView::make(mac::LayoutAxis::vertical);
    list->setAlignment(mac::StackAlignment::leading);
    list->setSpacing(2);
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
    pageHost_ = std::make_shared<TaskLayoutView>([](mac::View& host) {
        for (const auto& page : host.subviews())
            page->setFrame(host.bounds());
    });
    for (const auto& v : {sidebar_, separator_, pageHost_})
        content->addSubview(v);
    window_->setContentView(content);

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
    deps_.preferences.set("taskManagerTextScaleShown", fonts_.scale());
    applyAlwaysOnTop();
    if (!appearanceWatch_) {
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
    pageHost_->setFrame({side + 1, 0, std::max(0.0, b.width() - side - 1), b.height()});
}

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
    settings_.storeAlwaysOnTop(on);
    applyAlwaysOnTop();
}

void TaskManager::select(Page page) {
    page_ = page;
    if (!pageHost_)
        return;  // shown when the window is built
    for (auto& [p, row] : navRows_)
        row->setSelected(p == page);
    pageHost_->removeAllSubviews();
    processesPage_.reset();
    std::shared_ptr<mac::View> view = page == Page::processes ? makeProcessesPage() : makeTitlePage(page);
    pageHost_->addSubview(view);
    view->setFrame(pageHost_->bounds());
    pageHost_->setNeedsLayout();
    if (page == Page::processes) {
        sampleProcesses();
        rebuildRows();
    }
    updateTip();
}

std::shared_ptr<mac::View> TaskManager::makeTitlePage(Page page) {
    // The Performance, Startup apps and Settings pages come later; until then each shows its
    // title alone.
    auto title = mac::TextField::label(std::string(cv::title(page)));
    title->setFont(fonts_.ui(20, mac::FontWeight::bold));
    auto view = std::make_shared<TaskLayoutView>([title](mac::View&) {
        const mac::Size size = title->fittingSize();
        title->setFrame({20, 40, size.width, size.height});
    });
    view->addSubview(title);
    return view;
}

std::shared_ptr<mac::View> TaskManager::makeProcessesPage() {
    auto page = std::make_shared<ProcessesPage>(fonts_, filter_, sortKey_, sortAscending_);
    std::weak_ptr<TaskManager*> weak = self_;
    auto with = [weak](auto f) {
        return [weak, f](auto&&... args) {
            if (auto self = weak.lock(); self && *self)
                return f(**self, args...);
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
        if (row >= 0 && row < static_cast<int>(tm.rows_.size()) && !tm.rows_[row].isHeader())
            tm.selectedKey_ = tm.groups_[tm.rows_[row].group].key;
        else if (row < 0)
            tm.selectedKey_.reset();
        tm.updateEndButton();
    });
    source.doubleClicked = with([](TaskManager& tm, int) { tm.switchToSelected(); });

    auto menu = std::make_shared<mac::Menu>();
    menu->addItem("Switch to", with([](TaskManager& tm, mac::MenuItem&) { tm.switchToSelected(); }));
    menu->addSeparator();
    menu->addItem("End task",
                  with([](TaskManager& tm, mac::MenuItem&) { tm.endGroup(tm.targetGroup(), false); }));
    menu->addItem("Force quit",
                  with([](TaskManager& tm, mac::MenuItem&) { tm.endGroup(tm.targetGroup(), true); }));
    menu->addSeparator();
    menu->addItem("Show in Finder", with([](TaskManager& tm, mac::MenuItem&) { tm.revealSelected(); }));
    page->table->menu = menu;
    processesPage_ = page;
    return page;
}

std::shared_ptr<mac::View> TaskManager::cellFor(const std::string& column, int row) {
    if (row < 0 || row >= static_cast<int>(rows_.size()))
        return std::make_shared<mac::View>();
    const ProcessRow& r = rows_[row];
    if (r.isHeader()) {
        auto label = mac::TextField::label(r.header);
        label->setFont(fonts_.ui(11.5, mac::FontWeight::semibold));
        label->setTextColor(mac::Color::secondaryLabel());
        return label;
    }
    const ProcessGroup& g = groups_[r.group];
    if (column == "name")
        return std::make_shared<NameCell>(g, fonts_);
    if (column == "cpu")
        return std::make_shared<ValueCell>(ProcessRows::cpuText(g.cpu), ProcessRows::cpuHeat(g.cpu), fonts_);
    return std::make_shared<ValueCell>(bytes(g.memory), ProcessRows::memoryHeat(g.memory), fonts_);
}

void TaskManager::sampleProcesses() {
    groups_ = processes_.sample(mac::mainLoop().now().sinceEpoch);
}

void TaskManager::refreshProcesses() {
    sampleProcesses();
    rebuildRows();
}

void TaskManager::rebuildRows() {
    rows_ = ProcessRows::build(groups_, filter_, sortKey_, sortAscending_);
    if (!processesPage_)
        return;
    processesPage_->summary->setStringValue(
        ProcessRows::summary(groups_, performance_.memoryUsed(), performance_.totalMemory()));
    mac::TableView& table = *processesPage_->table;
    table.reloadData();
    int selected = -1;
    if (selectedKey_)
        for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
            if (!rows_[i].isHeader() && groups_[rows_[i].group].key == *selectedKey_)
                selected = i;
    if (selected >= 0)
        table.selectRow(selected);
    else
        table.deselectAll();
    processesPage_->setNeedsLayout();
    updateEndButton();
}

const ProcessGroup* TaskManager::selectedGroup() const {
    if (!selectedKey_)
        return nullptr;
    for (const ProcessGroup& g : groups_)
        if (g.key == *selectedKey_)
            return &g;
    return nullptr;
}

// The row a menu or double click acted on, else the selection. The table remembers its last
// clicked row after the menu is gone, so only the row menu and the double click ask for it.
const ProcessGroup* TaskManager::targetGroup() const {
    if (processesPage_) {
        const int clicked = processesPage_->table->clickedRow();
        if (clicked >= 0 && clicked < static_cast<int>(rows_.size()) && !rows_[clicked].isHeader())
            return &groups_[rows_[clicked].group];
    }
    return selectedGroup();
}

bool TaskManager::isOwn(const ProcessGroup& group) const {
    // Ours when any of its processes is this one or lies in this application's bundle.
    const int32_t own = mac::RunningApplication::current().processIdentifier();
    if (std::find(group.pids.begin(), group.pids.end(), own) != group.pids.end())
        return true;
    return group.key == mac::Bundle::main().bundlePath().string();
}

void TaskManager::updateEndButton() {
    if (!processesPage_)
        return;
    ClosureButton& button = *processesPage_->endButton;
    const ProcessGroup* g = selectedGroup();
    const bool enabled = g && !isOwn(*g);
    button.setEnabled(enabled);
    button.setTitle(g && g->notResponding ? "Force quit" : "End task");
    button.setBezelColor(enabled ? std::optional<mac::Color>(mac::Color::systemRed()) : std::nullopt);
    processesPage_->setNeedsLayout();
}

void TaskManager::endGroup(const ProcessGroup* target, bool force) {
    if (!target || isOwn(*target))
        return;
    const ProcessGroup group = *target;
    if (group.app) {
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
        if (alert.runModal() != mac::AlertResponse::firstButton)
            return;
        const int32_t own = mac::RunningApplication::current().processIdentifier();
        for (size_t i = 0; i < group.pids.size(); ++i) {
            if (group.pids[i] == own)
                continue;
            const uint64_t start = i < group.startTimes.size() ? group.startTimes[i] : 0;
            deps_.processStatistics.sendSignal(group.pids[i], start, force ? SIGKILL : SIGTERM);
        }
    }
    std::weak_ptr<TaskManager*> weak = self_;
    std::erase_if(resampleTimers_, [](const mac::TimerRef& t) { return !t->isValid(); });
    resampleTimers_.push_back(mac::mainLoop().scheduleTimer(0.6, false, [weak](mac::Timer&) {
        if (auto self = weak.lock(); self && *self)
            (*self)->refreshProcesses();
    }));
}

void TaskManager::switchToSelected() {
    if (const ProcessGroup* g = targetGroup(); g && g->app)
        g->app->activate();
}

void TaskManager::revealSelected() {
    const ProcessGroup* g = targetGroup();
    if (!g)
        return;
    std::string path;
    if (g->app && g->app->bundlePath())
        path = *g->app->bundlePath();
    else
        for (const auto& raw : processes_.rawProcesses())
            if (raw.pid == g->mainPID) {
                path = raw.path;
                break;
            }
    if (!path.empty())
        mac::Workspace::activateFileViewer({path});
}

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
    tick();
    auto period = interval(settings_.updateSpeed());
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
    timer_.reset();
}

void TaskManager::tick() {
    ++ticks_;
    performance_.sample();
    if (window_ && window_->isMiniaturized()) {
        updateDockMeter();
        return;
    }
    if (page_ != Page::processes)
        return;
    const int every = processEvery(settings_.updateSpeed());
    if (ticks_ % every != 1 % every && !groups_.empty())
        return;
    refreshProcesses();
}

void TaskManager::refreshNow() {
    performance_.sample();
    if (page_ == Page::processes)
        refreshProcesses();
}

}  // namespace cv
