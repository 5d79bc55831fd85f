/*
 * Builds the settings rows for a fix: its main row with a switch and perhaps a shortcut badge,
 * then a fold that shows or hides its option rows. rows() is the entry point: it builds the option
 * rows, dims them while the fix is off, and decides which ones are visible. Rows hold no state to
 * keep in step; a change is stored first and then, where other rows depend on it, the controller
 * reloads the page and everything is built again from the stored values. Which folds are open is
 * kept in the preferences, and the nesting flag of the shared PageBlocks tells the row builders
 * whether they are making a main row or an option row.
 */
#include "main/settings/FixCards.h"

#include "main/blocks/ClosureSwitch.h"
#include "main/blocks/InfoButton.h"
#include "main/blocks/KeyListView.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/keys/AltTabKey.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/ClosureButton.h"
#include "main/core/look/ReadableColours.h"
#include "main/core/options/DesktopArranger.h"
#include "main/core/options/PlacementOptions.h"
#include "main/core/options/SwitcherOptions.h"
#include "main/core/options/TaskManagerChoice.h"
#include "main/core/shortcuts/ShortcutField.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "main/settings/FoldRow.h"
#include "main/settings/KeyBadge.h"
#include "main/settings/SettingsController.h"
#include "main/windows/WindowList.h"
#include "main/windows/WindowPreviews.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {

// Holds the list of raw values of the fixes whose fold is open; optionsOpen() and setOptionsOpen()
// are its reader and writer here.
constexpr const char* openOptionsKey = "settingsOpenOptions";

using Views = std::vector<std::shared_ptr<mac::View>>;

// Takes views already sized by their makers, since the stack's own frame is set from its fitting
// size at the end. The raised hugging priority keeps a view from being stretched when the row has
// width to spare.
std::shared_ptr<mac::StackView> hstack(Views views, double spacing) {
    auto stack = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
    stack->setSpacing(spacing);
    stack->setAlignment(mac::StackAlignment::centre);
    for (auto& v : views) {
        v->setHuggingPriority(750, mac::LayoutAxis::horizontal);
        stack->addArrangedSubview(v);
    }
    stack->setFrameSize(stack->fittingSize());
    return stack;
}

std::shared_ptr<mac::Button> roundedButton(const std::string& title, std::function<void()> action) {
    auto button = ClosureButton::make(title, std::move(action));
    button->setBezelStyle(mac::BezelStyle::push);
    button->setFrameSize(button->fittingSize());
    return button;
}

// A stand-still control shown beside an Allow button while a permission is missing. It has no
// action and no identifier, so it can't reach switchChanged().
std::shared_ptr<mac::Switch> offDisabledSwitch() {
    auto sw = std::make_shared<mac::Switch>();
    sw->setOn(false);
    sw->setEnabled(false);
    sw->setFrameSize(sw->fittingSize());
    return sw;
}

std::shared_ptr<mac::PopUpButton> popUp(const std::vector<std::string>& titles, int selected,
                                        mac::Control::Action action) {
    auto button = mac::PopUpButton::make(titles, std::move(action));
    // A negative index, meaning nothing is chosen, selects the first title, matching what
    // chosenIndex() reports for no selection.
    button->selectItem(selected < 0 ? 0 : selected);
    button->setFrameSize(button->fittingSize());
    return button;
}

// A pop-up's selected index; the first when nothing is selected.
size_t chosenIndex(mac::Control& sender) {
    auto* button = dynamic_cast<mac::PopUpButton*>(&sender);
    const int index = button ? button->indexOfSelectedItem() : -1;
    return index >= 0 ? size_t(index) : 0;
}

// Reads a switch's state from an action's sender. A sender that isn't a switch counts as off.
bool isOn(mac::Control& sender) {
    auto* sw = dynamic_cast<mac::Switch*>(&sender);
    return sw && sw->isOn();
}

std::string countText(int n) {
    return n == 1 ? "1 shortcut" : std::to_string(n) + " shortcuts";
}

}  // namespace

// Keeps references only, so the controller, the switches and the shortcuts must outlive this
// object. The shortcuts and switches are also captured by reference in button actions, so they
// must outlive those buttons too.
FixCards::FixCards(SettingsController& controller, FixSwitches& switches, Shortcuts& shortcuts)
    : controller_(controller), switches_(switches), shortcuts_(shortcuts) {}

// Decides whether rows() goes on to build options and whether switchChanged() reloads the page. A
// fix added to the switch in rows() must be listed here as well, or rows() returns after the main
// row and its options never appear.
bool FixCards::hasOptions(Fix fix) {
    switch (fix) {
        case Fix::altTab:
        case Fix::keepOnTop:
        case Fix::dockPreviews:
        case Fix::snapping:
        case Fix::minimiseAll:
        case Fix::clipboardHistory:
        case Fix::windowsShortcuts:
        case Fix::desktopTopLeft:
        case Fix::finderKeys:
        case Fix::newItem:
        case Fix::plainPaste:
        case Fix::taskManager:
            return true;
        default:
            return false;
    }
}

// These fixes get no fold line while closed; the badge in the main row is the button that opens
// them. Each must therefore have a case in badgeText(), and all of them take the default branch in
// rows().
bool FixCards::isBadgeOnlyFold(Fix fix) {
    return fix == Fix::minimiseAll || fix == Fix::clipboardHistory || fix == Fix::newItem ||
           fix == Fix::plainPaste;
}

