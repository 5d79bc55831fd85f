#include "main/switcher/WindowSwitcher.h"

namespace cv {

WindowSwitcher& WindowSwitcher::shared() {
    static WindowSwitcher instance;
    return instance;
}

}  // namespace cv
