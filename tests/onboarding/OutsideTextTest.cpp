/*
 * Checks how text from outside the app becomes one short paragraph fit to show, and how the
 * nesting of JSON is judged before it is parsed. Table rows go through `bounded`, and again
 * through `shownOrTryAgain`, which puts a fixed sentence in place of an empty result.
 * `boundedByCharacters` is the slower reference: `bounded` has to give the same on hand-made edge
 * cases and on the fuzz corpora. The tests share no state and can run in any order.
 */
#include "main/core/app/OutsideText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "platform/Utf8.h"

namespace cv {
namespace {

std::string outsideRepeated(std::string_view piece, size_t times) {
    std::string out;
    for (size_t i = 0; i < times; ++i)
        out += piece;
    return out;
}

TEST(OutsideText, IsReducedToOneBoundedParagraphOfText) {
    // Sixty repeats of five characters make 300 and end in a space. The expected text is therefore
    // 299 characters and the ellipsis: a space at the cut is dropped.
    const std::string words = outsideRepeated("word ", 600);  // 3 kB with spaces
    struct Row {
        const char* what;
        std::string text;
        std::string shown;
    } rows[] = {
        {"300 kB without spaces", std::string(300'000, 'x'), std::string(300, 'x') + "…"},
        {"3 kB with spaces", words, words.substr(0, 299) + "…"},
        {"an HTML error page",
         "<html>\r\n<head><title>502 Bad Gateway</title><style>h1 {color: red}</style></head>\r\n"
         "<body>\r\n<center><h1>502 Bad Gateway</h1></center>\r\n<hr><center>nginx</center>\r\n"
         "<script>alert('x')</script></body>\r\n</html>\r\n",
         "502 Bad Gateway nginx"},
        {"inline markup and entities",
         "That&nbsp;address is <b>already</b> signed&#32;up &amp; <i>confirmed</i>.",
         "That address is already signed up & confirmed."},
        {"line breaks, tabs and control characters",
         "  First line\r\n\n\tsecond\x01\x7fline\xe2\x80\xa8third \n", "First line second line third"},
        {"200 characters kept as is", std::string(200, 'k'), std::string(200, 'k')},
        {"exactly 300 characters kept", std::string(300, 'k'), std::string(300, 'k')},
        {"a multi-byte character at the cut", std::string(299, 'a') + "é€😀" + std::string(50, 'b'),
         std::string(299, 'a') + "é…"},
        {"a letter with an accent at the cut", std::string(299, 'a') + "e\u0301" + "zz",
         std::string(299, 'a') + "e\u0301…"},
        {"a comparison is no tag", "Use a < b and c > d", "Use a < b and c > d"},
        {"invalid UTF-8 repaired", "bad \xff byte", "bad \uFFFD byte"},
        {"only markup and spaces", "<p>\n  <br/>\t</p>", ""},
        {"an unclosed tag ends the text", "Oops <div class='x", "Oops"},
        {"nothing", "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string shown = OutsideText::bounded(row.text);
        EXPECT_EQ(shown, row.shown);
        // The ellipsis comes on top of the characters kept, so 300 kept characters give a text of
        // 301.
        EXPECT_LE(mac::characterCount(shown), OutsideText::maxCharacters + 1);
        EXPECT_TRUE(mac::isValidUtf8(shown));
        EXPECT_EQ(OutsideText::shownOrTryAgain(row.text),
                  row.shown.empty() ? "Please try again in a moment." : row.shown);
    }
}

// The text has only six characters, the marked letter and " tail", so a limit on characters alone
// would keep all of its 200 kB. The size limit and the ellipsis show that code points are limited
// too.
TEST(OutsideText, ManyCombiningMarksStayBounded) {
    // One letter with a hundred thousand marks is one character, but not one to show whole.
    const std::string text = "a" + outsideRepeated("\u0301", 100'000) + " tail";
    const std::string shown = OutsideText::bounded(text);
    EXPECT_LE(shown.size(), 20u * 1024);
    EXPECT_TRUE(shown.ends_with("…"));
    EXPECT_TRUE(mac::isValidUtf8(shown));
}

// Text whose every code point is a character takes a shortcut past the character boundaries:
// it gives what finding the boundaries gives, on text at the shortcut's edges and on every input
// of the fuzz corpora (whole, and line by line as the release notes are read).
TEST(OutsideText, TheShortcutForOneCodePointCharactersChangesNothing) {
    // After 299 letters the next character is the 300th, so each suffix puts another case at the
    // cut. U+02FF is the last code point before the combining marks and U+0300 the first of them.
    const std::string a299(299, 'a');
    // One byte short of 16 KiB: a two-byte letter added here has its first byte before that size
    // and its second after it, where a cut by bytes would split it.
    const std::string nearCap = std::string(16 * 1024 - 1, 'a');
    const std::string rows[] = {
        "plain words",
        std::string(300, 'k'),
        std::string(301, 'k'),
        a299 + "  " + "zz",
        a299 + "\u00e9\u02ff\u00e9",
        a299 + "e\u0300z",
        a299 + "\u02ffe\u0301",
        std::string(298, 'a') + "\u00a9&#x200D;\u00a9 and more",
        nearCap + "\u00e9\u00e9\u00e9",
        nearCap + "e\u0301",
        nearCap,
        nearCap + "a",
        "&#xC0;&#769;&#x1F600;&#127462;&#127464;&#x1100;&#x1161;",
        "line&#13;&#10;feed \r\n and \u00ad soft hyphen",
        "bad \xff byte",
        "overlong \xc0\xaf slash",
        "overlong \xc1\x81 letter",
        "a lone lead \xc3 byte",
        "a lone continuation \x80 byte",
        "surrogate \xed\xa0\x80 half",
        "\u00e9" + std::string(400, ' ') + "\u00e9",
        "\u0915\u094d\u0937 \u1112\u1161\u11ab \U0001F1EB\U0001F1F7 \U0001F469\u200D\U0001F4BB",
        "",
    };
    for (const auto& text : rows)
        EXPECT_EQ(OutsideText::bounded(text), OutsideText::boundedByCharacters(text)) << text.substr(0, 80);

    size_t files = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(
             std::filesystem::path(CORVALEN_SOURCE_DIR) / "fuzz/corpus")) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep this from being read as the
        // declaration of a function.
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ++files;
        EXPECT_EQ(OutsideText::bounded(text), OutsideText::boundedByCharacters(text)) << entry.path();
        for (size_t start = 0; start < text.size();) {
            // Without a further newline `find` gives npos, which `min` turns into the end of the
            // text; `end + 1` then ends the loop. "a\n\nb" gives "a", "" and "b".
            const size_t end = std::min(text.find('\n', start), text.size());
            const std::string_view line = std::string_view(text).substr(start, end - start);
            EXPECT_EQ(OutsideText::bounded(line), OutsideText::boundedByCharacters(line)) << entry.path();
            start = end + 1;
        }
    }
    // A corpus folder with next to nothing in it would otherwise let the loop pass without
    // comparing much.
    EXPECT_GT(files, 100u);
}

// Eight levels are allowed and nine are not; the object row reaches nine with its outer brace and
// eight inner ones. Brackets inside a string don't count, and an escaped quote doesn't end the
// string.
TEST(OutsideText, NestingIsCheckedWithoutParsing) {
    struct Row {
        std::string json;
        bool within;
    } rows[] = {
        {R"({"items":[{"notes":["a"]}]})", true},
        {outsideRepeated("[", 8) + outsideRepeated("]", 8), true},
        {outsideRepeated("[", 9) + outsideRepeated("]", 9), false},
        {"{\"a\":" + outsideRepeated("{\"b\":", 8) + "1" + outsideRepeated("}", 9), false},
        {R"({"text":"[[[[[[[[[[[[[[[["})", true},
        {R"({"text":"quote \" then [[[[[[[[[[[[["})", true},
        {outsideRepeated("[", 1'000'000), false},
        {"", true},
    };
    for (const auto& row : rows)
        EXPECT_EQ(OutsideText::nestsWithin(row.json), row.within) << row.json.substr(0, 60);
}

}  // namespace
}  // namespace cv
