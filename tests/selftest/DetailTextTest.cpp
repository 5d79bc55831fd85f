// The shared text forms of result details, and the hooks' parsing of their objects.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "main/selftest/DetailText.h"
#include "main/selftest/ProgressPanel.h"
#include "main/selftest/SelfTestHooks.h"

namespace cv {
namespace {

// Pins down, as tables of input and exact output, the text that result details and the progress
// panel show, and how the hooks read the object of a request. The functions are called directly,
// with no app or scene, so the rows do not depend on each other. Numbers keep a decimal point even
// when whole, and strings in a list are quoted and escaped.
TEST(DetailText, NumbersPointsRectanglesAndLists) {
    struct Row {
        double value;
        const char* text;
    } numbers[] = {{0.5, "0.5"},
                   {1, "1.0"},
                   {960, "960.0"},
                   {-3, "-3.0"},
                   {0.1, "0.1"},
                   {1e21, "1000000000000000000000.0"},
                   {2.0 / 3, "0.6666666666666666"}};
    for (const auto& row : numbers)
        EXPECT_EQ(DetailText::number(row.value), row.text);
    EXPECT_EQ(DetailText::whole(-42), "-42");
    EXPECT_EQ(DetailText::point({10, -2.5}), "(10.0, -2.5)");
    EXPECT_EQ(DetailText::rect({{0, 25}, {720, 875}}), "(0.0, 25.0, 720.0, 875.0)");
    // Made integral: the smallest whole-number rectangle around it, also for negative origins.
    EXPECT_EQ(DetailText::rect(DetailText::integral({0.5, 24.2, 719.6, 805.9})), "(0.0, 24.0, 721.0, 807.0)");
    // Rounding outwards goes towards minus infinity at the origin: x from -3.5 to -1.5 becomes -4
    // to -1, a width of 3, where cutting off the fraction would start at -3.
    EXPECT_EQ(DetailText::rect(DetailText::integral({-3.5, -0.25, 2, 1})), "(-4.0, -1.0, 3.0, 2.0)");
    EXPECT_EQ(DetailText::rect(DetailText::integral({96, 396, 608, 408})), "(96.0, 396.0, 608.0, 408.0)");
    EXPECT_EQ(DetailText::list({}), "[]");
    // The explicit length of 5 keeps the zero byte and the x after it; a plain literal would end
    // at "nul".
    EXPECT_EQ(DetailText::list({"window-a.txt", "say \"hi\"", "a\\b", "tab\there", std::string("nul\0x", 5)}),
              "[\"window-a.txt\", \"say \\\"hi\\\"\", \"a\\\\b\", \"tab\\there\", \"nul\\u0000x\"]");
    // The 0.7 of a second is dropped, not rounded up, and the time is given in UTC.
    EXPECT_EQ(DetailText::date(mac::Date{1'740'837'909.7}), "2025-03-01 14:05:09 +0000");
}

// The limits are 15 and 60 seconds, each belonging to the longer wording. From 60 on, minutes are
// rounded up: 61 seconds is already "About 2 min".
TEST(DetailText, TimeLeftInPlainWords) {
    struct Row {
        double seconds;
        const char* words;
    } rows[] = {{0, "Almost done"},          {14.9, "Almost done"},    {15, "Under a minute left"},
                {59, "Under a minute left"}, {60, "About 1 min left"}, {61, "About 2 min left"},
                {120, "About 2 min left"},   {121, "About 3 min left"}};
    for (const auto& row : rows)
        EXPECT_EQ(ProgressPanel::describe(row.seconds), row.words) << row.seconds;
}

// Empty pieces and repeats vanish, but spaces and capitals stay, so " textedit" and "Finder" are
// different names from "textedit" and "finder".
TEST(SelfTestHooksParsing, PartNamesAreSplitAtCommasAndKeptExact) {
    using Set = std::set<std::string>;
    struct Row {
        const char* object;
        Set names;
    } rows[] = {
        {"finder,textedit", {"finder", "textedit"}},
        {"finder,,keepontop", {"finder", "keepontop"}},
        {",,", {}},
        {"", {}},
        {"finder, textedit", {"finder", " textedit"}},
        {"Finder", {"Finder"}},
        {"textedit,textedit,", {"textedit"}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SelfTestHooks::partNames(row.object), row.names) << row.object;
}

// The bad list also covers an empty text, a path, a trailing newline and a run of 33 digits, which
// fails by its length alone.
TEST(SelfTestHooksParsing, AVersionIsOnlyDigitsAndDots) {
    for (const char* good : {"0.9", "1.2.3", "10"})
        EXPECT_TRUE(SelfTestHooks::isVersionText(good)) << good;
    for (const char* bad : {"", "1.0b", "../1", "1 2", "1.0\n", "123456789012345678901234567890123"})
        EXPECT_FALSE(SelfTestHooks::isVersionText(bad)) << bad;
}

}  // namespace
}  // namespace cv