// Gives the fold line's title and the summary shown after it while closed. The shortcut count
// comes from rows(), so the number matches the shortcut rows really built: 1 gives "1 shortcut"
// and 4 gives "4 shortcuts".
std::pair<std::string, std::string> FixCards::foldText(Fix fix, int shortcuts) const {
    switch (fix) {
        case Fix::finderKeys:
            return {"Keys", "Enter, F2, Delete, Ctrl+L, Ctrl+Shift+C and 6 more"};
        case Fix::snapping:
            return {"Shortcuts", "halves, quarters, other screen"};
        case Fix::windowsShortcuts:
            return {"Shortcuts", countText(shortcuts)};
        case Fix::altTab:
            return {"Options", "window previews, type to search and 4 more"};
        case Fix::dockPreviews:
            if (const SwitcherOptions* switcher = controller_.services().switcher) {
                const OptionChoices sizes = switcher->dockPreviewSizes();
                // The chosen index is checked against the titles before use; when it is out of
                // range, the summary falls back to the plain "preview size".
                if (sizes.chosen < sizes.titles.size())
                    return {"Options", "preview size: " + sizes.titles[sizes.chosen]};
            }
            return {"Options", "preview size"};
        case Fix::keepOnTop:
            return {"Options", "shortcut, border, sound"};
        case Fix::desktopTopLeft:
            return {"Options", std::string("Auto arrange: ") +
                                   (DesktopArranger::autoArrange() ? "on" : "off") + ", Sort Now"};
        case Fix::taskManager:
            return {"Options", "Task Manager or Activity Monitor"};
        default:
            // Fixes without a summary of their own are described by their shortcut count. With
            // none, the empty summary makes foldLine() leave the summary label out.
            if (shortcuts >= 1)
                return {"Shortcuts", countText(shortcuts)};
            return {"Options", ""};
    }
}

// Reads the open folds afresh on each call. A missing value, or one that isn't a list, means that
// every fold is closed, and list items that aren't text are skipped.
std::set<std::string> FixCards::optionsOpen() {
    std::set<std::string> open;
    auto stored = mac::Preferences::standard().value(openOptionsKey);
    if (!stored || !stored->asList())
        return open;
    for (const auto& item : *stored->asList())
        if (const std::string* text = item.asText())
            open.insert(*text);
    return open;
}

void FixCards::setOptionsOpen(const std::set<std::string>& open) {
    mac::PrefValue::List list;
    for (const auto& raw : open)  // a set iterates in ascending order
        list.emplace_back(raw);
    mac::Preferences::standard().set(openOptionsKey, std::move(list));
}

// Flips one fix's fold and shows the result. The new set must be stored before the reload, because
// rows() reads it back from the preferences while rebuilding the page.
void FixCards::toggleOptions(Fix fix) {
    auto open = optionsOpen();
    const std::string raw(fix.rawValue());
    // erase() returns how many entries it removed: 1 means the fold was open and is now closed, 0
    // means it was closed and has to be added.
    if (!open.erase(raw))
        open.insert(raw);
    setOptionsOpen(open);
    controller_.reloadPage();
}

// Returns a reload action that can outlive the settings window. The weak handle has to lock and
// the pointer inside it has to be non-null; otherwise the action does nothing.
std::function<void()> FixCards::reloader() const {
    return [weak = controller_.weakSelf()] {
        if (auto self = weak.lock(); self && *self)
            (*self)->reloadPage();
    };
}

// Gives the badge text for the main row. Empty text means no badge, which is also what the fixes
// using ofAction get when their shortcut has been removed.
std::string FixCards::badgeText(Fix fix) {
    auto ofAction = [](ShortcutAction action) {
        auto shortcut = Shortcuts::current(action);
        return shortcut ? shortcut->display() : std::string();
    };
    switch (fix) {
        case Fix::finderCutPaste:
            return "⌘X  ⌘V";
        // The left snap shortcut stands for all the arrow ones, so a trailing "←" becomes "
        // arrows": "⌃⌥←" turns into "⌃⌥ arrows". Sizes here are in bytes, and the arrow takes 3 in
        // UTF-8, so the 9-byte text is cut to its first 6. A shortcut that doesn't end in the
        // arrow is shown whole.
        case Fix::snapping: {
            std::string text = Shortcuts::text(ShortcutAction::snapLeft);
            const std::string arrow = "←";
            if (text.size() >= arrow.size() &&
                text.compare(text.size() - arrow.size(), arrow.size(), arrow) == 0)
                text = text.substr(0, text.size() - arrow.size()) + " arrows";
            return text;
        }
        case Fix::minimiseAll:
            return Shortcuts::text(ShortcutAction::minimiseAll);
        case Fix::startKey:
            return "⌘";
        case Fix::altTab:
            return AltTabKey::useCommand() ? "⌘Tab" : "⌥Tab";
        case Fix::clipboardHistory:
            return Shortcuts::text(ShortcutAction::clipboardHistory);
        case Fix::wheelVolume:
            return "⌃⌥ wheel";
        case Fix::keepOnTop:
            return Shortcuts::text(ShortcutAction::keepOnTop);
        case Fix::newItem:
            return ofAction(ShortcutAction::newItem);
        case Fix::plainPaste:
            return ofAction(ShortcutAction::plainPaste);
        case Fix::dockNewWindow:
            return "⇧ click";
        case Fix::taskManager:
            return ofAction(ShortcutAction::taskManager);
        case Fix::grabMove:
            return "⌃⌥ drag";
        default:
            return "";
    }
}

