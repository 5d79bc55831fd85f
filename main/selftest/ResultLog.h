#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "main/switcher/LayoutCheck.h"

namespace cv {

class SelfTestState;

// The self-test's result log, "Library/Logs/Corvalen-selftest.log": the one way results reach
// it. Every line rewrites the whole file atomically, the lines joined by line feeds with none
// after the last, so the file always holds the run so far.
class ResultLog {
  public:
    explicit ResultLog(const SelfTestState& state) : state_(state) {}

    // Counts one result: "PASS", "FAIL" or, for any other word, skipped.
    std::function<void(std::string_view word, std::string_view name)> record;
    // Told of each line as it is written (the runner prints them).
    std::function<void(const std::string& line)> lineWritten;

    static std::filesystem::path path();

    // Starts a new run: the earlier run's lines go with its first report.
    void clear() {
        lines_.clear();
        heldAlerts_.clear();
    }
    // Appends one line; a line beginning "SKIP" counts as a skipped result. Line breaks inside
    // the text are written as "\u23CE", so that every entry stays one line.
    void report(const std::string& line);
    // The text with each line break (LF, CR or CR LF) written as "\u23CE".
    static std::string singleLine(std::string_view text);
    // One named result; after a stop (Esc or a quit) it is written as skipped. Alerts held back
    // since the last result make it fail, named in its detail.
    void check(const std::string& name, bool passed, const std::string& detail = {});
    // An alert that came up while the run held the keyboard and mouse: nobody could answer it,
    // so it was not shown. The next result fails and names it; alerts that no result follows are
    // written as notes by `noteHeldAlerts`.
    void alertHeldBack(const std::string& message, const std::string& information);
    void noteHeldAlerts();
    // Rows without a result are written as skipped with their reason, the others through `check`.
    void reportLayoutChecks(const std::vector<LayoutCheck>& checks);
    // A note line of a test or test operation.
    void note(const std::string& text) { report("      note: " + text); }

    const std::vector<std::string>& lines() const { return lines_; }

  private:
    // The held alerts' text, emptied.
    std::string takeHeldAlerts();

    const SelfTestState& state_;
    std::vector<std::string> lines_;
    std::vector<std::string> heldAlerts_;
};

}  // namespace cv
