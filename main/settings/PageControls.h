#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

// A rounded push button running `action`, sized to fit.
std::shared_ptr<mac::Button> pageButton(const std::string& title, std::function<void()> action);
// Views side by side, centred, `spacing` apart, each keeping its own width.
std::shared_ptr<mac::StackView> sideBySide(const std::vector<std::shared_ptr<mac::View>>& views,
                                           double spacing);
// A one-line label in `font` and `colour`, sized to fit.
std::shared_ptr<mac::TextField> pageLabel(const std::string& text, mac::Font font,
                                          mac::Color colour = mac::Color::label());
// A label wrapping at `width`, exactly that wide.
std::shared_ptr<mac::TextField> wrappingPageLabel(const std::string& text, mac::Font font, mac::Color colour,
                                                  double width);

}  // namespace cv