// Handles a flip of any main row's switch. The fix is found from the accessibility identifier that
// fixRow() put on the switch, so that identifier must stay the raw value; an unknown one is
// ignored.
void FixCards::switchChanged(mac::Control& sender) {
    auto fix = Fix::fromRawValue(sender.accessibilityIdentifier());
    if (!fix)
        return;
    // The new state is stored before the reload, since the rebuilt rows ask switches_ whether to
    // dim their options. A fix without options has nothing else to redraw, so its page is left
    // alone.
    switches_.setOn(*fix, isOn(sender));
    if (hasOptions(*fix))
        controller_.reloadPage();
}

// Builds the main row, with its switch and any badge. It must run while blocks.nesting is still
// false, as rows() arranges, so that it isn't laid out as an option.
std::shared_ptr<mac::View> FixCards::fixRow(Fix fix) {
    PageBlocks& blocks = controller_.blocks();
    const std::string name(fix.name());
    // Without the permission this fix gets an Allow button and a disabled switch instead of the
    // usual row. It returns before enterFixSwitch(), so the controller is handed no switch for the
    // fix in this state.
    if (fix == Fix::keepOnTop && !WindowPreviews::permitted()) {
        FixSwitches& switches = switches_;
        auto allow = roundedButton("Allow…", [&switches] {
            // The switch beside this button is disabled, so the button itself has to turn the fix
            // on as well as ask for the permission.
            switches.setOn(Fix::keepOnTop, true);
            WindowPreviews::requestPermission();
        });
        return blocks.row(
            {.title = name,
             .detail = "Needs macOS's Screen Recording permission, to show a live copy of the pinned "
                       "window over others. Click Allow, turn on Corvalen under Screen & System Audio "
                       "Recording, then choose Quit & Reopen.",
             .control = hstack({allow, offDisabledSwitch()}, 10),
             .alwaysShowDetail = true});
    }

    auto sw = std::make_shared<mac::Switch>();
    sw->setAccessibilityIdentifier(std::string(fix.rawValue()));
    sw->setAccessibilityLabel(name);
    sw->setOn(switches_.isSwitchedOn(fix));
    // Goes through the controller to reach the cards instead of capturing this object, so a switch
    // that outlives the settings does nothing when flipped.
    sw->setAction([weak = controller_.weakSelf()](mac::Control& sender) {
        if (auto self = weak.lock(); self && *self)
            (*self)->cards().switchChanged(sender);
    });
    sw->setFrameSize(sw->fittingSize());
    controller_.enterFixSwitch(fix, sw);

    std::shared_ptr<mac::View> control = sw;
    const std::string badge = badgeText(fix);
    if (!badge.empty()) {
        std::function<void()> action;
        // Only badges that open a fold get an action. The others receive an empty function, and
        // their accessibility label leaves out the hint about clicking.
        if (isBadgeOnlyFold(fix))
            action = [weak = controller_.weakSelf(), fix] {
                if (auto self = weak.lock(); self && *self)
                    (*self)->cards().toggleOptions(fix);
            };
        auto keyBadge = std::make_shared<KeyBadge>(badge, action);
        keyBadge->setAccessibilityLabel(name + " shortcut " + badge +
                                        (isBadgeOnlyFold(fix) ? ". Click to change it." : ""));
        auto stack = hstack({keyBadge, sw}, 12);
        // The width is pinned to exactly what the two views need. The 12 here must equal the
        // spacing given to hstack() above: a badge 40 wide and a switch 38 wide make 40 + 12 + 38
        // = 90.
        stack->setFixedWidth(keyBadge->fittingSize().width + 12 + sw->fittingSize().width);
        stack->setFrameSize(stack->fittingSize());
        control = stack;
    }
    const PlacementOptions* placement = controller_.services().placement;
    // For drag snapping, the detail text is kept in view while macOS's own tiling is reported as
    // on. With no placement service this counts as off.
    const bool tiling = fix == Fix::dragSnap && placement && placement->macOSTilingOn();
    return blocks.row({.title = name,
                       .detail = fix.detail(controller_.detailFacts()),
                       .control = control,
                       .alwaysShowDetail = tiling,
                       .keyList = KeyList::of(fix, usesActivityMonitor())});
}

// Builds the row for recording one shortcut. Recording and resetting both end in a page reload,
// because the badge, the reset button and the detail text all depend on the current shortcut.
std::shared_ptr<mac::View> FixCards::shortcutRow(ShortcutAction action) {
    auto field = std::make_shared<ShortcutField>(action, shortcuts_);
    field->changed = reloader();
    field->setFrameSize(field->fittingSize());
    Views parts;
    // Empty when the shortcut is the default one, or when the default has no text to show. In both
    // cases the reset button and the "Originally" sentence are left out.
    const std::string original = Shortcuts::isDefault(action) ? "" : action.defaultShortcut().display();
    if (!original.empty()) {
        auto reset = std::make_shared<mac::Button>();
        reset->setBordered(false);
        reset->setImagePosition(mac::ImagePosition::imageOnly);
        if (auto image = mac::Picture::symbol("arrow.uturn.backward", "Use " + original + " again")) {
            image->setSize({13, 13});
            reset->setImage(*image);
        }
        reset->setToolTip("Back to " + original);
        Shortcuts& shortcuts = shortcuts_;
        // The shortcuts are captured by reference and the reload through the weak handle.
        // Resetting comes first, so the rebuilt row finds the default in use and drops this
        // button.
        setHandler(*reset, [&shortcuts, action, reload = reloader()] {
            shortcuts.reset(action);
            reload();
        });
        reset->setFrameSize(reset->fittingSize());
        // Placed before the field, so the reset button sits on its left.
        parts.push_back(reset);
    }
    parts.push_back(field);
    std::string detail =
        "Click the box, then press the keys you want. Backspace or Delete removes the shortcut; Esc "
        "cancels.";
    if (!original.empty())
        detail += " Originally " + original + ".";
    return controller_.blocks().row(
        {.title = std::string(action.title()), .detail = detail, .control = hstack(parts, 6)});
}

