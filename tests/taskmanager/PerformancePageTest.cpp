// The Performance page's texts as tables (rates, up times, pressure, statistics), the graph and
// the Dock meter tile read back from their rendered pixels.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "main/taskmanager/CPUTileView.h"
#include "main/taskmanager/GraphView.h"
#include "main/taskmanager/PerformancePage.h"
#include "main/taskmanager/TMFont.h"
#include "main/taskmanager/TaskManager.h"
#include "platform/sim/SimHome.h"
#include "platform/ui/Rendering.h"

namespace cv::test {
namespace {

using Kind = PerformancePage::Kind;

// The unit is picked from the raw figure, before rounding: 999'999 is still below a million, so it
// stays in KB and rounds up to "1000 KB/s" instead of turning into "1.0 MB/s". Both units are
// decimal, and only MB keeps a decimal place.
TEST(PerformanceTexts, RatesUpTimesAndPressure) {
    struct RateCase {
        double bytes;
        const char* text;
    } rates[] = {{0, "0 KB/s"}, {999'999, "1000 KB/s"}, {1'000'000, "1.0 MB/s"}, {12'345'678, "12.3 MB/s"}};
    for (const auto& c : rates)
        EXPECT_EQ(PerformancePage::rate(c.bytes), c.text) << c.bytes;

    // Part seconds are cut, not rounded: 86'709.9 is one day plus 309.9 seconds and reads 0:05:09,
    // not 0:05:10. The day count appears from exactly 86'400 on, and the hours are not padded to
    // two digits.
    struct UpCase {
        double seconds;
        const char* text;
    } ups[] = {{309, "0:05:09"},
               {86'399, "23:59:59"},
               {86'400, "1 day 0:00:00"},
               {86'709.9, "1 day 0:05:09"},
               {172'800, "2 days 0:00:00"},
               {302'400, "3 days 12:00:00"}};
    for (const auto& c : ups)
        EXPECT_EQ(PerformancePage::upTime(c.seconds), c.text) << c.seconds;

    for (auto [level, text] :
         std::vector<std::pair<int, const char*>>{{1, "Low"}, {2, "Medium"}, {3, "Medium"}, {4, "High"}})
        EXPECT_EQ(PerformancePage::pressure(level), text) << level;
}

TEST(PerformanceTexts, EachKindsSubtitleAndStatistics) {
    PerformancePage::Readings r;
    // One set of readings serves all four kinds. The positions matter: processor per cent, memory
    // in use, two disk rates, then the receiving and the sending rate, as the expectations below
    // show.
    r.last = {42.4, 9'000'000'000, 999'999, 1, 2'000'000, 500'000};
    r.totalMemory = 8'000'000'000;  // less than in use: nothing is available
    r.cpuName = "Test CPU";
    r.cores = 8;
    r.processes = 321;
    r.uptime = 302'400;
    r.pressure = 4;
    // The total is given but the free space is not, so the disk page must show "?" for the latter
    // while its subtitle stays free of one.
    r.diskTotal = 500'000'000'000;

    auto cpu = PerformancePage::figures(Kind::cpu, r);
    EXPECT_EQ(cpu.subtitle, "Test CPU \u00b7 8 cores");
    EXPECT_EQ(cpu.statistics,
              (std::vector<std::pair<std::string, std::string>>{
                  {"Utilisation", "42%"}, {"Processes", "321"}, {"Up time", "3 days 12:00:00"}}));

    auto memory = PerformancePage::figures(Kind::memory, r);
    EXPECT_EQ(memory.subtitle, TaskManager::bytes(8'000'000'000) + " installed");
    // Fatal on purpose, since entries 1 and 4 are indexed next.
    ASSERT_EQ(memory.statistics.size(), 5u);
    // 8 GB installed less 9 GB in use would be negative, and is held at zero. The expected text
    // comes from the same formatter, so this pins the figure and not its wording.
    EXPECT_EQ(memory.statistics[1],
              (std::pair<std::string, std::string>{"Available", TaskManager::bytes(0)}));
    EXPECT_EQ(memory.statistics[4].second, "High");

    auto disk = PerformancePage::figures(Kind::disk, r);
    EXPECT_EQ(disk.statistics[0].second, "1000 KB/s");
    EXPECT_EQ(disk.statistics[2], (std::pair<std::string, std::string>{"Free space", "?"}));
    EXPECT_NE(disk.subtitle.find("Startup disk \u00b7 "), std::string::npos);
    EXPECT_EQ(disk.subtitle.find("?"), std::string::npos);

    auto network = PerformancePage::figures(Kind::network, r);
    EXPECT_EQ(network.subtitle, "All connections");
    EXPECT_EQ(network.statistics, (std::vector<std::pair<std::string, std::string>>{{"Receive", "2.0 MB/s"},
                                                                                    {"Send", "500 KB/s"}}));
}

// Graphs drawn at one pixel per point, read back from the picture.
class GraphPixels : public ::testing::Test {
  protected:
    // Members are built in this order and destroyed in reverse: the temporary home must exist
    // before the standard preferences are opened, and the fonts need the preferences.
    mac::sim::TemporaryHome home;
    mac::Preferences prefs = mac::Preferences::standard();
    TMFont fonts{prefs, std::nullopt};
    static constexpr int width = 600, height = 250;

    mac::Bitmap draw(GraphView& graph) { return mac::renderView(graph, {width, height}, 1); }
    // A strongly blue pixel: the line, not the faint fill or grid.
    static bool isLine(mac::RGBA p) { return p.b > 0.85 && p.r < 0.3; }
    // The rows (top down) of column x where the line is.
    static std::vector<int> lineRows(const mac::Bitmap& b, int x) {
        // Rows are gathered in ascending order, so front() is the top edge of the line and back()
        // the bottom one. An empty result means that the line does not cross this column.
        std::vector<int> rows;
        for (int y = 0; y < b.height(); ++y)
            if (isLine(b.pixel(x, y)))
                rows.push_back(y);
        return rows;
    }
    // Grid columns crossing a row: pixels clearly darker than both neighbours two away.
    static int verticalLines(const mac::Bitmap& b, int y) {
        int lines = 0;
        // The margin of four keeps both neighbours inside the picture and leaves the two outermost
        // columns unread, so the plot's edges are not counted as grid lines.
        for (int x = 4; x < b.width() - 4; ++x) {
            const double r = b.pixel(x, y).r;
            // Comparing two columns away counts a line one pixel wide once. One spread evenly over
            // two columns would count twice.
            if (r < b.pixel(x - 2, y).r - 0.02 && r < b.pixel(x + 2, y).r - 0.02)
                ++lines;
        }
        return lines;
    }
};

TEST_F(GraphPixels, ThirtyFiguresStartMidPlotAndFiguresClampToTheEdges) {
    GraphView graph(fonts, TaskManagerSettings(prefs));
    graph.setValues(std::vector<double>(30, 50));
    mac::Bitmap b = draw(graph);
    // The plot is 599 points wide; 29 steps of 599 / 59 left of its right edge is x ≈ 305.
    EXPECT_TRUE(lineRows(b, 298).empty());
    // Columns 298 and 312 lie about seven pixels either side of the expected start, which leaves
    // room for the thickness of the line.
    EXPECT_FALSE(lineRows(b, 312).empty());
    EXPECT_FALSE(lineRows(b, width - 3).empty());

    std::vector<double> values(60, 150);
    graph.setValues(values);
    b = draw(graph);
    auto top = lineRows(b, width / 2);
    ASSERT_FALSE(top.empty());
    EXPECT_LE(top.front(), 2);

    graph.setValues(std::vector<double>(60, -5));
    b = draw(graph);
    auto bottom = lineRows(b, width / 2);
    ASSERT_FALSE(bottom.empty());
    EXPECT_GE(bottom.back(), height - 3);

    // One figure, or no maximum, draws no line.
    graph.setValues({50});
    EXPECT_TRUE(lineRows(draw(graph), width - 3).empty());
    // Sixty figures are put back first, so that the missing line can only be due to the maximum of
    // zero.
    graph.setValues(std::vector<double>(60, 50));
    graph.maximum = 0;
    EXPECT_TRUE(lineRows(draw(graph), width / 2).empty());
}

TEST_F(GraphPixels, VerticalLinesAndTimeLabelsFollowTheUpdateSpeed) {
    // Only inner divisions are drawn as lines, so there are two fewer than labels: six parts give
    // seven labels and five lines, four parts give five labels and three lines.
    struct Case {
        UpdateSpeed speed;
        int lines;
        std::vector<std::string> labels;
    } cases[] = {
        {UpdateSpeed::normal, 5, {"60 s", "50", "40", "30", "20", "10", "0"}},
        {UpdateSpeed::high, 5, {"30 s", "25", "20", "15", "10", "5", "0"}},
        {UpdateSpeed::low, 3, {"4 min", "3", "2", "1", "0"}},
        {UpdateSpeed::paused, 5, {"60 s", "50", "40", "30", "20", "10", "0"}},
    };
    for (const auto& c : cases) {
        TaskManagerSettings settings(prefs);
        // The speed is stored before the graph is built from these settings. Each row overwrites
        // the speed left by the one before.
        settings.storeUpdateSpeed(c.speed);
        const double span = cv::span(c.speed);
        const int parts = GraphView::divisions(span);
        std::vector<std::string> labels;
        for (int i = 0; i <= parts; ++i)
            labels.push_back(GraphView::timeLabel(span, i));
        EXPECT_EQ(labels, c.labels) << rawValue(c.speed);

        GraphView graph(fonts, settings);
        // No figures are set, so no curve crosses the row being counted.
        EXPECT_EQ(verticalLines(draw(graph), 12), c.lines) << rawValue(c.speed);
    }
}

TEST_F(GraphPixels, AxesLeaveRoomForLabels) {
    GraphView graph(fonts, TaskManagerSettings(prefs));
    graph.setFrame({0, 0, width, height});
    EXPECT_EQ(graph.plotRect(), (mac::Rect{0.5, 0.5, width - 1, height - 1}));
    graph.showsAxes = true;
    // The labels take 38 points in x and 16 in y from the origin's side only. The far edges stay
    // put: 38.5 + 561 and 0.5 + 599 both give 599.5.
    EXPECT_EQ(graph.plotRect(), (mac::Rect{38.5, 16.5, width - 39, height - 17}));
}

TEST_F(GraphPixels, MeterTileShowsTheRoundedLastReadingOverItsGraph) {
    // Only the last reading counts, none at all reads as zero, and the text is not limited to 100
    // as the graph is.
    EXPECT_EQ(CPUTileView::percentText({}), "0%");
    EXPECT_EQ(CPUTileView::percentText({10, 72.5}), "73%");
    EXPECT_EQ(CPUTileView::percentText({135}), "135%");

    CPUTileView tile;
    std::vector<double> readings(60, 100);
    tile.setReadings(readings);
    mac::Bitmap full = mac::renderView(tile, {128, 128}, 1);
    tile.setReadings(std::vector<double>(60, -4));
    mac::Bitmap empty = mac::renderView(tile, {128, 128}, 1);
    // The band runs from 6 % to 36 % of the inner height: at 100 % its top edge is blue, at
    // −4 % only the bottom is.
    const int band = static_cast<int>(128 - (6.4 + 115.2 * 0.36));
    auto blue = [](mac::RGBA p) { return p.b > 0.6 && p.r < 0.4; };
    // The band's top works out at 128 − 47.872, cut to row 80, so row 81 lies just inside it.
    EXPECT_TRUE(blue(full.pixel(64, band + 1)));
    EXPECT_FALSE(blue(empty.pixel(64, band + 1)));
    // The tile's corner shows the background, its middle the dark fill.
    EXPECT_GT(full.pixel(1, 1).r, 0.5);
    // Row 60 is above the band and column 20 is inside the 6.4 point margin, so neither the graph
    // nor the background reaches this pixel.
    const mac::RGBA middle = full.pixel(20, 60);
    EXPECT_NEAR(middle.r, 0.12, 0.03);
}

}  // namespace
}  // namespace cv::test
