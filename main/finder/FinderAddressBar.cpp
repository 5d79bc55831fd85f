#include "main/finder/FinderAddressBar.h"

namespace cv {

FinderAddressBar& FinderAddressBar::shared() {
    static FinderAddressBar instance;
    return instance;
}

}  // namespace cv