// Two separate labels make the two lines, and the stack carries one accessibility label holding
// both sentences. Changed wording has to be changed in both places.
std::shared_ptr<mac::View> FixCards::shortcutHelpRow() {
    auto stack = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
    stack->setAlignment(mac::StackAlignment::leading);
    stack->setSpacing(1);
    for (const char* line :
         {"Click a shortcut, then press the new keys.", "Backspace or Delete removes it; Esc cancels."}) {
        auto label = mac::TextField::label(line);
        label->setFont(mac::Font::system(12));
        label->setTextColor(ReadableColours::secondaryText());
        label->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
        label->setFrameSize(label->intrinsicContentSize());
        stack->addArrangedSubview(label);
    }
    stack->setAccessibilityIdentifier("shortcutHelp");
    stack->setAccessibilityLabel(
        "Click a shortcut, then press the new keys. Backspace or Delete removes it; Esc cancels.");
    stack->setFrameSize(stack->fittingSize());
    return PageBlocks::padded(stack, 8, 32);
}

// Has two forms: an Allow button while the permission is missing, and a working switch once it is
// granted. rows() may lift the first form out of a closed fold, so that the request stays visible.
std::shared_ptr<mac::View> FixCards::previewsRow() {
    PageBlocks& blocks = controller_.blocks();
    if (!WindowPreviews::permitted()) {
        auto allow = roundedButton("Allow…", [] {
            // Stored before the permission is asked for. It also makes WindowPreviews::enabled()
            // true while permission is missing, which is the state in which rows() keeps this row
            // outside the fold.
            WindowPreviews::setEnabled(true);
            WindowPreviews::requestPermission();
        });
        return blocks.row({.title = "Show window previews",
                           .detail =
                               "Needs macOS's Screen Recording permission, which isn't allowed yet. Click "
                               "Allow, turn on Corvalen under Screen & System Audio Recording, then choose "
                               "Quit & Reopen. Until then, Alt-Tab and the Dock show app icons.",
                           .control = hstack({allow, offDisabledSwitch()}, 10),
                           .alwaysShowDetail = true});
    }
    const bool on = WindowPreviews::enabled();
    auto sw = std::make_shared<mac::Switch>();
    sw->setOn(on);
    sw->setAction([reload = reloader()](mac::Control& sender) {
        auto& s = static_cast<mac::Switch&>(sender);
        // The permission is checked again at the flip, since it may have changed after the row was
        // built. If it is gone, the switch goes back to off and nothing is stored.
        if (!WindowPreviews::permitted()) {
            s.setOn(false);
            return;
        }
        WindowPreviews::setEnabled(s.isOn());
        // The detail text here and the Live previews row both depend on this setting, so the page
        // is rebuilt.
        reload();
    });
    sw->setFrameSize(sw->fittingSize());
    return blocks.row(
        {.title = "Show window previews",
         .detail = on ? "On: Alt-Tab and the Dock show a picture of each window. Minimised windows show "
                        "their last picture, or their app icon if there isn't one yet. Pictures are "
                        "only shown, never saved or sent."
                      : "Shows a small picture of each window instead of app icons, in Alt-Tab and "
                        "above the Dock. Pictures are only shown, never saved or sent.",
         .control = sw});
}

