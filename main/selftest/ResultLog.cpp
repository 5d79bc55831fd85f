#include "main/selftest/ResultLog.h"

#include "main/core/app/SelfTestState.h"
#include "platform/AtomicFile.h"
#include "platform/LogFiles.h"

namespace cv {

std::filesystem::path ResultLog::path() {
    return mac::LogFiles::path("selftest", ".log");
}

void ResultLog::report(const std::string& line) {
    if (line.starts_with("SKIP") && record)
        record("SKIP", line);
    lines_.push_back(line);
    std::string text;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (i)
            text += '\n';
        text += lines_[i];
    }
    // A failed write is ignored: the next line writes the whole file again.
    mac::writeFileAtomically(path(), text);
    if (lineWritten)
        lineWritten(line);
}

void ResultLog::check(const std::string& name, bool passed, const std::string& detail) {
    if (state_.stopped) {
        report("SKIP  " + name + "  (stopped with Esc)");
        return;
    }
    const char* word = passed ? "PASS" : "FAIL";
    if (record)
        record(word, name);
    report(std::string(word) + "  " + name + (detail.empty() ? "" : "  (" + detail + ")"));
}

void ResultLog::reportLayoutChecks(const std::vector<LayoutCheck>& checks) {
    for (const auto& row : checks) {
        if (!row.passed)
            report("SKIP  " + row.name + "  (" + row.detail + ")");
        else
            check(row.name, *row.passed, row.detail);
    }
}

}  // namespace cv
