#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "main/taskmanager/GraphView.h"
#include "main/taskmanager/PerformanceSampler.h"
#include "main/taskmanager/TaskManagerSettings.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace cv {

class TMFont;

// One clickable row of the Performance page's list: a small graph, the figure's name and value.
class PerfRow : public mac::StackView {
  public:
    explicit PerfRow(std::function<void()> action);

    bool isSelected = false;
    // Paints the row's highlight for its appearance: the unfocused selection colour or nothing.
    void paintSelection();

    void mouseDown(const mac::MouseEvent& e) override;
    void viewDidChangeEffectiveAppearance() override;
    bool accessibilityPerformPress() override;
    std::string className() const override { return "PerfRow"; }

  private:
    std::function<void()> action_;
};

// The task manager's Performance page: a list of four figures (CPU, Memory, Disk, Network) with
// small live graphs, and the selected figure's large graph with axes, title, subtitle and
// statistics. It reads the controller's sampler and never samples itself.
class PerformancePage : public mac::View {
  public:
    enum class Kind { cpu, memory, disk, network };
    static constexpr std::array<Kind, 4> allKinds = {Kind::cpu, Kind::memory, Kind::disk, Kind::network};
    static std::string title(Kind kind);
    static mac::Color colour(Kind kind);

    // What the statistics are made of; only the selected figure's readings are taken each tick.
    struct Readings {
        PerformanceSampler::Sample last;
        uint64_t totalMemory = 0;
        std::string cpuName;
        int cores = 0;
        int processes = 0;
        double uptime = 0;
        uint64_t compressed = 0;
        uint64_t swap = 0;
        int pressure = 1;
        std::optional<int64_t> diskTotal;
        std::optional<int64_t> diskFree;
    };
    struct Figures {
        std::string subtitle;
        std::vector<std::pair<std::string, std::string>> statistics;
    };
    static Figures figures(Kind kind, const Readings& readings);
    // A rate in bytes per second in decimal units: "%.0f KB/s" below 1,000,000, else "%.1f MB/s".
    static std::string rate(double bytesPerSecond);
    // The up time as "h:mm:ss", preceded by the days from one day on ("1 day 0:05:09").
    static std::string upTime(double seconds);
    // "Low" below level 2, "Medium" below 4, else "High".
    static std::string pressure(int level);

    struct Sources {
        PerformanceSampler& sampler;
        // The number of processes on the machine.
        std::function<int()> processCount;
        // The system's up time in seconds.
        std::function<double()> uptime;
    };
    PerformancePage(Sources sources, TMFont& fonts, TaskManagerSettings settings);

    // Refreshes every figure from the sampler's history and the selected figure's readings.
    void update();
    void choose(Kind kind);
    Kind kind() const { return kind_; }

    struct Item {
        std::shared_ptr<PerfRow> row;
        std::shared_ptr<GraphView> graph;
        std::shared_ptr<mac::TextField> value;
    };
    const std::map<Kind, Item>& items() const { return items_; }
    std::shared_ptr<mac::TextField> bigTitle;
    std::shared_ptr<mac::TextField> subtitle;
    std::shared_ptr<mac::TextField> pausedTag;
    std::shared_ptr<GraphView> bigGraph;
    std::shared_ptr<mac::StackView> stats;
    // The statistics that did not fit beside the others, on a row of their own below them.
    std::shared_ptr<mac::StackView> statsWrapped;

    bool isFlipped() const override { return true; }
    void layout() override;
    std::string className() const override { return "PerformancePage"; }

  private:
    std::vector<double> values(Kind kind) const;
    double maximumFor(Kind kind, const std::vector<double>& values) const;
    // Fits the statistics into `width`: their spacing closes up first, then the columns that
    // still do not fit go on to a second row. Answers the height of both rows.
    double fitStatistics(double width);

    Sources sources_;
    TMFont& fonts_;
    Kind kind_ = Kind::cpu;
    std::map<Kind, Item> items_;
    std::shared_ptr<mac::StackView> list_;
    std::shared_ptr<mac::TextField> caption_;
};

}  // namespace cv
