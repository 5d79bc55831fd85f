/*
 * Registers a group's rows as feature checks; each stored callback copies the row's name and
 * function, so it does not depend on the table outliving this call.
 */
#include "main/selftest/CheckRow.h"

namespace cv {

void addCheckRows(FeatureChecks& checks, const std::vector<CheckRow>& rows) {
    for (const CheckRow& row : rows) {
        checks.add({{row.name},
                    row.outsideRunsOnly,
                    [name = row.name, run = row.run](const FeatureChecks::Add& add) {
                        run([&](std::optional<bool> passed, std::string detail) {
                            add(name, passed, std::move(detail));
                        });
                    }});
    }
}

}  // namespace cv
