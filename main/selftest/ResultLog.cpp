#include "main/selftest/ResultLog.h"

#include "main/core/app/SelfTestState.h"
#include "platform/AtomicFile.h"
#include "platform/LogFiles.h"

namespace cv {

std::filesystem::path ResultLog::path() {
    return mac::LogFiles::path("selftest", ".log");
}

std::string ResultLog::singleLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;  // a CR LF pair is one break
        if (text[i] == '\n' || text[i] == '\r')
            out += "\u23CE";
        else
            out += text[i];
    }
    return out;
}

void ResultLog::report(const std::string& entry) {
    // Each entry is one line of the log, whatever its detail holds.
    const std::string line = singleLine(entry);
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
        report("SKIP  " + name + (state_.quitting ? "  (stopped by a quit)" : "  (stopped with Esc)"));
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
