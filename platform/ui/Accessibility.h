#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace mac {

// What the system's Accessibility reads of this application's windows: the elements under a
// view or a window in depth-first order, and lookups by identifier, role and label.
namespace AccessibilityTree {

std::vector<View*> elements(View* root);
std::vector<View*> elements(Window& window);
View* findByIdentifier(Window& window, const std::string& identifier);
// The first element with this role (any role when empty) whose label or title is `label`.
View* find(Window& window, const std::string& role, const std::string& label);
// Presses the first element found; false when there is none or it refuses.
bool press(Window& window, const std::string& role, const std::string& label);
// Windows of the application that Accessibility lists: visible ones, front to back.
std::vector<Window*> windows();

}  // namespace AccessibilityTree

}  // namespace mac
