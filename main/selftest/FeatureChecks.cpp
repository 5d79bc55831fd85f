/*
 * Runs the stored checks in order and gathers the rows they hand back through a callback. The
 * names a check declares decide whether a run by name picks it and what the list of possible rows
 * holds; they are not compared with the rows it really adds.
 */
#include "main/selftest/FeatureChecks.h"

#include <algorithm>

namespace cv {

std::vector<LayoutCheck> FeatureChecks::run() const {
    std::vector<LayoutCheck> rows;
    // The callback refers to the local `rows`, so a check may call it only before its run function
    // returns.
    const Add add = [&rows](std::string name, std::optional<bool> passed, std::string detail) {
        rows.push_back({std::move(name), passed, std::move(detail)});
    };
    for (const auto& check : checks_)
        if (check.run)
            check.run(add);
    return rows;
}

std::vector<LayoutCheck> FeatureChecks::run(const std::vector<std::string>& names) const {
    std::vector<LayoutCheck> rows;
    const Add add = [&rows](std::string name, std::optional<bool> passed, std::string detail) {
        rows.push_back({std::move(name), passed, std::move(detail)});
    };
    // One matching name picks the whole check: asking for one row of a two-row check gives both.
    const auto wanted = [&names](const Check& check) {
        const auto own = check.namesNow ? check.namesNow() : check.names;
        return std::any_of(own.begin(), own.end(), [&names](const std::string& name) {
            return std::find(names.begin(), names.end(), name) != names.end();
        });
    };
    for (const auto& check : checks_)
        if (check.run && wanted(check))
            check.run(add);
    return rows;
}

std::vector<std::string> FeatureChecks::declaredNames(bool insideRun) const {
    std::vector<std::string> names;
    for (const auto& check : checks_)
        if (!(insideRun && check.outsideRunsOnly)) {
            // Asked anew on each call, so the answer can change with a setting.
            const auto now = check.namesNow ? check.namesNow() : check.names;
            names.insert(names.end(), now.begin(), now.end());
        }
    return names;
}

}  // namespace cv
