/*
 * Turns test results into single lines, keeps them in memory and writes them all to the log file
 * at each addition. check builds a PASS, FAIL or SKIP line and hands it to report, the one place
 * where lines are stored, written and passed on. Alerts wait in heldAlerts_ until the next check
 * or noteHeldAlerts takes them.
 */
#include "main/selftest/ResultLog.h"

#include <utility>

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
        // Only the CR is dropped; the LF after it then gives the mark. So "a\r\nb" gets one mark,
        // and "a\n\rb" two.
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
    // Skips are counted here, passes and failures in check, so each result counts once.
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
    // Taken before the stop is looked at, so an alert is written with this result and cannot fail
    // a later one.
    const std::string held = takeHeldAlerts();
    if (state_.stopped) {
        report("SKIP  " + name + (state_.quitting ? "  (stopped by a quit)" : "  (stopped with Esc)"));
        if (!held.empty())
            note(held);
        return;
    }
    // Joins what there is: detail "3 of 4" with one alert gives "3 of 4; an alert came up: ...".
    const std::string shown = held.empty() ? detail : detail.empty() ? held : detail + "; " + held;
    const char* word = passed && held.empty() ? "PASS" : "FAIL";
    if (record)
        record(word, name);
    report(std::string(word) + "  " + name + (shown.empty() ? "" : "  (" + shown + ")"));
}

void ResultLog::alertHeldBack(const std::string& message, const std::string& information) {
    heldAlerts_.push_back(information.empty() ? message : message + " / " + information);
}

std::string ResultLog::takeHeldAlerts() {
    std::string text;
    // exchange empties the list as the loop starts, so no alert is reported twice.
    for (const std::string& alert : std::exchange(heldAlerts_, {}))
        text += (text.empty() ? "" : "; ") + std::string("an alert came up: \"") + alert +
                "\" (not shown: the run holds the keyboard and mouse)";
    return text;
}

void ResultLog::noteHeldAlerts() {
    if (const std::string held = takeHeldAlerts(); !held.empty())
        note(held);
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
