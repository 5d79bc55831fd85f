#include "main/core/app/OutsideText.h"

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
        EXPECT_LE(mac::characterCount(shown), OutsideText::maxCharacters + 1);
        EXPECT_TRUE(mac::isValidUtf8(shown));
        EXPECT_EQ(OutsideText::shownOrTryAgain(row.text),
                  row.shown.empty() ? "Please try again in a moment." : row.shown);
    }
}

TEST(OutsideText, ManyCombiningMarksStayBounded) {
    // One letter with a hundred thousand marks is one character, but not one to show whole.
    const std::string text = "a" + outsideRepeated("\u0301", 100'000) + " tail";
    const std::string shown = OutsideText::bounded(text);
    EXPECT_LE(shown.size(), 20u * 1024);
    EXPECT_TRUE(shown.ends_with("…"));
    EXPECT_TRUE(mac::isValidUtf8(shown));
}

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
