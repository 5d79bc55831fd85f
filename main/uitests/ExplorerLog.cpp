#include "main/uitests/ExplorerLog.h"

#include "platform/LogFiles.h"

namespace cv {

void ExplorerLog::clear() {
    lines_.clear();
    problems_ = 0;
}

void ExplorerLog::log(std::string line) {
    if (line.starts_with("FAIL  "))
        ++problems_;
    lines_.push_back(std::move(line));
    std::string text;
    for (const auto& each : lines_)
        text += each + "\n";
    // A failed write is ignored: the line stays in memory.
    mac::LogFiles::writeText("explore", text);
    if (lineWritten)
        lineWritten(lines_.back());
}

}  // namespace cv
