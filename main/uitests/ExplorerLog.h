#pragma once

#include <functional>
#include <string>
#include <vector>

namespace cv {

// The UI explorer's log: every line of the current run, kept in memory and written whole to
// "Library/Logs/Corvalen-explore.log" at every line (UTF-8, each line ended by a line feed).
// Only "FAIL  " lines count as problems.
class ExplorerLog {
  public:
    // Empties the lines and the count for a new run.
    void clear();
    void log(std::string line);
    void fail(const std::string& name, const std::string& finding) { log("FAIL  " + name + ": " + finding); }
    void note(const std::string& name, const std::string& finding) { log("NOTE  " + name + ": " + finding); }
    void info(const std::string& text) { log("INFO  " + text); }

    const std::vector<std::string>& lines() const { return lines_; }
    int problems() const { return problems_; }

    // Told each line as it is logged (the runner prints them).
    std::function<void(const std::string&)> lineWritten;

  private:
    std::vector<std::string> lines_;
    int problems_ = 0;
};

}  // namespace cv
