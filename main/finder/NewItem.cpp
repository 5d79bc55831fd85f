#include "main/finder/NewItem.h"

namespace cv {

void NewItem::start() {
    started_ = true;
}

void NewItem::showMenuForFinder() {}

void NewItem::syncExtension() {}

}  // namespace cv