// Builds the Alt-Tab options. Without the switcher service only the previews row is possible, so
// callers can't count on more than one row.
std::vector<std::shared_ptr<mac::View>> FixCards::altTabRows() {
    if (!controller_.services().switcher)
        return {previewsRow()};
    SwitcherOptions& switcher = *controller_.services().switcher;
    PageBlocks& blocks = controller_.blocks();
    // Makes a switch that hands its new state to a store function. It doesn't reload the page, so
    // it suits settings that no other row's text or state depends on.
    auto optionSwitch = [](bool on, std::function<void(bool)> store) {
        auto sw = std::make_shared<mac::Switch>();
        sw->setOn(on);
        sw->setAction([store = std::move(store)](mac::Control& sender) { store(isOn(sender)); });
        sw->setFrameSize(sw->fittingSize());
        return sw;
    };
    Views out;
    out.push_back(
        blocks.row({.title = "Use ⌘Tab for Alt-Tab",
                    .detail = "Switch windows with ⌘Tab instead of ⌥Tab. This replaces the Mac's own app "
                              "switcher while Alt-Tab is on.",
                    .control = optionSwitch(AltTabKey::useCommand(), [](bool on) {
                        mac::Preferences::standard().set(AltTabKey::useCommandKey, on);
                    })}));
    // Must stay second in the list: rows() picks it out as options[1] when the permission is
    // missing.
    out.push_back(previewsRow());
    // Live previews need both the permission and the previews setting. When either is missing, the
    // switch below shows off and is disabled, but the stored live setting isn't changed, so it
    // shows again once pictures are back.
    const bool pictures = WindowPreviews::permitted() && WindowPreviews::enabled();
    auto live = optionSwitch(pictures && switcher.livePreviews(),
                             [&switcher](bool on) { switcher.setLivePreviews(on); });
    live->setEnabled(pictures);
    out.push_back(blocks.row(
        {.title = "Live previews",
         .detail =
             pictures
                 ? "Window pictures keep updating while Alt-Tab or a Dock preview is showing, so a playing "
                   "video keeps moving. Runs only while they're on screen, for up to " +
                       std::to_string(switcher.maxLive()) +
                       " windows. macOS may show its screen recording icon in the menu bar while it runs."
                 : "Turn on Show window previews first.",
         .control = live,
         .alwaysShowDetail = !pictures}));
    out.push_back(
        blocks.row({.title = "Type to search",
                    .detail = "While the switcher is open, type part of an app's name or a window's title "
                              "to narrow the list. Backspace removes a letter.",
                    .control = optionSwitch(switcher.typeToSearch(),
                                            [&switcher](bool on) { switcher.setTypeToSearch(on); })}));
    out.push_back(blocks.row(
        {.title = "Animate the selected window",
         .detail = "The selected window grows smoothly as you move through the switcher. Turn "
                   "off to make it change size instantly.",
         .control = optionSwitch(switcher.animates(), [&switcher](bool on) { switcher.setAnimates(on); })}));
    out.push_back(
        blocks.row({.title = "Show apps with no open windows",
                    .detail = "Apps that are running with every window closed, like Preview or Mail, appear "
                              "at the end of Alt-Tab, as in the Mac's own ⌘Tab. Choosing one opens it.",
                    .control = optionSwitch(WindowList::showWindowlessApps(),
                                            [](bool on) { WindowList::setShowWindowlessApps(on); })}));
    return out;
}

std::shared_ptr<mac::View> FixCards::dockSizeRow() {
    // Without the switcher an empty view is returned instead of null, because rows() uses each
    // option row without checking it.
    if (!controller_.services().switcher)
        return std::make_shared<mac::View>();
    SwitcherOptions& switcher = *controller_.services().switcher;
    const OptionChoices sizes = switcher.dockPreviewSizes();
    auto menu = popUp(sizes.titles, int(sizes.chosen), [&switcher](mac::Control& sender) {
        // The choice is passed on as an index, so the menu must list the titles in the order
        // dockPreviewSizes() gives them.
        switcher.chooseDockPreviewSize(chosenIndex(sender));
    });
    return controller_.blocks().row(
        {.title = "Dock preview size",
         .detail =
             "How big the window pictures are when you rest on an app in the Dock. Medium is 50% bigger than "
             "Small, and Large 50% bigger again; fewer fit beside the Dock at the larger sizes.",
         .control = menu});
}

// Builds the border and sound options, or none without the placement service. The actions hold a
// plain reference to that service, so it must outlive the controls.
std::vector<std::shared_ptr<mac::View>> FixCards::keepOnTopRows() {
    if (!controller_.services().placement)
        return {};
    PageBlocks& blocks = controller_.blocks();
    // The style options go through window placement, so that the windows pinned now take them at
    // once.
    PlacementOptions& placement = *controller_.services().placement;
    const bool border = placement.showBorder();
    auto borderSwitch = std::make_shared<mac::Switch>();
    borderSwitch->setOn(border);
    borderSwitch->setAction([&placement, reload = reloader()](mac::Control& sender) {
        placement.setShowBorder(isOn(sender));
        // The colour and thickness menus are enabled only while the border is on, so the page is
        // rebuilt to bring them into step.
        reload();
    });
    const OptionChoices colours = placement.borderColours();
    auto colourMenu = popUp(colours.titles, int(colours.chosen), [&placement](mac::Control& sender) {
        placement.chooseBorderColour(chosenIndex(sender));
    });
    colourMenu->setEnabled(border);
    const OptionChoices widths = placement.thicknesses();
    auto widthMenu = popUp(widths.titles, int(widths.chosen), [&placement](mac::Control& sender) {
        placement.chooseThickness(chosenIndex(sender));
    });
    widthMenu->setEnabled(border);
    auto sound = std::make_shared<mac::Switch>();
    sound->setOn(placement.playSound());
    sound->setAction([&placement](mac::Control& sender) { placement.setPlaySound(isOn(sender)); });
    return {
        blocks.row({.title = "Show a border around a window kept on top",
                    .detail = "A coloured outline shows which windows are pinned with ⌃⌥T.",
                    .control = borderSwitch}),
        blocks.row({.title = "Border colour",
                    .detail = "Accent colour follows your Mac's choice in System Settings › Appearance.",
                    .control = colourMenu}),
        blocks.row({.title = "Border thickness", .detail = "How wide the outline is.", .control = widthMenu}),
        blocks.row({.title = "Play a sound when keeping a window on top",
                    .detail = "A short sound when you pin or unpin a window.",
                    .control = sound})};
}

// A missing service counts as the built-in Task Manager. Both the main row's key list and the
// menu's starting choice use this answer.
bool FixCards::usesActivityMonitor() const {
    const TaskManagerChoice* choice = controller_.services().taskManager;
    return choice && choice->useActivityMonitor();
}

