#include <gtest/gtest.h>

#include "platform/TextCompare.h"

namespace mac {
namespace {

TEST(TextComparer, OptionsDecideWhatCountsAsEqual) {
    using namespace CompareOption;
    struct Row {
        unsigned options;
        const char* a;
        const char* b;
        int expected;
    } rows[] = {
        {numeric, "file 2", "file 10", -1},
        {0, "file 2", "file 10", 1},  // without numeric, "1" sorts before "2"
        {caseInsensitive, "Apple", "apple", 0},
        {0, "Apple", "apple", 1},  // lower case first in English
        {caseInsensitive, "é", "e", 1},
        {caseInsensitive | diacriticInsensitive, "É", "e", 0},
        {diacriticInsensitive, "É", "e", 1},  // case still counts
        {caseInsensitive | diacriticInsensitive | widthInsensitive, "ＡＢ", "ab", 0},
        {caseInsensitive | numeric | diacriticInsensitive | widthInsensitive, "Zebra", "apple", 1},
    };
    for (const auto& r : rows) {
        TextComparer comparer(r.options, "en_US");
        EXPECT_EQ(comparer.compare(r.a, r.b), r.expected) << r.a << " / " << r.b << " options " << r.options;
        int byKeys = comparer.sortKey(r.a).compare(comparer.sortKey(r.b));
        EXPECT_EQ(byKeys < 0 ? -1 : byKeys > 0 ? 1 : 0, r.expected) << "sort keys: " << r.a << " / " << r.b;
    }
}

TEST(TextComparer, TheLocaleDecidesTheAlphabet) {
    // Swedish puts "ö" after "z"; German sorts it with "o".
    EXPECT_EQ(TextComparer(CompareOption::caseInsensitive, "sv_SE").compare("öl", "zebra"), 1);
    EXPECT_EQ(TextComparer(CompareOption::caseInsensitive, "de_DE").compare("öl", "zebra"), -1);
    // Bytes that are not UTF-8 still compare.
    TextComparer comparer(CompareOption::caseInsensitive);
    EXPECT_NE(comparer.compare("a\xff", "b"), 0);
    EXPECT_FALSE(comparer.sortKey("a\xff").empty());
}

}  // namespace
}  // namespace mac
