#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/switcher/LayoutCheck.h"

namespace cv {

// The in-process feature checks: each calls a fix's own operations with fixed inputs and adds at
// most one result row. They run in the order added, each adding its row before the next starts;
// a check that cannot start on this machine adds no row, one that was not carried out adds a
// row without a result.
class FeatureChecks {
  public:
    // Adds one row: a name, passed true, false or absent, and a detail.
    using Add = std::function<void(std::string name, std::optional<bool> passed, std::string detail)>;

    struct Check {
        // The names of the rows it may add (a name built at run time is given as it is built).
        std::vector<std::string> names;
        // True for a check that adds no row inside a self-test run.
        bool outsideRunsOnly = false;
        std::function<void(const Add& add)> run;
        // When set, the names as they are now, in place of `names`: for a name built from a
        // setting, or a row that this machine leaves out.
        std::function<std::vector<std::string>()> namesNow;
    };

    void add(Check check) { checks_.push_back(std::move(check)); }

    // Runs every check in order and answers their rows.
    std::vector<LayoutCheck> run() const;
    // Runs, in order, only the checks that may add a row of one of `names`, for a look at a few
    // features without the cost of all of them.
    std::vector<LayoutCheck> run(const std::vector<std::string>& names) const;
    // The names of the rows that can appear, inside a self-test run or outside one.
    std::vector<std::string> declaredNames(bool insideRun) const;

  private:
    std::vector<Check> checks_;
};

}  // namespace cv
