// The task manager's rules as tables: sorting, the rows and their headings, the summary, heat
// levels, the byte texts, bundles, the settings' raw texts and the font scale.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "main/taskmanager/ProcessRows.h"
#include "main/taskmanager/ProcessSampler.h"
#include "main/taskmanager/TMFont.h"
#include "main/taskmanager/TaskManagerSettings.h"
#include "platform/ByteCountFormatter.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/SimHome.h"

namespace cv::test {
namespace {

// Builds a group in memory, so the row rules can be tried without a sampler. Each group numbers
// its pids from 100, so pids repeat between groups; the tests here tell groups apart by name and
// index. The start times are left unfilled, so this helper does not suit code that pairs them with
// the pids.
ProcessGroup group(std::string name, double cpu, uint64_t memory, bool isApp = false, int pids = 1) {
    ProcessGroup g;
    // The key must be made before the next statement moves the name away; in the other order it
    // could end up as just "proc:".
    g.key = "proc:" + name;
    g.name = std::move(name);
    g.cpu = cpu;
    g.memory = memory;
    g.isApp = isApp;
    for (int i = 0; i < pids; ++i)
        g.pids.push_back(100 + i);
    return g;
}

// Flattens rows to text, so one list comparison checks the headings, the counts and the order
// together. A row holds an index into the groups, not a copy, so the vector passed here must be
// the same one, in the same order, that the rows were built from. The "# " mark keeps a heading
// from passing for a process name.
std::vector<std::string> names(const std::vector<ProcessGroup>& groups, const std::vector<ProcessRow>& rows) {
    std::vector<std::string> out;
    for (const ProcessRow& r : rows)
        out.push_back(r.isHeader() ? "# " + r.header : groups[r.group].name);
    return out;
}

TEST(ProcessRows, SortRulesAndHeadings) {
    // beta and Alpha tie on CPU at 5 but hold 300 and 100 bytes. Ascending order must still show
    // beta first, as it came; a tie broken by ascending memory would put Alpha first. The
    // applications come last in the input, yet their section leads in both directions, because
    // sorting works inside each section.
    const std::vector<ProcessGroup> groups = {
        group("beta", 5, 300),       group("Alpha", 5, 100),     group("gamma", 1, 900),
        group("Delta", 0, 50, true), group("echo", 7, 10, true),
    };
    struct Case {
        const char* key;
        bool ascending;
        std::vector<std::string> expected;
    } cases[] = {
        // CPU descending breaks ties by memory, descending.
        {"cpu",
         false,
         {"# Apps (2)", "echo", "Delta", "# Background processes (3)", "beta", "Alpha", "gamma"}},
        // CPU ascending leaves ties in the order they came.
        {"cpu",
         true,
         {"# Apps (2)", "Delta", "echo", "# Background processes (3)", "gamma", "beta", "Alpha"}},
        {"name",
         true,
         {"# Apps (2)", "Delta", "echo", "# Background processes (3)", "Alpha", "beta", "gamma"}},
        {"name",
         false,
         {"# Apps (2)", "echo", "Delta", "# Background processes (3)", "gamma", "beta", "Alpha"}},
        {"memory",
         false,
         {"# Apps (2)", "Delta", "echo", "# Background processes (3)", "gamma", "beta", "Alpha"}},
        {"memory",
         true,
         {"# Apps (2)", "echo", "Delta", "# Background processes (3)", "Alpha", "beta", "gamma"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(names(groups, ProcessRows::build(groups, "", c.key, c.ascending)), c.expected)
            << c.key << (c.ascending ? " ascending" : " descending");
}

TEST(ProcessRows, NamesSortByTheLocaleNotByBytes) {
    const std::vector<ProcessGroup> groups = {group("Zeta", 0, 1), group("\u00C9mile", 0, 1),
                                              group("eve", 0, 1), group("ZETA", 0, 1)};
    // Accented letters sort with their base letter; names equal but for case keep their order.
    EXPECT_EQ(names(groups, ProcessRows::build(groups, "", "name", true)),
              (std::vector<std::string>{"# Apps (0)", "# Background processes (4)", "\u00C9mile", "eve",
                                        "Zeta", "ZETA"}));
}

TEST(ProcessRows, SearchMatchesNamesOnlyAndKeepsBothHeadings) {
    // Two of these groups are applications, but the search for TEXT keeps one of them, so the
    // heading says 1: the counts are of the rows left after filtering, not of all groups.
    const std::vector<ProcessGroup> groups = {group("TextEdit", 1, 1, true), group("textutil", 2, 2),
                                              group("Finder", 3, 3, true)};
    EXPECT_EQ(names(groups, ProcessRows::build(groups, "TEXT", "cpu", false)),
              (std::vector<std::string>{"# Apps (1)", "TextEdit", "# Background processes (1)", "textutil"}));
    EXPECT_EQ(names(groups, ProcessRows::build(groups, "zzz", "cpu", false)),
              (std::vector<std::string>{"# Apps (0)", "# Background processes (0)"}));
    // No groups at all gives the same two rows as a search without a match, so a caller can't tell
    // the two cases apart by the rows.
    EXPECT_EQ(names({}, ProcessRows::build({}, "", "cpu", false)),
              (std::vector<std::string>{"# Apps (0)", "# Background processes (0)"}));
}

// The first search differs from the name in case only. The second also leaves out the accent on
// the second letter, so folding case alone would not find it. Folding serves the comparison only:
// the row still shows the name as it was given.
TEST(ProcessRows, SearchIgnoresCaseAndAccentsBeyondAscii) {
    const std::vector<ProcessGroup> groups = {group("\u00C9CRAN Helper", 1, 1),
                                              group("\u0394\u03AD\u03BB\u03C4\u03B1", 2, 2),
                                              group("Finder", 3, 3, true)};
    EXPECT_EQ(names(groups, ProcessRows::build(groups, "\u00E9cran", "cpu", false)),
              (std::vector<std::string>{"# Apps (0)", "# Background processes (1)", "\u00C9CRAN Helper"}));
    EXPECT_EQ(names(groups, ProcessRows::build(groups, "\u03B4\u03B5\u03BB", "cpu", false)),
              (std::vector<std::string>{"# Apps (0)", "# Background processes (1)",
                                        "\u0394\u03AD\u03BB\u03C4\u03B1"}));
}

TEST(ProcessRows, SummaryCapsCpuAndCountsEveryProcess) {
    // The shares add up to 125.6, which is shown as 100%. The process count is the sum of the
    // pids, 3 + 2 = 5, and not the two groups.
    const std::vector<ProcessGroup> groups = {group("a", 80, 0, false, 3), group("b", 45.6, 0, true, 2)};
    EXPECT_EQ(ProcessRows::summary(groups, 1'000'000'000, 17'179'869'184),
              "CPU 100%  \u00b7  Memory 0.93 GB of 16 GB in use  \u00b7  5 processes");
    EXPECT_EQ(ProcessRows::summary({group("a", 12.4, 0)}, 0, 0),
              "CPU 12%  \u00b7  Memory Zero KB of Zero KB in use  \u00b7  1 processes");
}

TEST(ProcessRows, HeatLevelsAndCellTexts) {
    // Heat is chosen from the exact share and not from the rounded text: 1.99 reads "2.0%" but
    // stays at level 0, while 2 reads the same and is level 1. Each limit (2, 8 and 20) belongs to
    // the level above it.
    struct {
        double cpu;
        int heat;
        const char* text;
    } cpu[] = {{0, 0, "0.0%"}, {1.99, 0, "2.0%"},   {2, 1, "2.0%"},   {7.99, 1, "8.0%"},
               {8, 2, "8.0%"}, {19.99, 2, "20.0%"}, {20, 3, "20.0%"}, {100, 3, "100.0%"}};
    for (const auto& c : cpu) {
        EXPECT_EQ(ProcessRows::cpuHeat(c.cpu), c.heat) << c.cpu;
        EXPECT_EQ(ProcessRows::cpuText(c.cpu), c.text) << c.cpu;
    }
    // These limits are decimal: 250 million, 700 million and 1.5 billion bytes, each belonging to
    // the higher level. The pairs one byte apart catch a limit that is moved to a binary size or
    // made exclusive.
    struct {
        uint64_t bytes;
        int heat;
    } memory[] = {{0, 0},           {249'999'999, 0},   {250'000'000, 1},   {699'999'999, 1},
                  {700'000'000, 2}, {1'499'999'999, 2}, {1'500'000'000, 3}, {40'000'000'000, 3}};
    for (const auto& m : memory)
        EXPECT_EQ(ProcessRows::memoryHeat(m.bytes), m.heat) << m.bytes;

    // The window count is added from two windows on; none and one both give the bare name.
    ProcessGroup g = group("TextEdit", 0, 0, true);
    struct {
        int windows;
        const char* text;
    } counts[] = {{0, "TextEdit"}, {1, "TextEdit"}, {2, "TextEdit (2 windows)"}, {3, "TextEdit (3 windows)"}};
    for (const auto& c : counts) {
        g.windows = c.windows;
        EXPECT_EQ(ProcessRows::nameText(g), c.text);
    }
}

// Names read as they are written: each bidirectional embedding, override or isolate shows as an
// escape instead of reordering what follows it; other text, right-to-left letters included,
// stays as it is.
TEST(ProcessRows, BidirectionalControlsInNamesShowAsEscapes) {
    // The escaped ranges are U+202A to U+202E and U+2066 to U+2069, ends included. In UTF-8 each
    // of these is three bytes, beginning E2 80 or E2 81. The cut sequence has just the first two,
    // so a scan must check the remaining length before it looks at the third.
    const std::pair<std::string, std::string> cases[] = {
        {"zq\u202Eevil.txt", "zq[U+202E]evil.txt"},
        {"\u202Aa\u202Bb\u202Cc\u202Dd", "[U+202A]a[U+202B]b[U+202C]c[U+202D]d"},
        {"x\u2066y\u2067z\u2068w\u2069", "x[U+2066]y[U+2067]z[U+2068]w[U+2069]"},
        {"Safari", "Safari"},
        {"\u05e9\u05dc\u05d5\u05dd \u2014 caf\u00e9", "\u05e9\u05dc\u05d5\u05dd \u2014 caf\u00e9"},
        {"\u2029\u2065\u206A\u202F", "\u2029\u2065\u206A\u202F"},  // neighbours of the controls
        {"\xE2\x80", "\xE2\x80"},                                  // a cut sequence is left alone
        {"", ""},
    };
    for (const auto& [name, shown] : cases)
        EXPECT_EQ(ProcessRows::shownName(name), shown) << name;
}

// The unit changes at a decimal limit but the number is divided by a binary one. 999,999,999 /
// 1,048,576 gives 953.7 MB, and one byte more is divided by 1,073,741,824 and gives 0.93 GB.
// Amounts under a megabyte stay in MB, as 0.5 MB does; zero has its own text.
TEST(ProcessRows, BytesSwitchToGigabytesAtADecimalBillion) {
    struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, "Zero KB"},          {524'288, "0.5 MB"},       {1'048'576, "1 MB"},
        {47'395'635, "45.2 MB"}, {999'999'999, "953.7 MB"}, {1'000'000'000, "0.93 GB"},
        {1'073'741'824, "1 GB"}, {17'179'869'184, "16 GB"}, {3'500'000'000, "3.26 GB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessRows::bytes(c.bytes), c.text) << c.bytes;
}

// The file style divides by powers of 1000 and the memory style by powers of 1024, so 1,500,000
// bytes is 1.5 MB in one and 1.4 MB in the other. Megabytes keep at most one decimal and gigabytes
// two, with no trailing zeros.
TEST(ByteCountFormatter, MemoryAndFileStyles) {
    using namespace mac::ByteCountFormatter;
    struct {
        uint64_t bytes;
        CountStyle style;
        const char* text;
    } cases[] = {
        {0, CountStyle::file, "Zero KB"},
        {1, CountStyle::memory, "1 byte"},
        {1023, CountStyle::memory, "1,023 bytes"},
        {1024, CountStyle::memory, "1 KB"},
        {1000, CountStyle::file, "1 KB"},
        {1'500'000, CountStyle::file, "1.5 MB"},
        {1'500'000, CountStyle::memory, "1.4 MB"},
        {2'000'000'000, CountStyle::file, "2 GB"},
        {2'000'000'000, CountStyle::memory, "1.86 GB"},
        {5'000'000'000'000, CountStyle::file, "5 TB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(string(c.bytes, c.style), c.text) << c.bytes;
}

// The first path component ending in .app wins, so a helper nested in another bundle counts
// towards the application around it. The match is case-sensitive, which is why My.APP gives no
// bundle, and a path that ends at the bundle itself still counts.
TEST(ProcessSampler, AppBundleIsTheOutermostBundle) {
    struct {
        const char* path;
        std::optional<std::string> bundle;
    } cases[] = {
        {"/Applications/Google Chrome.app/Contents/Frameworks/Helper.app/Contents/MacOS/Helper",
         "/Applications/Google Chrome.app"},
        {"/System/Applications/TextEdit.app/Contents/MacOS/TextEdit", "/System/Applications/TextEdit.app"},
        {"/Applications/Thing.app", "/Applications/Thing.app"},
        {"/usr/sbin/cfprefsd", std::nullopt},
        {"/opt/My.APP/Contents/MacOS/x", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessSampler::appBundle(c.path), c.bundle) << c.path;
}

class PreferencesTest : public ::testing::Test {
  protected:
    // The home is declared before the preferences, so it exists when they are obtained and is
    // destroyed after them. GoogleTest builds a new fixture for each test, so each one gets its
    // own home.
    mac::sim::TemporaryHome home;
    mac::Preferences prefs = mac::Preferences::standard();
};

TEST_F(PreferencesTest, SettingsReadExactRawTextsWithTheirDefaults) {
    // One settings object serves the whole test: later writes to the preferences show in its
    // answers, so it must not keep values read earlier.
    TaskManagerSettings settings(prefs);
    EXPECT_EQ(settings.startPage(), StartPage::processes);
    EXPECT_EQ(settings.updateSpeed(), UpdateSpeed::normal);
    EXPECT_TRUE(settings.alwaysOnTop());
    EXPECT_FALSE(settings.useActivityMonitor());

    // "High" and "Performance" are titles, not the stored words, and "no" is text where a boolean
    // belongs. Each reads as the default, with no attempt to convert it.
    prefs.set("taskManagerUpdateSpeed", "High");
    prefs.set("taskManagerStartPage", "Performance");
    prefs.set("taskManagerAlwaysOnTop", "no");
    EXPECT_EQ(settings.updateSpeed(), UpdateSpeed::normal);
    EXPECT_EQ(settings.startPage(), StartPage::processes);
    EXPECT_TRUE(settings.alwaysOnTop());
    EXPECT_EQ(prefs.text("taskManagerUpdateSpeed"), "High");  // a bad value is left alone

    prefs.set("taskManagerUpdateSpeed", "low");
    prefs.set("taskManagerStartPage", "lastUsed");
    prefs.set("taskManagerAlwaysOnTop", false);
    EXPECT_EQ(settings.updateSpeed(), UpdateSpeed::low);
    EXPECT_EQ(settings.startPage(), StartPage::lastUsed);
    EXPECT_FALSE(settings.alwaysOnTop());
}

TEST(TaskManagerSettings, SpeedAndStartPageTables) {
    // The span is sixty intervals: 0.5 gives 30 and 4.0 gives 240. Paused has no interval to
    // multiply, so its span is the same 60 as normal. Its interval must be empty rather than 0,
    // which a timer could take as a real period.
    struct {
        UpdateSpeed speed;
        const char* raw;
        const char* title;
        std::optional<double> interval;
        int every;
        double span;
    } speeds[] = {{UpdateSpeed::high, "high", "High", 0.5, 2, 30},
                  {UpdateSpeed::normal, "normal", "Normal", 1.0, 2, 60},
                  {UpdateSpeed::low, "low", "Low", 4.0, 1, 240},
                  {UpdateSpeed::paused, "paused", "Paused", std::nullopt, 1, 60}};
    for (const auto& s : speeds) {
        EXPECT_EQ(rawValue(s.speed), s.raw);
        EXPECT_EQ(title(s.speed), s.title);
        EXPECT_EQ(interval(s.speed), s.interval);
        EXPECT_EQ(processEvery(s.speed), s.every);
        EXPECT_EQ(span(s.speed), s.span);
    }
    std::vector<std::string> titles;
    for (StartPage p : allStartPages)
        titles.emplace_back(title(p));
    EXPECT_EQ(titles, (std::vector<std::string>{"Processes", "Performance", "Startup apps", "Last used"}));
    // Last used names no page by itself, so the caller must handle the empty result. The lookup by
    // text below takes titles: "Startup apps" is found and "startup" is not.
    EXPECT_EQ(page(StartPage::performance), TaskPage::performance);
    EXPECT_EQ(page(StartPage::lastUsed), std::nullopt);
    EXPECT_EQ(taskPage("Startup apps"), TaskPage::startup);
    EXPECT_EQ(taskPage("startup"), std::nullopt);
}

TEST_F(PreferencesTest, FontScaleLengthsAndWeights) {
    TMFont fonts(prefs, std::nullopt);
    // A stored scale that is not accepted falls back to 1.0 and not to the nearest step: 1.1 does
    // not become 1.2, nor 2 become 1.4.
    struct {
        std::optional<double> stored;
        double scale;
    } scales[] = {{std::nullopt, 1.0}, {0, 1.0}, {1.1, 1.0}, {2, 1.0}, {0.9, 0.9}, {1.2, 1.2}, {1.4, 1.4}};
    for (const auto& s : scales) {
        if (s.stored)
            prefs.set("taskManagerTextScale", *s.stored);
        else
            prefs.remove("taskManagerTextScale");
        EXPECT_EQ(fonts.scale(), s.scale);
    }
    // Scaled lengths are whole numbers, and a half goes up: 5 at 0.9 is 4.5 and becomes 5.
    struct {
        double scale;
        double length;
        double scaled;
    } lengths[] = {{0.9, 260, 234}, {1.4, 10, 14}, {1.2, 25, 30}, {1.0, 860, 860}, {0.9, 5, 5}};
    for (const auto& l : lengths) {
        prefs.set("taskManagerTextScale", l.scale);
        EXPECT_EQ(fonts.s(l.length), l.scaled) << l.scale << " " << l.length;
    }
    // Point sizes round to the nearest half: 13 at 0.9 is 11.7 and gives 11.5, and 11.5 at 1.2 is
    // 13.8 and gives 14.
    EXPECT_EQ(TMFont::pointSize(13, 0.9), 11.5);
    EXPECT_EQ(TMFont::pointSize(13, 1.2), 15.5);
    EXPECT_EQ(TMFont::pointSize(11.5, 1.2), 14);
    // The axis runs from 300 to 800, so ultraLight is raised to the value of light and black is
    // lowered to that of heavy.
    struct {
        mac::FontWeight weight;
        int axis;
    } weights[] = {{mac::FontWeight::ultraLight, 300}, {mac::FontWeight::light, 300},
                   {mac::FontWeight::regular, 400},    {mac::FontWeight::medium, 500},
                   {mac::FontWeight::semibold, 600},   {mac::FontWeight::bold, 700},
                   {mac::FontWeight::heavy, 800},      {mac::FontWeight::black, 800}};
    for (const auto& w : weights)
        EXPECT_EQ(TMFont::weightAxisValue(w.weight), w.axis);
}

TEST_F(PreferencesTest, FontsComeFromTheResourcesAndAreCached) {
    TMFont fonts(prefs, home.home().appBundle() / "Contents" / "Resources");
    prefs.set("taskManagerTextScale", 1.2);
    EXPECT_TRUE(fonts.isOpenSans());
    const mac::Font body = fonts.ui(13);
    EXPECT_EQ(body.family(), "Open Sans");
    EXPECT_EQ(body.pointSize(), 15.5);
    EXPECT_EQ(fonts.ui(13, mac::FontWeight::bold).weight(), mac::FontWeight::bold);
    EXPECT_EQ(fonts.ui(13, mac::FontWeight::semibold).weight(), mac::FontWeight::semibold);
    // Asked for again after two other weights of the same size, the regular font must equal the
    // first one, so the weight has to be part of what a cached font is found by.
    EXPECT_EQ(fonts.ui(13), body);
    // The same request after a change of scale must give 13 and not the earlier 15.5: a cached
    // font must not outlive the scale it was made for.
    prefs.set("taskManagerTextScale", 1.0);
    EXPECT_EQ(fonts.ui(13).pointSize(), 13);
}

}  // namespace
}  // namespace cv::test
