#pragma once

#include <functional>
#include <string>

#include "platform/ui/View.h"

namespace cv {

// A flipped container that lays its subviews out with a handler: the task manager's window,
// sidebar and pages place their views top-down from it.
class TaskLayoutView : public mac::View {
  public:
    using Handler = std::function<void(mac::View&)>;
    explicit TaskLayoutView(Handler handler) : handler_(std::move(handler)) {}

    bool isFlipped() const override { return true; }
    void layout() override {
        if (handler_)
            handler_(*this);
    }
    std::string className() const override { return "TaskLayoutView"; }

  private:
    Handler handler_;
};

}  // namespace cv
