#include "main/core/look/BalancedWrap.h"

#include <cmath>

namespace cv::BalancedWrap {

namespace {

int lineCount(const mac::AttributedString& text, double width) {
    return text.layout(width, mac::LineBreakMode::byWordWrapping).lines;
}

}  // namespace

bool leavesWordAlone(const mac::AttributedString& text, double width) {
    const std::string whole = text.string();
    const size_t cut = whole.find_last_of(' ');
    // One word, or a last paragraph of one word: nothing to balance.
    if (cut == std::string::npos || whole.find('\n', cut) != std::string::npos)
        return false;
    const int lines = lineCount(text, width);
    if (lines < 2)
        return false;
    // Greedy lines keep their breaks when the last word goes: the lines drop by one exactly
    // when that word stood alone.
    mac::AttributedString shorter;
    size_t at = 0;
    for (const auto& run : text.runs()) {
        if (at < cut)
            shorter.append(run.text.substr(0, std::min(run.text.size(), cut - at)), run.attributes);
        at += run.text.size();
    }
    return lineCount(shorter, width) == lines - 1;
}

double width(const mac::AttributedString& text, double width) {
    if (!leavesWordAlone(text, width))
        return width;
    const int lines = lineCount(text, width);
    for (double narrower = std::floor(width) - 1; narrower >= width * 0.8; narrower -= 1)
        if (lineCount(text, narrower) == lines && !leavesWordAlone(text, narrower))
            return narrower;
    return width;
}

double labelWidth(const mac::TextField& label, double width) {
    // The label's text runs inside a small margin of its own on either side.
    const double margins = label.bounds().width() - label.titleRect().width();
    return BalancedWrap::width(label.attributedStringValue(), width - margins) + margins;
}

}  // namespace cv::BalancedWrap
