#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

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

// Matching as people write: case and accents ignored in the locale, composed and decomposed
// forms the same, from anywhere in the text or anchored at its start.
// The order of names people read in lists: the same names sorted in English and in Swedish,
// and the whole order agreeing with the sort keys.
TEST(NameOrder, SortsNamesAsTheFileManagerListsThem) {
    const std::vector<std::string> names = {
        "Zebra", "été", "file 10", "Äpfel", "File 2", "apple", "Eve", "e\u0301te\u0301", "Ete", "ＡＢ", "ab"};
    struct Row {
        const char* locale;
        std::vector<std::string> expected;
    } rows[] = {
        // Case, accents and width aside; digits by value; equal names by their scalars, so the
        // decomposed "été" and "Ete" sit with the composed one in a fixed order.
        {"en_US",
         {"ab", "ＡＢ", "Äpfel", "apple", "Ete", "e\u0301te\u0301", "été", "Eve", "File 2", "file 10",
          "Zebra"}},
        // Swedish has "ä" as a letter of its own after "z".
        {"sv_SE",
         {"ab", "ＡＢ", "apple", "Ete", "e\u0301te\u0301", "été", "Eve", "File 2", "file 10", "Zebra",
          "Äpfel"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.locale);
        const NameOrder order(row.locale);
        auto sorted = names;
        std::sort(sorted.begin(), sorted.end(),
                  [&](const std::string& a, const std::string& b) { return order(a, b); });
        EXPECT_EQ(sorted, row.expected);
        std::vector<std::pair<std::string, std::string>> keyed;
        for (const auto& name : names)
            keyed.push_back({order.sortKey(name), name});
        std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
            return NameOrder::before(a.first, a.second, b.first, b.second);
        });
        for (size_t i = 0; i < keyed.size(); ++i)
            EXPECT_EQ(keyed[i].second, row.expected[i]) << i;
        // A strict order: no name before itself, and of two different names exactly one first.
        for (const auto& a : names)
            for (const auto& b : names)
                EXPECT_EQ(order(a, b) + order(b, a), a == b ? 0 : 1) << a << " / " << b;
    }
}

TEST(TextComparer, MatchingIgnoresCaseAndAccentsInEveryScript) {
    struct Row {
        const char* text;
        const char* query;
        const char* locale;
        bool anchored;
        bool matches;
    } rows[] = {
        {"Th\u1EDDi ti\u1EBFt", "thoi tiet", "vi_VN", false, true},  // Vietnamese, two marks each
        {"Th\u1EDDi ti\u1EBFt", "TH\u01A0I", "en_US", false, true},  // capital with horn
        {"\u01CDdvice", "advice", "en_US", false, true},             // Latin Extended-B
        {"\u0397\u03BC\u03B5\u03C1\u03BF\u03BB\u03CC\u03B3\u03B9\u03BF",
         "\u03B7\u03BC\u03B5\u03C1\u03BF\u03BB\u03BF\u03B3\u03B9\u03BF", "el_GR", false,
         true},  // Greek, tonos dropped
        {"\u041A\u0430\u043B\u0435\u043D\u0434\u0430\u0440\u044C", "\u043A\u0410\u041B\u0415\u041D", "ru_RU",
         true, true},  // Cyrillic
        {"\u0419\u043E\u0433\u0443\u0440\u0442", "\u0438\u043E\u0433", "ru_RU", true,
         true},                                                      // short i, breve dropped
        {"R\u00E9sum\u00E9.txt", "re\u0301s", "en_US", true, true},  // composed text, decomposed query
        {"Re\u0301sume\u0301.txt", "R\u00E9", "fr_FR", true, true},  // decomposed text, composed query
        {"Re\u0301sume\u0301.txt", "sum\u00C9", "en_US", false, true},
        {"KIRMIZI", "k\u0131rm\u0131z\u0131", "tr_TR", false, true},  // Turkish: I lowers to dotless i
        {"Mon r\u00E9sum\u00E9", "resume", "en_US", true, false},     // anchored: not at the start
        {"Mon r\u00E9sum\u00E9", "resume", "en_US", false, true},
        {"Notes", "nots", "en_US", false, false},
        {"Th\u1EDDi ti\u1EBFt", "thoi tiem", "vi_VN", false, false},
        {"\u0397\u03BC\u03AD\u03C1\u03B1", "\u03B7\u03BC\u03B5\u03C1\u03BF", "el_GR", false, false},
        {"anything", "", "en_US", true, true},
    };
    for (const Row& r : rows) {
        TextComparer matching(CompareOption::caseInsensitive | CompareOption::diacriticInsensitive, r.locale);
        EXPECT_EQ(matching.contains(r.text, r.query, r.anchored), r.matches)
            << r.text << " / " << r.query << " in " << r.locale << (r.anchored ? ", anchored" : "");
    }
    // Composed and decomposed forms give the same key even when accents count.
    TextComparer exact(0, "en_US");
    EXPECT_EQ(exact.matchKey("R\u00E9sum\u00E9"), exact.matchKey("Re\u0301sume\u0301"));
    EXPECT_NE(exact.matchKey("R\u00E9sum\u00E9"), exact.matchKey("Resume"));
}

}  // namespace
}  // namespace mac
