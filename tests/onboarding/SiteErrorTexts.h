#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace cv::test {

// "error" texts the site may send and what the user must see of them: one paragraph of at most
// 300 characters and "…", no markup, or the fixed text when nothing readable is left.
struct SiteErrorText {
    const char* what;
    std::string error;
    std::string shown;
};

inline std::vector<SiteErrorText> siteErrorTexts() {
    std::string words;
    for (int i = 0; i < 600; ++i)
        words += "word ";
    return {
        // Longer than a reply of the site may be: read as a reply without "error".
        {"300 kB without spaces", std::string(300'000, 'x'), "Please try again in a moment."},
        {"40 kB without spaces", std::string(40'000, 'x'), std::string(300, 'x') + "…"},
        {"3 kB with spaces", words, words.substr(0, 299) + "…"},
        {"HTML", "<h1>Bad request</h1>\n<p>The <b>address</b> was refused.</p>",
         "Bad request The address was refused."},
        {"line breaks", "First line\r\nsecond line\n\nthird", "First line second line third"},
        {"200 characters kept as is", std::string(200, 'k'), std::string(200, 'k')},
        {"a multi-byte character at the cut", std::string(299, 'a') + "é€" + std::string(20, 'b'),
         std::string(299, 'a') + "é…"},
        {"markup only", "<br/>\n", "Please try again in a moment."},
    };
}

// The site's reply carrying `error`.
inline std::string siteErrorReply(const std::string& error) {
    return nlohmann::json{{"ok", false}, {"error", error}}.dump();
}

}  // namespace cv::test
