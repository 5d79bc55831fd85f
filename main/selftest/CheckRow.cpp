#include "main/selftest/CheckRow.h"

#include <random>

namespace cv {

std::string freshUUID() {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::random_device device;
    std::string text;
    for (int i = 0; i < 32; ++i) {
        if (i == 8 || i == 12 || i == 16 || i == 20)
            text += '-';
        unsigned digit = device() & 15;
        if (i == 12)
            digit = 4;  // version 4, random
        else if (i == 16)
            digit = 8 + (digit & 3);  // variant 1
        text += digits[digit];
    }
    return text;
}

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
