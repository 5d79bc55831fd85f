#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "main/selftest/FeatureChecks.h"

namespace cv {

// One feature check of a group's table: its number in the whole sequence, the names of the rows
// it may add, and the function that adds them.
struct CheckTableRow {
    int number = 0;
    std::vector<std::string> names;
    std::function<void(const FeatureChecks::Add& add)> run;
    // The names as they are now, when they depend on a setting or on this machine.
    std::function<std::vector<std::string>()> namesNow;
};

// Adds a group's checks in table order.
inline void addCheckTable(FeatureChecks& checks, std::vector<CheckTableRow> table) {
    for (auto& row : table)
        checks.add(
            {.names = std::move(row.names), .run = std::move(row.run), .namesNow = std::move(row.namesNow)});
}

// The texts joined with `separator` between them.
inline std::string joinedTexts(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i)
            out += separator;
        out += texts[i];
    }
    return out;
}

// One result row as a check answers it.
inline void addRow(const FeatureChecks::Add& add, const LayoutCheck& row) {
    add(row.name, row.passed, row.detail);
}

// A check that answers exactly one row, named `name`.
inline CheckTableRow checkRow(int number, std::string name, std::function<LayoutCheck()> check) {
    return {number, {std::move(name)}, [check = std::move(check)](const FeatureChecks::Add& add) {
                addRow(add, check());
            }};
}

}  // namespace cv
