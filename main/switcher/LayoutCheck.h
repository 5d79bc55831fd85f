#pragma once

#include <optional>
#include <string>

namespace cv {

// One named result of a check of the application's own look: passed, failed, or skipped
// (`passed` absent) with the reason in `detail`.
struct LayoutCheck {
    std::string name;
    std::optional<bool> passed;
    std::string detail;
};

}  // namespace cv