std::shared_ptr<mac::View> FixCards::taskManagerRow() {
    TaskManagerChoice* choice = controller_.services().taskManager;
    // Positions carry the meaning here: 0 is Task Manager and 1 is Activity Monitor, both for the
    // starting choice and in the action. Changing the order of the titles means changing both
    // numbers.
    auto menu = popUp({"Task Manager", "Activity Monitor"}, usesActivityMonitor() ? 1 : 0,
                      [choice](mac::Control& sender) {
                          auto* button = dynamic_cast<mac::PopUpButton*>(&sender);
                          // The service may be null; the menu is still shown then, but choosing
                          // from it stores nothing.
                          if (choice)
                              choice->setUseActivityMonitor(button && button->indexOfSelectedItem() == 1);
                      });
    return controller_.blocks().row({.title = Shortcuts::text(ShortcutAction::taskManager) + " opens",
                                     .detail = "Corvalen's Task Manager (apps, performance and startup apps, "
                                               "like Windows), or the Mac's Activity "
                                               "Monitor.",
                                     .control = menu});
}

// Builds a row with a title and wrapped text but no control. It reads blocks.nesting to match its
// surroundings: nested, the title is regular weight and the padding is 8 and nestIndent + 14;
// otherwise the title is semibold and the padding is 11 and 14.
std::shared_ptr<mac::View> FixCards::statusLine(const std::string& title, const std::string& text) {
    PageBlocks& blocks = controller_.blocks();
    const double indent = blocks.nesting ? PageBlocks::nestIndent : 0;
    auto titleLabel = mac::TextField::label(title);
    titleLabel->setFont(blocks.nesting ? mac::Font::system(13)
                                       : mac::Font::system(13, mac::FontWeight::semibold));
    titleLabel->setFrameSize(titleLabel->intrinsicContentSize());
    auto textLabel = mac::TextField::wrappingLabel(text);
    textLabel->setSelectable(false);
    textLabel->setFont(mac::Font::system(11));
    textLabel->setTextColor(ReadableColours::secondaryText());
    // The wrapping width has to be set before the size is taken on the next line, or the height
    // wouldn't be that of the text wrapped to this column.
    textLabel->setPreferredMaxLayoutWidth(blocks.detailWidth(0));
    textLabel->setFrameSize(textLabel->intrinsicContentSize());
    auto column = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
    column->setAlignment(mac::StackAlignment::leading);
    column->setSpacing(3);
    column->addArrangedSubview(titleLabel);
    column->addArrangedSubview(textLabel);
    column->setFrameSize(column->fittingSize());
    auto row = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
    row->setSpacing(10);
    row->setAlignment(mac::StackAlignment::centre);
    row->addArrangedSubview(column);
    // Takes up the spare width, so the text column stays at the leading edge.
    row->addArrangedSubview(flexibleSpace());
    row->setFrameSize(row->fittingSize());
    return PageBlocks::padded(row, blocks.nesting ? 8 : 11, indent + 14);
}

// Shows how arranging the desktop is going, with a retry button where one helps. Building this row
// has side effects: it sets a status watcher and, when nothing has run yet, schedules an
// arrangement.
std::shared_ptr<mac::View> FixCards::desktopStatusRow(DesktopArranger& desktop) {
    // The reload happens only while the Finder section is showing, so a status change doesn't
    // rebuild some other page the user has moved to.
    desktop.watchStatus([weak = controller_.weakSelf()] {
        if (auto self = weak.lock(); self && *self && (*self)->isShowing(SettingsSection::finder))
            (*self)->reloadPage();
    });
    PageBlocks& blocks = controller_.blocks();
    const auto& status = desktop.status();
    using Kind = DesktopArranger::Status::Kind;
    switch (status.kind) {
        case Kind::failed:
            return blocks.row(
                {.title = "Couldn't arrange the desktop",
                 .detail = status.message,
                 .control = roundedButton("Try Again", [&desktop] { desktop.arrangeSoon(0.1); }),
                 .alwaysShowDetail = true});
        case Kind::notAllowed:
            return blocks.row(
                {.title = "Needs permission",
                 .detail =
                     "Corvalen needs permission to arrange your desktop. In System Settings › Privacy & "
                     "Security › Automation, turn on Finder under Corvalen, then click Try Again.",
                 .control =
                     hstack({roundedButton("Try Again", [&desktop] { desktop.switchedOn(); }),
                             roundedButton(
                                 "Open Settings",
                                 [] { mac::Workspace::openURL(DesktopArranger::automationSettingsURL()); })},
                            8),
                 .alwaysShowDetail = true});
        case Kind::stacks:
            return statusLine(
                "Stacks are on",
                "Your desktop is using Stacks, which groups icons into piles. To arrange icons from the "
                "top-left, turn Stacks off: right-click the desktop and choose Use Stacks.");
        case Kind::idle:
            // Starts the first arrangement after a short delay, while the row reports it as under
            // way. As this acts on the real desktop, the row must not be built while the fix is
            // off.
            desktop.arrangeSoon(0.3);
            return statusLine("Desktop", "Putting your desktop icons in order…");
        case Kind::arranged:
        default: {
            const int total = status.total;
            std::string text;
            // The wording follows the count and the mode. With Auto arrange on, 1 gives "✓ Your 1
            // desktop icon is in A to Z order from the top-left."; with it off, 5 gives "✓ 5
            // icons. New files go in the first free spot from the top-left."
            if (total == 0)
                text = "Your desktop is empty. New files will go from the top-left.";
            else if (DesktopArranger::autoArrange())
                text = "✓ Your " + std::to_string(total) + " desktop " +
                       (total == 1 ? "icon is" : "icons are") + " in A to Z order from the top-left.";
            else
                text = "✓ " + std::to_string(total) + " " + (total == 1 ? "icon" : "icons") +
                       ". New files go in the first free spot from the top-left.";
            return statusLine("Desktop", text);
        }
    }
}

