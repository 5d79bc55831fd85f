/*
 * Presents the toolkit's views to an accessibility client as numbered elements, and carries the
 * client's reads, writes and presses back to those views. Numbers are handed out when a view is
 * returned from a child list, a point lookup or the focus query, so a client has to obtain an
 * element that way before it can ask about it. Each later call turns the window and element
 * numbers back into a view by searching the elements the window has at that moment. Element 0
 * stands for the window's top level when children are listed, and for no element in results.
 */
#include "platform/sim/ui/ToolkitAccessibility.h"

#include <cstdlib>

#include "platform/sim/ui/HostWindows.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

namespace mac::sim {

namespace {

// The elements directly under a window's content.
std::vector<View*> topElements(Window& window) {
    View* content = window.contentView();
    if (!content || content->isHidden())
        return {};
    // A content view that is itself an element is the single top element, and the elements inside
    // it are reached as its children. Otherwise the nearest elements below it take its place.
    if (content->isAccessibilityElement())
        return {content};
    return content->accessibilityChildren();
}

bool isToggle(const std::string& role) {
    return role == Role::checkBox || role == Role::radioButton;
}

// A check box's or radio button's value as a Mac reports it: 1 when on, 0 when off, 2 when
// mixed. A view may name its state "selected" in place of a number.
int64_t toggleValue(const std::string& value) {
    if (value == "selected")
        return 1;
    // Text that does not start with a number, the empty string included, reads as 0, which means
    // off.
    return std::atoll(value.c_str());
}

bool isNumeric(const std::string& role) {
    return role == Role::slider || role == Role::progressIndicator;
}

// Goes by the view's class and not by its role. setAttribute depends on this: once the test
// passes, one of its two casts is sure to succeed.
bool editable(View& v) {
    if (auto* f = dynamic_cast<TextField*>(&v))
        return f->isEditable();
    if (auto* t = dynamic_cast<TextView*>(&v))
        return t->isEditable();
    return false;
}

}  // namespace

uint32_t ToolkitAccessibility::idOf(const View* view) const {
    // An existing entry is left as it is, so a known view gets its old number back and the counter
    // moves on only after a real insertion.
    auto [it, added] = ids_.try_emplace(view, nextId_);
    if (added)
        nextId_ = (nextId_ + 1) & 0xFFFFFF;
    return it->second;
}

View* ToolkitAccessibility::resolve(uint32_t window, uint32_t element) const {
    Window* w = windows_.window(window);
    if (!w || element == 0)
        return nullptr;
    // The keys of ids_ are compared as addresses and not followed, so an entry whose view is gone
    // does no harm to the search. A view that has not been numbered yet is passed over and gets no
    // number here.
    for (View* v : AccessibilityTree::elements(*w))
        if (auto it = ids_.find(v); it != ids_.end() && it->second == element)
            return v;
    return nullptr;
}

Rect ToolkitAccessibility::serverFrame(Window& window, View& view) const {
    // Converting to a null view gives window coordinates. Adding the origin of the content
    // rectangle moves them to the coordinates of the window's frame: a view at (20, 30) in content
    // that starts at (100, 200) is at (120, 230) before toServer.
    Rect inWindow = view.convertTo(view.bounds(), nullptr);
    Rect content = window.contentRectForFrame(window.frame());
    return windows_.toServer({content.minX() + inWindow.minX(), content.minY() + inWindow.minY(),
                              inWindow.width(), inWindow.height()});
}

std::vector<uint32_t> ToolkitAccessibility::children(uint32_t window, uint32_t element) const {
    Window* w = windows_.window(window);
    if (!w)
        return {};
    std::vector<View*> views;
    // A number that does not resolve leaves the list empty, the same answer as for an element
    // without children.
    if (element == 0)
        views = topElements(*w);
    else if (View* v = resolve(window, element))
        views = v->accessibilityChildren();
    std::vector<uint32_t> out;
    for (View* v : views)
        out.push_back(idOf(v));
    return out;
}

AXResult<AXValue> ToolkitAccessibility::attribute(uint32_t window, uint32_t element,
                                                  std::string_view name) const {
    Window* w = windows_.window(window);
    View* v = resolve(window, element);
    if (!w || !v)
        return AXError::invalidUIElement;
    std::string role = v->accessibilityRole();
    if (name == "AXRole")
        return AXValue(role);
    if (name == "AXSubrole") {
        if (v->className() == "Switch")
            return AXValue(std::string("AXSwitch"));
        if (v->className() == "SearchField")
            return AXValue(std::string("AXSearchField"));
        return AXError::noValue;
    }
    // Both names answer with the same label.
    if (name == "AXTitle" || name == "AXDescription") {
        std::string label = v->accessibilityLabel();
        return label.empty() ? AXResult<AXValue>(AXError::noValue) : AXValue(label);
    }
    if (name == "AXValue") {
        std::string value = v->accessibilityValue();
        if (isToggle(role))
            return AXValue(toggleValue(value));
        if (isNumeric(role))
            return AXValue(std::atof(value.c_str()));
        // For the text roles an empty string is a real value, as in a cleared field; for the
        // remaining roles it means there is nothing to report.
        if (value.empty() && role != Role::textField && role != Role::textArea && role != Role::staticText)
            return AXError::noValue;
        return AXValue(value);
    }
    if (name == "AXIdentifier") {
        const std::string& id = v->accessibilityIdentifier();
        return id.empty() ? AXResult<AXValue>(AXError::noValue) : AXValue(id);
    }
    if (name == "AXEnabled")
        return AXValue(v->isAccessibilityEnabled());
    // Compares with this window's own first responder, so a view can report focus while another
    // window is key.
    if (name == "AXFocused")
        return AXValue(w->firstResponder() == v);
    if (name == "AXHelp")
        return v->toolTip().empty() ? AXResult<AXValue>(AXError::noValue) : AXValue(v->toolTip());
    if (name == "AXPosition")
        return AXValue(serverFrame(*w, *v).origin);
    if (name == "AXSize")
        return AXValue(serverFrame(*w, *v).size);
    if (name == "AXFrame")
        return AXValue(serverFrame(*w, *v));
    // An unknown name ends here, while a known name with nothing to report gives noValue above.
    return AXError::attributeUnsupported;
}

bool ToolkitAccessibility::isSettable(uint32_t window, uint32_t element, std::string_view name) const {
    View* v = resolve(window, element);
    if (!v)
        return false;
    // These tests match the ones setAttribute makes before it writes, so the two have to change
    // together.
    if (name == "AXFocused")
        return v->acceptsFirstResponder();
    if (name == "AXValue")
        return editable(*v);
    return false;
}

AXError ToolkitAccessibility::setAttribute(uint32_t window, uint32_t element, std::string_view name,
                                           const AXValue& value) {
    Window* w = windows_.window(window);
    View* v = resolve(window, element);
    if (!w || !v)
        return AXError::invalidUIElement;
    if (name == "AXFocused") {
        const bool* focus = std::get_if<bool>(&value);
        if (!focus)
            return AXError::illegalArgument;
        if (!v->acceptsFirstResponder())
            return AXError::attributeUnsupported;
        return w->makeFirstResponder(*focus ? v : nullptr) ? AXError::success : AXError::cannotComplete;
    }
    if (name == "AXValue") {
        const std::string* text = std::get_if<std::string>(&value);
        // Editability is checked before the type, so a number sent to a view that cannot be edited
        // gives attributeUnsupported and not illegalArgument.
        if (!editable(*v))
            return AXError::attributeUnsupported;
        if (!text)
            return AXError::illegalArgument;
        if (auto* f = dynamic_cast<TextField*>(v))
            f->setStringValue(*text);
        else if (auto* t = dynamic_cast<TextView*>(v))
            t->setString(*text);
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

AXError ToolkitAccessibility::performAction(uint32_t window, uint32_t element, std::string_view action) {
    View* v = resolve(window, element);
    if (!v)
        return AXError::invalidUIElement;
    if (action != "AXPress")
        return AXError::actionUnsupported;
    if (!v->isAccessibilityEnabled())
        return AXError::cannotComplete;
    // The base View refuses a press by returning false, so a view whose class does not handle it
    // reports the action as unsupported. A disabled view is turned away before it is asked.
    return v->accessibilityPerformPress() ? AXError::success : AXError::actionUnsupported;
}

uint32_t ToolkitAccessibility::elementAt(uint32_t window, Point local) const {
    Window* w = windows_.window(window);
    if (!w)
        return 0;
    // The point counts from the corner of the whole frame, title bar included: with the frame at
    // (100, 50) on the server, a local (10, 40) becomes (110, 90).
    Rect top = windows_.toServer(w->frame());
    Point server{top.minX() + local.x, top.minY() + local.y};
    // The deepest element wins: later elements in depth-first order lie inside earlier ones.
    uint32_t found = 0;
    for (View* v : AccessibilityTree::elements(*w))
        if (serverFrame(*w, *v).contains(server))
            found = idOf(v);
    return found;
}

uint32_t ToolkitAccessibility::focusedElement() const {
    Window* key = AppWindows::keyWindow();
    if (!key)
        return 0;
    // Climbs from the first responder to the nearest visible element, so focus on an inner view
    // that is no element is reported as the control around it.
    for (View* v = key->firstResponder(); v; v = v->superview())
        if (v->isAccessibilityElement() && !v->isHiddenOrHasHiddenAncestor())
            return idOf(v);
    return 0;
}

}  // namespace mac::sim
