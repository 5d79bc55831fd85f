/*
 * Finds views and windows by walking the live view tree on each call, skipping what is hidden;
 * press() builds on find(), which builds on elements().
 */
#include "platform/ui/Accessibility.h"

namespace mac::AccessibilityTree {

std::vector<View*> elements(View* root) {
    std::vector<View*> out;
    for (View* v : allViews(root))
        if (v->isAccessibilityElement() && !v->isHiddenOrHasHiddenAncestor())
            out.push_back(v);
    return out;
}

std::vector<View*> elements(Window& window) {
    return elements(window.contentView());
}

// Searches all views, so one that isn't an accessibility element can still be found.
View* findByIdentifier(Window& window, const std::string& identifier) {
    for (View* v : allViews(window.contentView()))
        if (v->accessibilityIdentifier() == identifier && !v->isHiddenOrHasHiddenAncestor())
            return v;
    return nullptr;
}

View* find(Window& window, const std::string& role, const std::string& label) {
    // An empty role matches any role, but the label must match exactly; the first match wins.
    for (View* v : elements(window))
        if ((role.empty() || v->accessibilityRole() == role) && v->accessibilityLabel() == label)
            return v;
    return nullptr;
}

bool press(Window& window, const std::string& role, const std::string& label) {
    View* v = find(window, role, label);
    return v && v->accessibilityPerformPress();
}

std::vector<Window*> windows() {
    std::vector<Window*> out;
    // The returned pointers own nothing, so they're good only while the windows live.
    for (auto& w : AppWindows::all())
        if (w->isVisible())
            out.push_back(w.get());
    return out;
}

}  // namespace mac::AccessibilityTree
