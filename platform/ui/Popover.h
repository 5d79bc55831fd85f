#pragma once

#include <functional>
#include <memory>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace mac {

enum class PopoverBehavior { applicationDefined = 0, transient = 1, semitransient = 2 };
enum class RectEdge { minX = 0, minY = 1, maxX = 2, maxY = 3 };

// A bubble of content shown next to a view, such as the status item's button.
class Popover {
  public:
    Popover();

    std::shared_ptr<View> contentView;
    Size contentSize{300, 200};
    PopoverBehavior behavior = PopoverBehavior::applicationDefined;
    std::function<void()> onClose;

    // Shows the content next to `rect` of `view` (in the view's coordinates); below it for
    // minY, above for maxY.
    void show(const Rect& rect, View& view, RectEdge preferredEdge);
    void close();
    bool isShown() const { return window_ && window_->isVisible(); }
    // The window the popover shows in.
    Window& window() { return *window_; }

  private:
    std::shared_ptr<Window> window_;
};

}  // namespace mac
