#pragma once

#include <algorithm>
#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/View.h"

namespace cv {

// A view whose subviews lay out from the top left: the document view of scrolling content, so
// that short content sits at the top.
class FlippedView : public mac::View {
  public:
    using mac::View::View;
    bool isFlipped() const override { return true; }
    std::string className() const override { return "FlippedView"; }

    // A scroll view without background, `width` wide, showing `content` from its top in a
    // flipped document view: as tall as the content up to `maximumHeight`, with a vertical
    // scroller only when the content is taller.
    static std::shared_ptr<mac::ScrollView> scrolling(const std::shared_ptr<mac::View>& content, double width,
                                                      double maximumHeight) {
        const double height = content->heightForWidth(width);
        const double visible = std::min(height, maximumHeight);
        content->setFrame({0, 0, width, height});
        auto document = std::make_shared<FlippedView>(mac::Rect{0, 0, width, height});
        document->addSubview(content);
        auto scroll = std::make_shared<mac::ScrollView>(mac::Rect{0, 0, width, visible});
        scroll->setDrawsBackground(false);
        scroll->setDocumentView(document);
        scroll->setHasVerticalScroller(height > visible);
        scroll->setFixedWidth(width);
        scroll->setFixedHeight(visible);
        return scroll;
    }
};

}  // namespace cv
