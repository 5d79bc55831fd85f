/*
 * Shows a list of four figures with small graphs beside one large graph, a title and a set of
 * statistics for the chosen figure. The constructor builds the views once; choose() marks a row
 * and calls update(), which reads the sampler, refreshes every small graph and rebuilds the
 * statistics of the chosen figure only. Turning readings into text is kept apart in static
 * functions that need no views. update() ends by asking for a layout, and layout() then places
 * everything by hand and lets fitStatistics() split the statistics over one or two rows.
 */
#include "main/taskmanager/PerformancePage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "main/core/look/ReadableColours.h"
#include "main/taskmanager/TMFont.h"
#include "main/taskmanager/TaskManager.h"
#include "platform/ByteCountFormatter.h"

namespace cv {

namespace {

// The statistics' spacing, how far it may close up in a narrow page, and the gap between the
// statistics' rows when they wrap.
constexpr double statsSpacing = 28;
constexpr double statsMinimumSpacing = 16;
constexpr double statsRowGap = 10;

std::string format(const char* pattern, double value) {
    // A longer result would be cut to 63 characters and still be terminated.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, value);
    return buffer;
}

std::string diskSpace(std::optional<int64_t> bytes) {
    // A negative count must be caught before the cast below, which would turn it into an enormous
    // unsigned one.
    if (!bytes || *bytes < 0)
        return "?";
    return mac::ByteCountFormatter::string(static_cast<uint64_t>(*bytes),
                                           mac::ByteCountFormatter::CountStyle::file);
}

std::shared_ptr<mac::TextField> label(const std::string& text, const mac::Font& font,
                                      const mac::Color& colour) {
    auto field = mac::TextField::label(text);
    field->setFont(font);
    field->setTextColor(colour);
    return field;
}

}  // namespace

PerfRow::PerfRow(std::function<void()> action)
    : mac::StackView(mac::LayoutAxis::horizontal), action_(std::move(action)) {
    // The row has no drawing code for its selection: the colour and the rounded corners belong to
    // its layer. The accessibility settings present the whole row as one button.
    setWantsLayer(true);
    layer()->cornerRadius = 7;
    setAccessibilityRole(mac::Role::button);
    setAccessibilityElement(true);
}

void PerfRow::paintSelection() {
    if (!layer())
        return;
    const mac::Color fill =
        isSelected ? mac::Color::unemphasizedSelectedContentBackground() : mac::Color::clear();
    // The layer holds a colour already resolved for light or dark, so it does not follow a change
    // of appearance by itself; viewDidChangeEffectiveAppearance() paints it again.
    layer()->backgroundColor = fill.resolved(effectiveAppearance());
    setNeedsDisplay();
}

void PerfRow::mouseDown(const mac::MouseEvent&) {
    if (action_)
        action_();
}

void PerfRow::viewDidChangeEffectiveAppearance() {
    mac::StackView::viewDidChangeEffectiveAppearance();
    paintSelection();
}

// Does what a mouse press does, so the figures can be chosen through assistive tools as well.
bool PerfRow::accessibilityPerformPress() {
    if (action_)
        action_();
    return true;
}

std::string PerformancePage::title(Kind kind) {
    switch (kind) {
        case Kind::cpu:
            return "CPU";
        case Kind::memory:
            return "Memory";
        case Kind::disk:
            return "Disk";
        case Kind::network:
            return "Network";
    }
    return "";
}

mac::Color PerformancePage::colour(Kind kind) {
    switch (kind) {
        case Kind::cpu:
            return mac::Color::systemBlue();
        case Kind::memory:
            return mac::Color::systemPurple();
        case Kind::disk:
            return mac::Color::systemGreen();
        case Kind::network:
            return mac::Color::systemOrange();
    }
    return mac::Color::systemBlue();
}

std::string PerformancePage::rate(double bytesPerSecond) {
    // Units are decimal: 2,500,000 gives "2.5 MB/s" and 50,000 gives "50 KB/s". The choice is made
    // before rounding, so 999,999 still reads "1000 KB/s".
    if (bytesPerSecond >= 1'000'000)
        return format("%.1f MB/s", bytesPerSecond / 1'000'000);
    return format("%.0f KB/s", bytesPerSecond / 1'000);
}

std::string PerformancePage::upTime(double seconds) {
    // Negative, NaN and infinite times count as 0; converting the last two to an integer would be
    // undefined.
    const int64_t s = seconds > 0 && std::isfinite(seconds) ? static_cast<int64_t>(seconds) : 0;
    char clock[64];
    std::snprintf(clock, sizeof clock, "%d:%02d:%02d", static_cast<int>((s % 86400) / 3600),
                  static_cast<int>((s % 3600) / 60), static_cast<int>(s % 60));
    // The clock above holds only what is left after whole days: 93,784 seconds read "1 day
    // 2:03:04", while 7,384 read just "2:03:04".
    const int64_t days = s / 86400;
    if (days < 1)
        return clock;
    return std::to_string(days) + " day" + (days == 1 ? "" : "s") + " " + clock;
}

std::string PerformancePage::pressure(int level) {
    // Levels up to 1 are low, 2 and 3 are medium, and 4 or more are high.
    if (level < 2)
        return "Low";
    if (level < 4)
        return "Medium";
    return "High";
}

PerformancePage::Figures PerformancePage::figures(Kind kind, const Readings& r) {
    // Each case reads only the fields that update() fills for that kind. A statistic that needs
    // another reading must have it added to the matching case there too.
    const auto& last = r.last;
    switch (kind) {
        case Kind::cpu:
            return {r.cpuName + " \u00b7 " + std::to_string(r.cores) + " cores",
                    {{"Utilisation", format("%.0f%%", last.cpu)},
                     {"Processes", std::to_string(std::max(0, r.processes))},
                     {"Up time", upTime(r.uptime)}}};
        case Kind::memory: {
            // Both counts are unsigned, so a used figure above the total would wrap; it gives 0
            // available instead.
            const uint64_t available = r.totalMemory > last.memoryUsed ? r.totalMemory - last.memoryUsed : 0;
            return {TaskManager::bytes(r.totalMemory) + " installed",
                    {{"In use", TaskManager::bytes(last.memoryUsed)},
                     {"Available", TaskManager::bytes(available)},
                     {"Compressed", TaskManager::bytes(r.compressed)},
                     {"Swap used", TaskManager::bytes(r.swap)},
                     {"Pressure", pressure(r.pressure)}}};
        }
        case Kind::disk:
            return {"Startup disk \u00b7 " + diskSpace(r.diskTotal),
                    {{"Read", rate(last.diskRead)},
                     {"Write", rate(last.diskWrite)},
                     {"Free space", diskSpace(r.diskFree)}}};
        case Kind::network:
            return {"All connections", {{"Receive", rate(last.netIn)}, {"Send", rate(last.netOut)}}};
    }
    return {};
}

PerformancePage::PerformancePage(Sources sources, TMFont& fonts, TaskManagerSettings settings)
    : sources_(std::move(sources)), fonts_(fonts) {
    list_ = mac::StackView::make(mac::LayoutAxis::vertical);
    list_->setAlignment(mac::StackAlignment::leading);
    list_->setSpacing(4);
    // Each round makes one row: a small graph without axes, then the name above the current value.
    // The row, its graph and its value label are kept in items_ so that update() can reach them.
    for (Kind kind : allKinds) {
        auto graph = std::make_shared<GraphView>(fonts, settings);
        graph->colour = colour(kind);
        graph->showsGrid = false;
        graph->setFixedWidth(fonts.s(64));
        graph->setFixedHeight(fonts.s(38));
        auto name = label(title(kind), fonts.ui(13, mac::FontWeight::semibold), mac::Color::label());
        auto value = label("", fonts.ui(11), ReadableColours::secondaryText());
        auto text = mac::StackView::make(mac::LayoutAxis::vertical, {name, value});
        text->setAlignment(mac::StackAlignment::leading);
        text->setSpacing(1);
        // The row holds a plain pointer to the page, so the page must still exist whenever a row
        // is pressed.
        auto row = std::make_shared<PerfRow>([this, kind] { choose(kind); });
        row->addArrangedSubview(graph);
        row->addArrangedSubview(text);
        row->setSpacing(10);
        row->setAlignment(mac::StackAlignment::centre);
        row->setEdgeInsets({6, 8, 6, 8});
        row->setFixedWidth(fonts.s(200));
        row->setAccessibilityLabel(title(kind));
        list_->addArrangedSubview(row);
        items_[kind] = {row, graph, value};
    }
    bigTitle = label("", fonts.ui(22, mac::FontWeight::bold), mac::Color::label());
    subtitle = label("", fonts.ui(12), ReadableColours::secondaryText());
    caption_ = label("Last 60 seconds", fonts.ui(11), ReadableColours::secondaryText());
    // Hidden, yet layout() still counts its height between the graph and the statistics.
    caption_->setHidden(true);
    bigGraph = std::make_shared<GraphView>(fonts, settings);
    bigGraph->showsAxes = true;
    stats = mac::StackView::make(mac::LayoutAxis::horizontal);
    stats->setAlignment(mac::StackAlignment::leading);
    stats->setSpacing(statsSpacing);
    // The second row for statistics that do not fit the first; fitStatistics() moves columns
    // between the two and gives both the same spacing.
    statsWrapped = mac::StackView::make(mac::LayoutAxis::horizontal);
    statsWrapped->setAlignment(mac::StackAlignment::leading);
    statsWrapped->setSpacing(statsSpacing);
    pausedTag = label("Paused \u00b7 F5 to refresh", fonts.ui(11, mac::FontWeight::medium),
                      ReadableColours::secondaryText());
    // Set from the speed at construction; update() does not touch it.
    pausedTag->setHidden(settings.updateSpeed() != UpdateSpeed::paused);
    for (const auto& view : std::initializer_list<std::shared_ptr<mac::View>>{
             list_, bigTitle, subtitle, bigGraph, caption_, stats, statsWrapped, pausedTag})
        addSubview(view);
    // Must come last: it goes on to update(), which writes to the labels, graphs and stacks made
    // above.
    choose(Kind::cpu);
}

std::vector<double> PerformancePage::values(Kind kind) const {
    // The result is oldest first, as the graphs expect. CPU and memory are in percent, so 8 GB
    // used of 16 gives 50; disk and network are bytes per second with both directions added
    // together.
    const auto& history = sources_.sampler.history();
    const double total = static_cast<double>(sources_.sampler.totalMemory());
    std::vector<double> out;
    out.reserve(history.size());
    for (const auto& s : history) {
        switch (kind) {
            case Kind::cpu:
                out.push_back(s.cpu);
                break;
            case Kind::memory:
                out.push_back(total > 0 ? static_cast<double>(s.memoryUsed) / total * 100 : 0);
                break;
            case Kind::disk:
                out.push_back(s.diskRead + s.diskWrite);
                break;
            case Kind::network:
                out.push_back(s.netIn + s.netOut);
                break;
        }
    }
    return out;
}

double PerformancePage::maximumFor(Kind kind, const std::vector<double>& values) const {
    if (kind == Kind::cpu || kind == Kind::memory)
        return 100;
    // The scale for rates never drops below 1 MB/s, so slight traffic stays low on the graph
    // instead of filling it. A peak of 50,000 reaches 5 % of the height, while a peak of 4,000,000
    // becomes the scale and touches the top.
    double top = 1'000'000;
    for (double v : values)
        top = std::max(top, v);
    return top;
}

void PerformancePage::choose(Kind kind) {
    kind_ = kind;
    // Every row is repainted, not just the new one, so the row chosen before loses its mark.
    for (auto& [k, item] : items_) {
        item.row->isSelected = k == kind;
        item.row->paintSelection();
    }
    bigGraph->colour = colour(kind);
    update();
}

void PerformancePage::update() {
    PerformanceSampler& sampler = sources_.sampler;
    Readings r;
    // An empty history leaves the last sample at its default values, and the page is still filled
    // in.
    if (!sampler.history().empty())
        r.last = sampler.history().back();
    r.totalMemory = sampler.totalMemory();
    for (auto& [kind, item] : items_) {
        std::vector<double> v = values(kind);
        // The maximum has to be worked out before the values are moved into the graph on the next
        // line.
        item.graph->maximum = maximumFor(kind, v);
        item.graph->setValues(std::move(v));
        switch (kind) {
            case Kind::cpu:
                item.value->setStringValue(format("%.0f%%", r.last.cpu));
                break;
            case Kind::memory:
                item.value->setStringValue(TaskManager::bytes(r.last.memoryUsed) + " / " +
                                           TaskManager::bytes(r.totalMemory));
                break;
            case Kind::disk:
                item.value->setStringValue(rate(r.last.diskRead + r.last.diskWrite));
                break;
            case Kind::network:
                item.value->setStringValue(rate(r.last.netIn + r.last.netOut));
                break;
        }
    }
    // Gathered a second time because the list for this kind was moved into its small graph above.
    std::vector<double> v = values(kind_);
    bigGraph->maximum = maximumFor(kind_, v);
    const bool percent = kind_ == Kind::cpu || kind_ == Kind::memory;
    // For a rate the label names the scale maximumFor() picked, so a quiet disk shows "1.0 MB/s"
    // at the top.
    bigGraph->topLabel = percent ? "100%" : rate(bigGraph->maximum);
    bigGraph->bottomLabel = percent ? "0%" : "0";
    bigGraph->setValues(std::move(v));
    bigTitle->setStringValue(title(kind_));

    // Only the selected figure's own readings are taken.
    switch (kind_) {
        case Kind::cpu:
            r.cpuName = sampler.cpuName();
            r.cores = sampler.cores();
            // The process count and the up time come from optional callbacks; without them they
            // read as 0.
            r.processes = sources_.processCount ? sources_.processCount() : 0;
            r.uptime = sources_.uptime ? sources_.uptime() : 0;
            break;
        case Kind::memory:
            r.compressed = sampler.compressedMemory();
            r.swap = sampler.swapUsed();
            r.pressure = sampler.memoryPressure();
            break;
        case Kind::disk:
            r.diskTotal = sampler.totalDiskSpace();
            r.diskFree = sampler.freeDiskSpace();
            break;
        case Kind::network:
            break;
    }
    const Figures f = figures(kind_, r);
    subtitle->setStringValue(f.subtitle);
    // Both rows are emptied, since an earlier layout may have moved columns into the second. The
    // loop runs over a copy of the list, because removing a view changes the list itself.
    for (const auto& row : {stats, statsWrapped})
        for (const auto& view : std::vector<std::shared_ptr<mac::View>>(row->arrangedSubviews())) {
            // Leaving the arrangement and leaving the view tree are two separate steps; a view
            // taken only out of the arrangement would stay on screen.
            row->removeArrangedSubview(*view);
            view->removeFromSuperview();
        }
    // All columns start in the first row, whatever the width; the layout requested below sorts out
    // which of them wrap.
    for (const auto& [name, value] : f.statistics) {
        auto column = mac::StackView::make(
            mac::LayoutAxis::vertical,
            {label(name, fonts_.ui(11), ReadableColours::secondaryText()),
             label(value, fonts_.digits(17, mac::FontWeight::semibold), mac::Color::label())});
        column->setAlignment(mac::StackAlignment::leading);
        column->setSpacing(2);
        stats->addArrangedSubview(column);
    }
    setNeedsLayout();
}

double PerformancePage::fitStatistics(double width) {
    // The first row followed by the second gives the columns back in their original order, which
    // the split below relies on.
    std::vector<std::shared_ptr<mac::View>> columns = stats->arrangedSubviews();
    const auto& wrapped = statsWrapped->arrangedSubviews();
    columns.insert(columns.end(), wrapped.begin(), wrapped.end());
    std::vector<double> widths;
    double natural = 0;
    for (const auto& column : columns) {
        widths.push_back(column->fittingSize().width);
        natural += widths.back();
    }
    double spacing = statsSpacing;
    // Five columns of 80 need 400 + 4 * 28 = 512. In a width of 480 the excess of 32 is shared by
    // 4 gaps, giving a spacing of 20. In 440 it would have to be 10, so it stops at the minimum of
    // 16. A single column has no gaps to divide by.
    if (columns.size() > 1) {
        const double gaps = static_cast<double>(columns.size() - 1);
        natural += statsSpacing * gaps;
        if (natural > width)
            spacing = std::max(statsMinimumSpacing, std::floor(statsSpacing - (natural - width) / gaps));
    }
    // As many columns as fit stay on the first row, at least one.
    size_t split = columns.empty() ? 0 : 1;
    // Continuing with 440 and a spacing of 16, the used width grows 80, 176, 272, 368; a fifth
    // column would need 464, so the split is 4. The first column is taken without a test, even if
    // it is too wide.
    for (double used = widths.empty() ? 0 : widths[0];
         split < columns.size() && used + spacing + widths[split] <= width; ++split)
        used += spacing + widths[split];
    // Both rows are set together, so comparing one of them is enough; an unchanged spacing is left
    // alone.
    if (stats->spacing() != spacing) {
        stats->setSpacing(spacing);
        statsWrapped->setSpacing(spacing);
    }
    // The order never changes, so an equal count in the first row means the same columns are in it
    // and nothing has to move.
    if (stats->arrangedSubviews().size() != split) {
        // Goes through the columns from first to last and hands each to its row, including those
        // that were already in the right one.
        for (size_t i = 0; i < columns.size(); ++i) {
            mac::StackView& from = i < split ? *statsWrapped : *stats;
            mac::StackView& to = i < split ? *stats : *statsWrapped;
            from.removeArrangedSubview(*columns[i]);
            to.addArrangedSubview(columns[i]);
        }
    }
    // An empty second row is hidden and adds neither its height nor the gap to the result.
    statsWrapped->setHidden(split == columns.size());
    const double first = stats->fittingSize().height;
    return statsWrapped->isHidden() ? first : first + statsRowGap + statsWrapped->fittingSize().height;
}

void PerformancePage::layout() {
    // Positions grow downwards here: the list stands on the left, and the rest is stacked in one
    // column beside it, each part placed from the frame of the one above.
    const mac::Rect b = bounds();
    const mac::Size listSize = list_->fittingSize();
    list_->setFrame({12, 40, listSize.width, listSize.height});
    const double left = list_->frame().maxX() + 18;
    const mac::Size titleSize = bigTitle->fittingSize();
    bigTitle->setFrame({left, 40, titleSize.width, titleSize.height});
    // The tag sits on the title's first baseline, 10 points to its right.
    const mac::Size tagSize = pausedTag->fittingSize();
    // With a title ascender of 21 and a tag ascender of 10 the baseline is at 61 and the tag's top
    // at 51.
    const double baseline = 40 + bigTitle->font().ascender();
    pausedTag->setFrame({bigTitle->frame().maxX() + 10, baseline - pausedTag->font().ascender(),
                         tagSize.width, tagSize.height});
    const mac::Size subSize = subtitle->fittingSize();
    // A long subtitle is cut off at the 20-point right margin, and a page narrower than the list
    // gives a width of 0.
    subtitle->setFrame({left, bigTitle->frame().maxY() + 2,
                        std::max(0.0, std::min(subSize.width, b.width() - 20 - left)), subSize.height});
    // Has to run before the two rows are measured below, because it changes their spacing and the
    // columns in them.
    const double statsHeight = fitStatistics(std::max(0.0, b.width() - 20 - left));
    const mac::Size statsSize = stats->fittingSize();
    const double captionHeight = caption_->fittingSize().height;
    const double graphTop = subtitle->frame().maxY() + 12;
    // The graph takes the height that is left. On a page 600 high, with the graph's top at 100,
    // statistics of 45 and a caption of 14, that is 600 - 24 - 45 - 14 - 14 - 3 - 100 = 400. Below
    // 176 it stops shrinking, and the statistics are pushed down past the bottom margin instead.
    const double graphHeight =
        std::max(176.0, b.height() - 24 - statsHeight - 14 - captionHeight - 3 - graphTop);
    bigGraph->setFrame({left, graphTop, std::max(0.0, b.width() - 20 - left), graphHeight});
    caption_->setFrame({left, bigGraph->frame().maxY() + 3, caption_->fittingSize().width, captionHeight});
    stats->setFrame({left, caption_->frame().maxY() + 14, statsSize.width, statsSize.height});
    // The second row is placed even while hidden; its visibility was settled by fitStatistics().
    const mac::Size wrappedSize = statsWrapped->fittingSize();
    statsWrapped->setFrame(
        {left, stats->frame().maxY() + statsRowGap, wrappedSize.width, wrappedSize.height});
}

}  // namespace cv
