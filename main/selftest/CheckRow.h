#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "main/selftest/FeatureChecks.h"

namespace cv {

// One feature check as a row of its group's table: its number, the name of the row it adds and
// what it does. `run` adds the row through the `Row` it is given, which carries the name, so a
// check's name is written once, in its table.
struct CheckRow {
    using Row = std::function<void(std::optional<bool> passed, std::string detail)>;

    int number = 0;
    std::string name;
    std::function<void(const Row& row)> run;
    // True for a check that adds no row inside a self-test run.
    bool outsideRunsOnly = false;
};

// Adds the rows of a group's table to `checks`, in table order.
void addCheckRows(FeatureChecks& checks, const std::vector<CheckRow>& rows);

}  // namespace cv
