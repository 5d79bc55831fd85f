/*
 * Drives the settings of a window page by page and puts them back, logging what each change brings
 * up. Two coroutines do the work: one cycles value-holding controls through their candidate
 * values, the other presses views that only carry a radio or check-box role. Both find the current
 * window again after every wait and list its views afresh, so an item is known by its position in
 * that list, not by a pointer. The current step's name and the pending alert texts are shared with
 * the rest of the run, so alerts must be reported before the step is renamed.
 */
#include "main/uitests/ControlExplorer.h"

#include <algorithm>
#include <charconv>
#include <set>
#include <typeinfo>

#include "main/selftest/DetailText.h"
#include "main/settings/SettingsSection.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/WindowChecks.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"

namespace cv {

namespace {

// The whole text must be consumed: "12" gives 12, while "12a" stops before the end and gives
// nothing, as does a number too large for int.
std::optional<int> wholeNumber(const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Same rule as wholeNumber. from_chars takes a point as the decimal mark whatever the locale.
std::optional<double> realNumber(const std::string& text) {
    double value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

// Null both for a control that is no button and for a button without a state. Callers rely on this
// to tell buttons that hold a value from buttons that act.
mac::Button* stateButton(mac::Control& control) {
    auto* button = dynamic_cast<mac::Button*>(&control);
    return button && button->showsState() ? button : nullptr;
}

// A control about e-mail or the newsletter: changing it reaches outside the Mac.
bool reachesOutside(const std::string& name) {
    // Matching is by substring on the lowered label, so "Weekly Newsletter" and "E-Mail me" both
    // count.
    const std::string lowered = lowerCased(name);
    return lowered.find("email") != std::string::npos || lowered.find("e-mail") != std::string::npos ||
           lowered.find("newsletter") != std::string::npos;
}

bool hasRoleOfChoice(const mac::View& view) {
    const std::string role = view.accessibilityRole();
    return role == mac::Role::radioButton || role == mac::Role::checkBox;
}

}  // namespace

// The order of this list matters: exploreControls steps through it by index and lists it again
// after each change.
std::vector<mac::Control*> ControlExplorer::interactiveControls(mac::Window& window) {
    std::vector<mac::Control*> out;
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        auto* control = dynamic_cast<mac::Control*>(view);
        if (!control || !control->isEnabled() || control->isHiddenOrHasHiddenAncestor())
            continue;
        // A switch counts even without an action; any other kind needs one, since its action is
        // how a change is announced.
        const bool isSwitch = dynamic_cast<mac::Switch*>(control) != nullptr;
        if (!control->hasAction() && !isSwitch)
            continue;
        if (isSwitch || dynamic_cast<mac::SegmentedControl*>(control) ||
            dynamic_cast<mac::PopUpButton*>(control) || dynamic_cast<mac::Slider*>(control) ||
            stateButton(*control))
            out.push_back(control);
    }
    return out;
}

// Values travel as text so that one loop can handle each kind of control. The texts must match
// those of currentValue, because the loop compares the two to skip the starting value. An empty
// list means an unsupported kind.
std::vector<std::string> ControlExplorer::candidateValues(mac::Control& control) {
    if (dynamic_cast<mac::Switch*>(&control) || stateButton(control))
        return {"on", "off"};
    if (auto* segmented = dynamic_cast<mac::SegmentedControl*>(&control)) {
        std::vector<std::string> values;
        for (int i = 0; i < segmented->segmentCount(); ++i)
            values.push_back(std::to_string(i));
        return values;
    }
    if (auto* popUp = dynamic_cast<mac::PopUpButton*>(&control)) {
        std::vector<std::string> values;
        // Only the first eight items are tried, and the index kept is the item's own: with item 1
        // of ten disabled, the list is 0 and 2 to 7.
        for (size_t i = 0; i < popUp->numberOfItems() && i < 8; ++i)
            if (popUp->item(i) && popUp->item(i)->isEnabled())
                values.push_back(std::to_string(i));
        return values;
    }
    // A slider resting at its minimum yields that text twice, and both are skipped as the starting
    // value, leaving only the maximum to try.
    if (auto* slider = dynamic_cast<mac::Slider*>(&control))
        return {DetailText::number(slider->minValue()), DetailText::number(slider->maxValue()),
                DetailText::number(slider->doubleValue())};
    return {};
}

std::string ControlExplorer::currentValue(mac::Control& control) {
    if (auto* toggle = dynamic_cast<mac::Switch*>(&control))
        return toggle->isOn() ? "on" : "off";
    if (auto* segmented = dynamic_cast<mac::SegmentedControl*>(&control))
        return std::to_string(segmented->selectedSegment());
    if (auto* popUp = dynamic_cast<mac::PopUpButton*>(&control))
        return std::to_string(popUp->indexOfSelectedItem());
    if (auto* slider = dynamic_cast<mac::Slider*>(&control))
        return DetailText::number(slider->doubleValue());
    if (auto* button = stateButton(control))
        return button->state() == mac::ControlState::on ? "on" : "off";
    return "";
}

// Takes the texts made by candidateValues and currentValue. A kind not handled here returns early,
// without sending an action.
void ControlExplorer::set(mac::Control& control, const std::string& value) {
    if (auto* toggle = dynamic_cast<mac::Switch*>(&control)) {
        toggle->setOn(value == "on");
    } else if (auto* segmented = dynamic_cast<mac::SegmentedControl*>(&control)) {
        // Text that is no whole number selects the first segment; the pop-up button below falls
        // back the same way.
        segmented->setSelectedSegment(wholeNumber(value).value_or(0));
    } else if (auto* popUp = dynamic_cast<mac::PopUpButton*>(&control)) {
        popUp->selectItem(wholeNumber(value).value_or(0));
    } else if (auto* slider = dynamic_cast<mac::Slider*>(&control)) {
        if (auto number = realNumber(value))
            slider->setDoubleValue(*number);
    } else if (auto* button = stateButton(control)) {
        button->setState(value == "on" ? mac::ControlState::on : mac::ControlState::off);
    } else {
        return;
    }
    // The guard is for switches, which interactiveControls lets through without an action.
    if (control.hasAction())
        control.sendAction();
}

// Clears the shared list after logging, so each alert is logged once, under the step current at
// the time of the call.
void ControlExplorer::reportAlerts() {
    for (const auto& text : run_.alertNotes)
        run_.log.note(run_.step,
                      "an alert appeared: \"" + WindowChecks::firstCharacters(text, 140) + "\" (dismissed)");
    run_.alertNotes.clear();
}

void ControlExplorer::afterChange(mac::Window& window, const std::string& name) {
    // Alerts are filed under the run's step, not under the name passed in, so the step must be up
    // to date before this call.
    reportAlerts();
    run_.checks.check(window, name);
    for (mac::Window* other : run_.visibleWindows()) {
        // A window with the same title as the page is spared too, so a page rebuilt in a new
        // window object is not closed as a stray.
        if (other == &window || other->title() == window.title())
            continue;
        run_.log.note(name, "opened a window \"" + other->title() + "\" " + mac::rectText(other->frame()));
        other->close();
    }
}

MainTask ControlExplorer::exploreControls(mac::Window& window, std::string page,
                                          std::function<mac::Window*()> current,
                                          std::function<void()> reopen) {
    // The window arrives by reference and the coroutine outlives many waits; this keeps it alive
    // across them. The page name and callbacks are taken by value for the same reason.
    auto keep = window.shared_from_this();
    int tried = 0;
    // Skipped controls use up their index as well. The limit ends the loop even if changes keep
    // adding controls to the page.
    for (int index = 0; index < maxControls; ++index) {
        mac::Window* now = current();
        // Losing the window ends this page: it is reopened for whatever follows, and the remaining
        // controls are not tried.
        if (!now || !now->isVisible()) {
            run_.log.fail(page, "window gone before control " + std::to_string(index));
            reopen();
            co_await sleepFor(0.8);
            break;
        }
        auto controls = interactiveControls(*now);
        if (index >= static_cast<int>(controls.size()))
            break;
        // Held for the page's life: a change may rebuild the page and drop the control.
        auto control = std::static_pointer_cast<mac::Control>(controls[index]->shared_from_this());
        const std::string name = WindowChecks::label(*control);
        if (reachesOutside(name)) {
            run_.log.log("SKIP  " + page + " › " + name + "  (reaches outside the Mac)");
            continue;
        }
        // With fewer than two values there is nothing to change to, as in a pop-up button with a
        // single enabled item.
        const auto values = candidateValues(*control);
        if (values.size() < 2)
            continue;
        const std::string start = currentValue(*control);
        ++tried;
        for (const auto& value : values) {
            if (value == start)
                continue;
            // Set before the change, so that an alert raised by it is logged under the right name.
            run_.step = page + " › " + name + " = " + value;
            set(*control, value);
            co_await sleepFor(0.5);
            mac::Window* after = current();
            if (after)
                afterChange(*after, run_.step);
            // A vanished window gives an empty list, which leads to the second branch below.
            auto again = after ? interactiveControls(*after) : std::vector<mac::Control*>{};
            // A change can add or remove controls, so the same index may now hold something else.
            // Position and exact type must both match before the starting value is written there:
            // if index 5 was a slider and is now a pop-up button, its text would mean an item
            // number.
            if (index < static_cast<int>(again.size()) && typeid(*again[index]) == typeid(*control)) {
                set(*again[index], start);
            } else {
                run_.log.note(run_.step, "the page changed shape; put back by reopening");
                set(*control, start);
            }
            co_await sleepFor(0.4);
            // An alert that putting the value back raised belongs to this control, not the next.
            run_.step = page + " › " + name + " (put back)";
            reportAlerts();
        }
        // One last check per control, after all its values, and only if the page still reaches
        // this index.
        if (mac::Window* after = current()) {
            if (index < static_cast<int>(interactiveControls(*after).size()))
                afterChange(*after, page + " › " + name + " (put back)");
        }
    }
    run_.log.info(page + ": " + std::to_string(tried) + " control(s) tried");
}

}  // namespace cv

namespace cv {

// The complement of interactiveControls for choices: what set() can handle is left out here, so no
// view is both set and pressed. The enabled test applies to toolkit controls only; a plain view is
// judged by visibility and role.
std::vector<mac::View*> ControlExplorer::roleControls(mac::Window& window) {
    std::vector<mac::View*> out;
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        if (view->isHiddenOrHasHiddenAncestor())
            continue;
        // Check boxes, radio buttons and switches of the toolkit are set like any other control;
        // a button that only takes the role (a star) is pressed like a card.
        if (auto* control = dynamic_cast<mac::Control*>(view);
            control &&
            (stateButton(*control) || dynamic_cast<mac::Switch*>(control) || !control->isEnabled()))
            continue;
        if (hasRoleOfChoice(*view))
            out.push_back(view);
    }
    return out;
}

// Buttons without a label are left out, as the result is only used to name them in the log.
std::vector<std::string> ControlExplorer::actionButtons(mac::Window& window) {
    std::vector<std::string> out;
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        auto* button = dynamic_cast<mac::Button*>(view);
        if (!button || !button->isEnabled() || button->isHiddenOrHasHiddenAncestor() ||
            !button->hasAction() || stateButton(*button) || hasRoleOfChoice(*button))
            continue;
        const std::string name = WindowChecks::label(*button);
        if (!name.empty())
            out.push_back(name);
    }
    return out;
}

