#pragma once

#include <memory>

#include "platform/ui/ScrollView.h"
#include "platform/ui/TextView.h"

namespace cv {

// A borderless scroll view around a text view that fills its width and grows downwards with
// its text, its scroll bar shown only when needed.
class TextScrollView : public mac::ScrollView {
  public:
    explicit TextScrollView(std::shared_ptr<mac::TextView> text);
    void layout() override;
    std::string className() const override { return "TextScrollView"; }
};

}  // namespace cv
