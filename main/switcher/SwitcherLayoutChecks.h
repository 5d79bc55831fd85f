#pragma once

#include <string>
#include <vector>

#include "main/switcher/LayoutCheck.h"
#include "main/switcher/WindowSwitcher.h"

namespace cv {

// The switcher checks its own look on the screen: it opens the panel for the windows open now,
// first with icons, then with pictures, measures the tiles and answers one result per rule of
// the panel's design. When it returns no switch is in progress. Main thread only.
struct SwitcherLayoutChecks {
    static std::vector<LayoutCheck> run(WindowSwitcher& switcher);
    // The names of the checks, in the order `run` answers them.
    static std::vector<std::string> names();
};

}  // namespace cv