// Builds the Auto arrange, Sort now and status rows, in that order. The status row must stay last,
// because rows() takes options.back() when the desktop needs attention.
std::vector<std::shared_ptr<mac::View>> FixCards::desktopRows() {
    if (!controller_.services().desktop)
        return {};
    DesktopArranger& desktop = *controller_.services().desktop;
    PageBlocks& blocks = controller_.blocks();
    const bool automatic = DesktopArranger::autoArrange();
    auto autoSwitch = std::make_shared<ClosureSwitch>([&desktop, reload = reloader()](bool on) {
        desktop.setAutoArrange(on);
        reload();
    });
    autoSwitch->setOn(automatic);
    autoSwitch->setFrameSize(autoSwitch->fittingSize());
    auto sort = roundedButton("Sort Now", [&desktop] { desktop.sortNow(); });
    // Sorting by hand is only offered while Auto arrange is off. The row is also dimmed below, and
    // the Auto arrange switch reloads the page to update both.
    sort->setEnabled(!automatic);
    auto sortRow =
        blocks.row({.title = "Sort now",
                    .detail = automatic ? "Not needed while Auto arrange is on."
                                        : "Puts every icon in A to Z order from the top-left, once.",
                    .control = sort,
                    .alwaysShowDetail = true});
    if (automatic)
        sortRow->setAlphaValue(0.45);
    return {blocks.row(
                {.title = "Auto arrange",
                 .detail = automatic ? "On: always in A to Z order. A dragged icon slides back into place."
                                     : "Off: icons stay where you put them, and new ones fill the first free "
                                       "spot.",
                 .control = autoSwitch,
                 .alwaysShowDetail = true}),
            sortRow, desktopStatusRow(desktop)};
}

// Tells whether a search would find something inside a closed fold. Each word must occur somewhere
// in the text of the rows taken together, not all in one row: "border sound" matches when one row
// has "border" and another has "sound".
bool FixCards::searchMatches(const Views& rows) const {
    const auto& words = controller_.searchWords();
    std::string joined;
    for (const auto& row : rows) {
        // The row itself is included as well as its descendants, in case it is a text field. Only
        // text fields are read, so button and menu titles don't count.
        std::vector<mac::View*> views = {row.get()};
        for (mac::View* v : descendants(*row))
            views.push_back(v);
        for (mac::View* v : views)
            if (auto* field = dynamic_cast<mac::TextField*>(v)) {
                // The space keeps one field's end and the next one's start from forming a word:
                // "tab" and "live" join as "tab live", which doesn't contain "blive".
                if (!joined.empty())
                    joined += ' ';
                joined += lowerCased(field->stringValue());
            }
    }
    // The comparison is case-sensitive and the row text was lower-cased, so the search words have
    // to be in lower case already. Parts of words match too.
    for (const auto& word : words)
        if (joined.find(word) == std::string::npos)
            return false;
    return true;
}

// Builds the line that opens and closes a fold. Closed, it reads like "Options · shortcut, border,
// sound"; open, it reads "Hide options" and drops the summary, since the rows themselves are
// showing.
std::shared_ptr<FoldRow> FixCards::foldLine(Fix fix, bool open, int shortcuts, bool dimmed) {
    auto [title, summary] = foldText(fix, shortcuts);
    auto chevron = std::make_shared<mac::ImageView>();
    if (auto image = mac::Picture::symbol(open ? "chevron.down" : "chevron.right")) {
        image->setSize({10, 10});
        chevron->setImage(*image);
    }
    chevron->setContentTintColor(readableLink());
    chevron->setFrameSize({10, 10});
    chevron->setFixedWidth(10);
    chevron->setFixedHeight(10);
    auto titleLabel = mac::TextField::label(open ? "Hide " + lowerCased(title) : title);
    titleLabel->setFont(mac::Font::system(12, mac::FontWeight::medium));
    titleLabel->setTextColor(readableLink());
    titleLabel->setFrameSize(titleLabel->intrinsicContentSize());
    auto stack = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
    stack->setSpacing(6);
    stack->setAlignment(mac::StackAlignment::centre);
    stack->addArrangedSubview(chevron);
    stack->addArrangedSubview(titleLabel);
    if (!open && !summary.empty()) {
        auto summaryLabel = mac::TextField::label("· " + summary);
        summaryLabel->setFont(mac::Font::system(12));
        summaryLabel->setTextColor(ReadableColours::secondaryText());
        summaryLabel->setLineBreakMode(mac::LineBreakMode::byTruncatingTail);
        summaryLabel->setFrameSize(summaryLabel->intrinsicContentSize());
        stack->addArrangedSubview(summaryLabel);
    }
    stack->setFrameSize(stack->fittingSize());
    auto row = std::make_shared<FoldRow>(open, [weak = controller_.weakSelf(), fix] {
        if (auto self = weak.lock(); self && *self)
            (*self)->cards().toggleOptions(fix);
    });
    row->setAccessibilityLabel(std::string(open ? "Hide " : "Show ") + title + " for " +
                               std::string(fix.name()));
    row->setContent(stack);
    row->setWantsLayer(true);
    row->layer()->backgroundColor = controller_.blocks().layerColour(optionBackground());
    // Only the content is faded, not the row, so the background keeps its full colour.
    if (dimmed)
        stack->setAlphaValue(0.55);
    return row;
}

