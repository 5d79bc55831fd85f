#pragma once

#include <functional>

#include "platform/ui/View.h"

namespace cv::test {

// Visits `view` and everything inside it, depth first.
inline void forEachView(mac::View& view, const std::function<void(mac::View&)>& visit) {
    visit(view);
    for (const auto& child : view.subviews())
        forEachView(*child, visit);
}

}  // namespace cv::test