MainTask ControlExplorer::pressRoleControls(mac::Window& window, std::string page,
                                            std::function<mac::Window*()> current) {
    auto keep = window.shared_from_this();
    int tried = 0;
    // Every card seen on the page, and those pressed: a card left unpressed is reported.
    std::vector<std::string> seen;
    // Cards are told apart by label, so two cards with the same label count as pressed once either
    // is.
    std::set<std::string> pressed;
    for (int index = 0; index < maxControls; ++index) {
        mac::Window* now = current();
        if (!now || !now->isVisible())
            break;
        // Listed anew each round, before the end test, so cards that appear after a press are also
        // recorded as seen.
        auto views = roleControls(*now);
        for (mac::View* view : views)
            if (const std::string name = WindowChecks::label(*view);
                std::find(seen.begin(), seen.end(), name) == seen.end())
                seen.push_back(name);
        if (index >= static_cast<int>(views.size()))
            break;
        mac::View* card = views[index];
        const bool radio = card->accessibilityRole() == mac::Role::radioButton;
        // The chosen card of the same group, to press back afterwards.
        int chosen = -1;
        // Must be read before the press, which moves the choice. Cards belong to one group if they
        // share a superview, and a non-empty accessibility value marks the chosen one.
        for (size_t i = 0; i < views.size(); ++i)
            if (views[i]->superview() == card->superview() && !views[i]->accessibilityValue().empty() &&
                views[i]->accessibilityRole() == mac::Role::radioButton)
                chosen = static_cast<int>(i);
        const std::string name = WindowChecks::label(*card);
        if (reachesOutside(name)) {
            // Counted as pressed so that the deliberate skip is not reported as a failure at the
            // end.
            pressed.insert(name);
            run_.log.log("SKIP  " + page + " › " + name + "  (reaches outside the Mac)");
            continue;
        }
        run_.step = page + " › " + name;
        // A refused press leaves the label out of the pressed set, which makes it a failure below.
        if (!card->accessibilityPerformPress())
            continue;
        pressed.insert(name);
        ++tried;
        co_await sleepFor(0.3);
        if (mac::Window* after = current())
            afterChange(*after, run_.step);
        // With radio cards at 2, 3 and 4 and 3 chosen, pressing 2 gives back = 3, which is pressed
        // again. Pressing 3 itself gives back = index and needs nothing further. A check box goes
        // back to its own index and is pressed a second time to undo it.
        const int back = radio ? chosen : index;
        if (back >= 0 && back != index) {
            if (mac::Window* after = current()) {
                // The earlier list may point at views the press has replaced, so the card is
                // looked up again by position.
                auto again = roleControls(*after);
                if (back < static_cast<int>(again.size()))
                    again[back]->accessibilityPerformPress();
            }
        } else if (!radio) {
            if (mac::Window* after = current()) {
                auto again = roleControls(*after);
                if (index < static_cast<int>(again.size()))
                    again[index]->accessibilityPerformPress();
            }
        } else if (chosen < 0) {
            run_.log.note(run_.step, "no card was chosen before; this one stays chosen");
        }
        co_await sleepFor(0.3);
        // An alert that pressing back raised belongs to this card, not the next.
        run_.step = page + " › " + name + " (put back)";
        reportAlerts();
    }
    // Runs also after the window has gone, so cards listed earlier but not reached are reported as
    // failures.
    for (const auto& name : seen)
        if (!pressed.count(name))
            run_.log.fail(page, "card never pressed: \"" + name + "\"");
    std::string alone;
    if (mac::Window* now = current())
        for (const auto& name : actionButtons(*now))
            alone += (alone.empty() ? "" : ", ") + ("\"" + name + "\"");
    run_.log.info(page + ": " + std::to_string(tried) + " card(s) tried; action buttons left alone: [" +
                  alone + "]");
}

}  // namespace cv
