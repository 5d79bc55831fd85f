#include "main/switcher/DockPreviews.h"

namespace cv {

DockPreviews& DockPreviews::shared() {
    static DockPreviews instance;
    return instance;
}

}  // namespace cv
