#include "main/finder/NewItem.h"

namespace cv {

std::atomic<int> NewItem::syncCalls{0};

NewItem& NewItem::shared() {
    static NewItem instance;
    return instance;
}

void NewItem::start() {
    started_ = true;
}

void NewItem::showMenuForFinder() {}

void NewItem::syncExtension() {
    ++syncCalls;
}

}  // namespace cv