// Returns the fix's rows in display order: the main row, the fold line, rows that stay visible,
// then the options if open. The options are built even when the fold is closed, because the
// shortcut count, the search and the rows kept visible all come from them.
std::vector<std::shared_ptr<mac::View>> FixCards::rows(Fix fix) {
    Views out = {fixRow(fix)};
    if (!hasOptions(fix))
        return out;
    PageBlocks& blocks = controller_.blocks();
    const bool on = switches_.isSwitchedOn(fix);

    // The flag is shared by everything that uses these blocks, so it must be cleared again after
    // the switch. A return in between would leave later main rows laid out as options.
    blocks.nesting = true;
    Views options;
    int shortcutCount = 0;
    auto addShortcuts = [&] {
        // Adds a row for each shortcut belonging to the fix and counts it; the count ends up in
        // the fold line's summary.
        for (ShortcutAction action : ShortcutAction::under(fix)) {
            options.push_back(shortcutRow(action));
            ++shortcutCount;
        }
    };
    switch (fix) {
        case Fix::finderKeys:
            // Some fixes may have no key list, so the result is tested before it is used.
            if (auto list = KeyList::of(fix, false))
                options.push_back(PageBlocks::padded(KeyListView::make(*list, 372, false), 8, 32));
            break;
        case Fix::windowsShortcuts:
            addShortcuts();
            options.push_back(shortcutHelpRow());
            break;
        case Fix::altTab:
            options = altTabRows();
            break;
        case Fix::dockPreviews:
            options.push_back(dockSizeRow());
            break;
        case Fix::keepOnTop: {
            addShortcuts();
            auto more = keepOnTopRows();
            options.insert(options.end(), more.begin(), more.end());
            break;
        }
        case Fix::desktopTopLeft:
            // The desktop rows are built only while the fix is on, because the status row can
            // start an arrangement. When the fix is off the options stay empty and no fold line is
            // shown.
            if (on)
                options = desktopRows();
            break;
        case Fix::taskManager:
            addShortcuts();
            options.push_back(taskManagerRow());
            break;
        default:
            addShortcuts();
            // The shared help row is added from two shortcuts on; a single shortcut row already
            // explains in its detail text how to record and remove keys.
            if (shortcutCount >= 2)
                options.push_back(shortcutHelpRow());
            break;
    }
    blocks.nesting = false;

    for (auto& row : options) {
        row->setWantsLayer(true);
        row->layer()->backgroundColor = blocks.layerColour(optionBackground());
        // While the fix is off its options are dimmed and their controls disabled. Text fields are
        // also controls, so they are left out by name, as are the info buttons.
        if (!on) {
            row->setAlphaValue(0.45);
            for (mac::View* v : descendants(*row))
                if (auto* control = dynamic_cast<mac::Control*>(v);
                    control && !dynamic_cast<mac::TextField*>(v) && !dynamic_cast<InfoButton*>(v))
                    control->setEnabled(false);
        }
    }

    // Rows placed here stay visible even when the fold is closed. They are moved out of the
    // options, not copied, so that none appears twice when the fold is open.
    Views always;
    const DesktopArranger* desktop = controller_.services().desktop;
    if (fix == Fix::desktopTopLeft && desktop && desktop->needsAttention() && !options.empty()) {
        always.push_back(options.back());
        // The Alt-Tab case: previews are wanted but not permitted, so the row with the Allow
        // button is kept in view. The size check matters because altTabRows() returns a single row
        // without the switcher, and options[1] wouldn't exist.
        options.pop_back();
    } else if (fix == Fix::altTab && WindowPreviews::enabled() && !WindowPreviews::permitted() &&
               options.size() >= 2) {
        always.push_back(options[1]);
        options.erase(options.begin() + 1);
    }

    // With nothing to fold there is no fold line, only the main row and anything kept visible.
    if (options.empty()) {
        out.insert(out.end(), always.begin(), always.end());
        return out;
    }
    bool open = optionsOpen().contains(std::string(fix.rawValue()));
    // A search opens the fold when its words are found inside, but only for this build: the stored
    // set isn't touched, so the fold is closed again once the search is cleared.
    if (!open && !controller_.searchWords().empty())
        open = searchMatches(options);
    // A closed fold of this kind shows no line, as the badge opens it. Once open it does get the
    // line, which then offers a way to close it.
    if (!open && isBadgeOnlyFold(fix)) {
        out.insert(out.end(), always.begin(), always.end());
        return out;
    }
    // With the switcher present, Alt-Tab has 6 option rows. If the previews row is kept visible, 5
    // remain to fold: closed, the result is the main row, the fold line and the previews row, 3 in
    // all; open, it is 8.
    out.push_back(foldLine(fix, open, shortcutCount, !on));
    out.insert(out.end(), always.begin(), always.end());
    if (open)
        out.insert(out.end(), options.begin(), options.end());
    return out;
}

}  // namespace cv
