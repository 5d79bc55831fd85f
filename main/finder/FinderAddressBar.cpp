/*
 * Runs a floating path field over a Finder window or an application's file panel and turns the
 * typed text into a trip to that place. A showing builds the windows on first use, places them,
 * fills the field and takes the keyboard. Keys enter through forward, are delivered on a later
 * run-loop turn, and end as an editing action or as a named command from the field. A text change
 * rebuilds suggestions_, which the list window, Tab and the arrow keys work on. isShowing_ decides
 * whether keys and presses are handled, and deferred blocks check alive_ before touching the bar.
 */
#include "main/finder/FinderAddressBar.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "main/core/app/AXHelpers.h"
#include "main/core/app/BreakTable.h"
#include "main/core/app/Coordinates.h"
#include "main/core/look/ReadableColours.h"
#include "main/finder/AddressBarPath.h"
#include "main/finder/FinderWindowFolder.h"
#include "platform/Accessibility.h"
#include "platform/FileLocations.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"

namespace cv {

namespace {

constexpr const char* addressBarFinderID = "com.apple.finder";
constexpr double rowHeight = 24;
constexpr double listGap = 2;
constexpr double listIndent = 34;
constexpr double listMaxWidth = 460;

std::string homePath() {
    return mac::FileLocations::home().string();
}

// The error_code overload does not throw: a path that cannot be examined counts as missing, and go
// then refuses it.
bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::shared_ptr<mac::VisualEffectView> menuMaterial(double cornerRadius) {
    auto effect = mac::make<mac::VisualEffectView>();
    effect->setMaterial(mac::Material::menu);
    effect->setState(mac::VisualEffectState::active);
    effect->setWantsLayer(true);
    effect->layer()->cornerRadius = cornerRadius;
    effect->layer()->masksToBounds = true;
    return effect;
}

// A borderless, non-activating floating panel with a clear background and a shadow.
std::shared_ptr<mac::Window> floatingPanel() {
    // The empty frame is only a start; place and showList set the real one at each showing.
    auto panel = std::make_shared<mac::Window>(
        mac::Rect{}, mac::StyleMask::borderless | mac::StyleMask::nonactivatingPanel, true);
    panel->setLevel(mac::WindowLevel::floating);
    panel->setBackgroundColor(mac::Color::clear());
    panel->setOpaque(false);
    panel->setHasShadow(true);
    // The shared pointer owns the window, so closing it must not release it as well.
    panel->setReleasedWhenClosed(false);
    return panel;
}

std::optional<mac::StandardAction> editingAction(const mac::KeyEvent& e) {
    std::string key = e.charactersIgnoringModifiers;
    // Shift still shows in these characters, so Shift+Z arrives as "Z"; lower case lets one
    // comparison serve both forms.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool shift = e.has(mac::ModifierFlag::shift);
    // While addressBarEditKeys is broken, A copies too and never reaches the selectAll case below.
    if (key == "c" || (key == "a" && BreakTable::isBroken(FeatureBreak::addressBarEditKeys)))
        return mac::StandardAction::copy;
    if (key == "v")
        return mac::StandardAction::paste;
    if (key == "x")
        return mac::StandardAction::cut;
    if (key == "a")
        return mac::StandardAction::selectAll;
    // Z is the one key here for which Shift changes the action: Command+Shift+C still copies.
    if (key == "z")
        return shift ? mac::StandardAction::redo : mac::StandardAction::undo;
    return std::nullopt;
}

}  // namespace

// No window exists until the first showing calls build. The loop is held by reference, so it must
// outlive the bar.
FinderAddressBar::FinderAddressBar(std::function<void()> countUse, mac::RunLoop& loop)
    : countUse_(std::move(countUse)), loop_(loop), panelGoTo_(loop) {}

FinderAddressBar::~FinderAddressBar() {
    *alive_ = false;
    // Handlers that only lock the weak pointer still pass here, because alive_ itself goes after
    // this body. Clearing the delegate first keeps orderOut from calling resignedKey on a bar
    // being torn down.
    if (panel_) {
        panel_->delegate() = {};
        if (listPanel_ && listPanel_->parentWindow())
            panel_->removeChildWindow(*listPanel_);
        panel_->orderOut();
    }
    if (listPanel_)
        listPanel_->orderOut();
}

// ---- Building ---------------------------------------------------------------------------

void FinderAddressBar::build() {
    // Built once and reused: later showings change only the frame, the text and the list.
    if (panel_)
        return;
    panel_ = floatingPanel();
    // A borderless window does not take the keyboard by default, and the field needs it.
    panel_->setCanBecomeKey(true);
    // This application is not the active one while the bar lies over Finder, so a panel that hides
    // on deactivation would vanish.
    panel_->setHidesOnDeactivate(false);
    panel_->setCollectionBehavior(mac::CollectionBehavior::canJoinAllSpaces |
                                  mac::CollectionBehavior::fullScreenAuxiliary);
    // Handlers hold a weak pointer, not a share: alive_ is the last member declared and so the
    // first destroyed, which makes lock fail before the windows and the field go.
    std::weak_ptr<bool> alive = alive_;
    panel_->delegate().didResignKey = [this, alive] {
        if (alive.lock())
            resignedKey();
    };

    auto effect = menuMaterial(9);
    auto icon = mac::ImageView::make(mac::Picture::symbol("folder.fill").value_or(mac::Picture{}));
    icon->setContentTintColor(mac::Color(0.43, 0.70, 0.97, 1));
    icon->setHuggingPriority(1000, mac::LayoutAxis::horizontal);
    icon->setFrameSize({18, 18});

    field_ = mac::TextField::field();
    field_->setFont(mac::Font::system(13));
    field_->setBezeled(true);
    // Cutting at the head keeps the end of a long path, the folder itself, in view.
    field_->setLineBreakMode(mac::LineBreakMode::byTruncatingHead);
    field_->setAccessibilityLabel("Folder path");
    // The lowest hugging lets the field take the width that the icon and the hint, both at 1000,
    // leave over.
    field_->setHuggingPriority(1, mac::LayoutAxis::horizontal);
    field_->setCommandHandler(
        [this, alive](mac::TextField&, std::string_view name) { return alive.lock() && command(name); });
    // This is how typing reaches the suggestions; the command handler above gets keys such as
    // Return, Tab and the arrows by name.
    field_->setOnTextChange([this, alive](mac::TextField&) {
        if (alive.lock())
            textChanged();
    });

    hint_ = mac::TextField::label("");
    hint_->setFont(mac::Font::system(11));
    hint_->setTextColor(ReadableColours::secondaryText());
    hint_->setHuggingPriority(1000, mac::LayoutAxis::horizontal);

    auto row = mac::StackView::make(mac::LayoutAxis::horizontal, {icon, field_, hint_});
    row->setSpacing(8);
    row->setEdgeInsets({6, 10, 6, 10});
    row->setAutoresizingMask(mac::Autoresizing::widthSizable | mac::Autoresizing::heightSizable);
    effect->addSubview(row);
    panel_->setContentView(effect);

    listPanel_ = floatingPanel();
    auto listEffect = menuMaterial(8);
    list_ = mac::make<mac::StackView>(mac::LayoutAxis::vertical);
    list_->setAlignment(mac::StackAlignment::leading);
    list_->setSpacing(0);
    list_->setEdgeInsets({4, 4, 4, 4});
    list_->setAutoresizingMask(mac::Autoresizing::widthSizable | mac::Autoresizing::heightSizable);
    listEffect->addSubview(list_);
    listPanel_->setContentView(listEffect);
}

void FinderAddressBar::place(mac::Rect over, double belowTop) {
    auto screens = mac::Screens::all();
    // Window-server frames have their origin at the primary screen's top left; the flip to
    // screen coordinates always uses the primary screen's height, whichever screen the window
    // is on.
    const double primaryHeight = screens.empty() ? 0 : screens.front().frame.height();
    // A window 800 points wide gets a bar of 784. One of 300 would get 284, so the minimum of 320
    // applies and the bar runs past the window's right edge.
    const double width = std::max(over.width() - 2 * inset, minimumWidth);
    // The y value is the bar's bottom edge, counted upwards. With a primary screen 900 high, a
    // window top at 100 and belowTop 52, it is 900 - 100 - 52 - 40 = 708, which puts the bar's top
    // edge at 748, 152 below the screen's top.
    const mac::Rect frame{over.minX() + inset, primaryHeight - over.minY() - belowTop - height, width,
                          height};
    panel_->setFrame(frame, true);
    if (mac::View* content = panel_->contentView())
        for (const auto& sub : content->subviews())
            sub->setFrame(content->bounds());
}

// Needs build and place to have run. The callers set the field's text before it.
void FinderAddressBar::showPanel() {
    setHint(hintText, false);
    // A new showing starts with no suggestions and no highlight: a row chosen the last time
    // must not be completed against the new path.
    suggestions_.clear();
    hideList();
    panel_->makeKeyAndOrderFront();
    // Without this the window would be key but no field would receive the typing.
    panel_->makeFirstResponder(field_.get());
    panel_->layoutIfNeeded();
    isShowing_ = true;
}

// ---- Showing ----------------------------------------------------------------------------

bool FinderAddressBar::showOverFinder() {
    auto finders = mac::RunningApplication::withBundleIdentifier(addressBarFinderID);
    if (finders.empty())
        return false;
    finderPID_ = finders.front().processIdentifier();
    mac::AXElement app = mac::AXElement::application(finderPID_);
    auto window = app.get<mac::AXElement>("AXFocusedWindow");
    // Finder may report no focused window, so its main window is the second choice.
    if (!window)
        window = app.get<mac::AXElement>("AXMainWindow");
    if (!window)
        return false;
    auto frame = axFrame(*window);
    if (!frame)
        return false;
    // An unknown folder is not a failure: the bar still opens, empty and with a placeholder. The
    // checks that can answer false all come before this, so a refusal leaves the windows
    // untouched.
    lastShownPath_ = FinderWindowFolder::folderPath(*window).value_or("");
    build();
    inDialog_ = false;
    place(*frame, belowFinderTop);
    field_->setStringValue(lastShownPath_);
    field_->setPlaceholderString(lastShownPath_.empty() ? finderPlaceholder : "");
    showPanel();
    // Selected only after showPanel has made the field first responder, so that the first key
    // typed replaces the whole path.
    field_->editor().setSelection({0, field_->editor().text().size()});
    return true;
}

std::optional<mac::Rect> FinderAddressBar::fileDialog(int32_t pid) {
    // Asked inside the key road: every element is bounded.
    const mac::AXElement app = mac::AXElement::application(pid);
    auto window = bounded(app).get<mac::AXElement>("AXFocusedWindow");
    if (!window)
        return std::nullopt;
    bounded(*window);
    auto isPanel = [](const mac::AXElement& e) {
        // An element without an identifier reads as an empty string and matches neither name.
        std::string id = e.get<std::string>("AXIdentifier").value_or("");
        return id == "save-panel" || id == "open-panel";
    };
    // A panel in a window of its own is found here; a sheet is found among the children below.
    if (isPanel(*window))
        return axFrame(*window);
    // The children pass through bounded before isPanel asks them anything. The first match
    // decides, even when its frame cannot be read.
    for (const auto& child : bounded(
             window->get<std::vector<mac::AXElement>>("AXChildren").value_or(std::vector<mac::AXElement>{})))
        if (isPanel(child))
            return axFrame(child);
    return std::nullopt;
}

void FinderAddressBar::showOverPanel(mac::Rect panel, int32_t pid) {
    // Despite its name, the member now holds the process that owns the panel; go hands it to
    // panelGoTo_.
    finderPID_ = pid;
    lastShownPath_.clear();
    build();
    inDialog_ = true;
    place(panel, belowPanelTop);
    field_->setStringValue("");
    field_->setPlaceholderString(panelPlaceholder);
    showPanel();
}

void FinderAddressBar::close(bool) {
    if (!isShowing_)
        return;
    // Cleared before the window goes: losing the keyboard queues the check in resignedKey, which
    // then finds nothing left to close. A second close returns at the top.
    isShowing_ = false;
    hideList();
    panel_->orderOut();
}

PressDecision FinderAddressBar::pressed(const ButtonPress& press, InputEnvironment&) {
    if (!isShowing_)
        return PressDecision::pass();
    std::weak_ptr<bool> alive = alive_;
    // The press is passed on whatever it hits. Its point is flipped now, to compare with window
    // frames; whether the bar still exists and shows is asked again inside the callback.
    return PressDecision::pass([this, alive, at = Coordinates::flip(press.at)] {
        if (!alive.lock() || !isShowing_)
            return;
        const bool onBar = panel_ && panel_->frame().contains(at);
        const bool onList = listShowing() && listPanel_->frame().contains(at);
        if (!onBar && !onList)
            close();
    });
}

void FinderAddressBar::resignedKey() {
    std::weak_ptr<bool> alive = alive_;
    // Decided on a later turn, so a bar that has the keyboard back by then, for example through
    // deliver, stays open.
    loop_.performBlock([this, alive] {
        if (alive.lock() && isShowing_ && panel_ && !panel_->isKeyWindow())
            close();
    });
}

// ---- Keys -------------------------------------------------------------------------------

bool FinderAddressBar::forward(const mac::Event& event) {
    // False leaves the key to the caller, as does an event that does not convert to a key below.
    if (!isShowing_ || !panel_)
        return false;
    auto key = mac::keyEventFrom(event);
    if (!key)
        return false;
    // The tap's callback returns at once; the field editor works on the next turn.
    loop_.performBlock([this, alive = std::weak_ptr<bool>(alive_), key = std::move(*key)] {
        if (alive.lock())
            deliver(key);
    });
    return true;
}

void FinderAddressBar::deliver(const mac::KeyEvent& event) {
    if (!panel_)
        return;
    // Holds the window for the whole call, even if handling the key makes the bar let go of it.
    auto keep = panel_;
    const bool control = event.has(mac::ModifierFlag::control);
    const bool commandKey = event.has(mac::ModifierFlag::command);
    // Only key-down events are tried as shortcuts, and Option rules them out; everything else goes
    // straight to the window.
    if (event.isDown && (control || commandKey) && !event.has(mac::ModifierFlag::option)) {
        // Control+C, V, X, A and Z act as their Command forms; Shift stays.
        mac::KeyEvent candidate = event;
        // Only the copy is changed. Control+Shift+Z is tried as Command+Shift+Z, which is redo;
        // Control+E matches no action, so the original event is sent on with its Control flag
        // intact.
        if (control)
            candidate.modifierFlags =
                (event.modifierFlags & ~(mac::ModifierFlag::control | mac::ModifierFlag::command)) |
                mac::ModifierFlag::command;
        if (keyEquivalent(candidate))
            return;
    }
    // The window must be key before the event is sent, or the field would not get it.
    panel_->makeKeyWindow();
    panel_->sendKeyEvent(event);
}

bool FinderAddressBar::keyEquivalent(const mac::KeyEvent& event) {
    constexpr uint64_t four = mac::ModifierFlag::shift | mac::ModifierFlag::control |
                              mac::ModifierFlag::option | mac::ModifierFlag::command;
    // Masking drops other flags, such as Caps Lock, that would spoil the exact comparisons below.
    const uint64_t held = event.modifierFlags & four;
    if (held != mac::ModifierFlag::command && held != (mac::ModifierFlag::command | mac::ModifierFlag::shift))
        return false;
    auto action = editingAction(event);
    if (!action)
        return false;
    // Sent through the responder chain, as the Edit menu sends it.
    for (mac::View* v = panel_->firstResponder(); v; v = v->superview())
        if (auto* control = dynamic_cast<mac::Control*>(v);
            control && control->performStandardAction(*action)) {
            // With addressBarPaste broken the action has already run, yet false makes deliver send
            // the key as well.
            if (BreakTable::isBroken(FeatureBreak::addressBarPaste))
                return false;
            return true;
        }
    return false;
}

bool FinderAddressBar::validHighlight() const {
    // The index is checked against the present list, since suggestions_ can be replaced or emptied
    // after a row was chosen.
    return highlighted_ && *highlighted_ >= 0 && *highlighted_ < static_cast<int>(suggestions_.size());
}

bool FinderAddressBar::command(std::string_view name) {
    // A highlighted row counts only while the list shows it.
    const bool rowChosen = validHighlight() && listShowing();
    if (name == "insertNewline:") {
        // Return without a chosen row goes to the text as typed, even when suggestions are listed.
        go(rowChosen ? completed(suggestions_[*highlighted_]) : field_->stringValue());
        return true;
    }
    if (name == "cancelOperation:") {
        // The first Escape only puts the list away; the next one closes the bar.
        if (listShowing())
            hideList();
        else
            close();
        return true;
    }
    if (name == "insertTab:") {
        if (suggestions_.empty()) {
            mac::AppWindows::beep();
            return true;
        }
        // Without a chosen row Tab takes the first suggestion. This also works after Escape,
        // because hiding the list leaves suggestions_ filled.
        const std::string& choice = suggestions_[rowChosen ? *highlighted_ : 0];
        field_->setStringValue(completed(choice));
        const size_t end = field_->editor().text().size();
        // The caret goes to the end with nothing selected, so typing continues the path.
        field_->editor().setSelection({end, 0});
        refreshSuggestions();
        return true;
    }
    if (name == "moveDown:" || name == "moveUp:") {
        moveHighlight(name == "moveDown:" ? 1 : -1);
        return true;
    }
    if (name == "scrollToBeginningOfDocument:" || name == "moveToBeginningOfDocument:") {
        field_->editor().setSelection({0, 0});
        field_->setNeedsDisplay();
        return true;
    }
    if (name == "scrollToEndOfDocument:" || name == "moveToEndOfDocument:") {
        field_->editor().setSelection({field_->editor().text().size(), 0});
        field_->setNeedsDisplay();
        return true;
    }
    return false;
}

void FinderAddressBar::textChanged() {
    // Puts the normal hint back after a refusal, as soon as the user edits the text.
    if (!BreakTable::isBroken(FeatureBreak::addressBarHint))
        setHint(hintText, false);
    refreshSuggestions();
}

// ---- Suggestions ------------------------------------------------------------------------

void FinderAddressBar::refreshSuggestions() {
    // The index belonged to the old list and could point at a different name in the new one.
    highlighted_.reset();
    auto split = AddressBarPath::splitTyped(field_->stringValue(), homePath());
    // Text that cannot be split into a folder and a beginning gives an empty list, which showList
    // turns into a hidden one.
    suggestions_ = split ? AddressBarPath::suggestions(split->first, split->second, naturalOrder_)
                         : std::vector<std::string>{};
    showList();
}

void FinderAddressBar::moveHighlight(int step) {
    if (suggestions_.empty())
        return;
    const int count = static_cast<int>(suggestions_.size());
    // Starting outside the list makes the first Down land on row 0 and the first Up on the last
    // row.
    const int current = validHighlight() ? *highlighted_ : (step <= 0 ? count : -1);
    // Adding count before the second remainder handles the negative case. With three rows, Up from
    // row 0 gives -1, then 2; Down from row 2 gives 3, then 0.
    highlighted_ = ((current + step) % count + count) % count;
    showList();
}

void FinderAddressBar::showList() {
    if (!listPanel_)
        return;
    // With addressBarList broken, an empty result leaves the previous list on screen.
    if (suggestions_.empty() && BreakTable::isBroken(FeatureBreak::addressBarList))
        return;
    if (!panel_ || suggestions_.empty()) {
        hideList();
        return;
    }
    // The rows are rebuilt at each call, also when only the highlight moves. The loop runs over a
    // copy because removal changes the list's own collection.
    for (const auto& row : std::vector(list_->arrangedSubviews())) {
        list_->removeArrangedSubview(*row);
        row->removeFromSuperview();
    }
    const mac::Rect bar = panel_->frame();
    // The narrowest bar, 320, gives a list of 260; starting 34 in, it ends at 294, inside the bar.
    // A bar of 784 would give 724, cut to 460.
    const double width = std::min(listMaxWidth, bar.width() - 60);
    const auto appearance = panel_->effectiveAppearance();
    for (size_t i = 0; i < suggestions_.size(); ++i) {
        auto row = mac::make<mac::View>();
        row->setWantsLayer(true);
        row->layer()->cornerRadius = 5;
        // The 8 points are the list's left and right insets of 4 each.
        row->setFixedWidth(width - 8);
        row->setFixedHeight(rowHeight);
        row->setFrameSize({width - 8, rowHeight});
        auto label = mac::TextField::label(suggestions_[i]);
        label->setFont(mac::Font::system(13));
        label->setLineBreakMode(mac::LineBreakMode::byTruncatingMiddle);
        const double labelHeight = label->intrinsicContentSize().height;
        // Leaves 8 points free on either side of the label; a longer name is shortened in the
        // middle.
        const double labelWidth = std::min(label->intrinsicContentSize().width, width - 8 - 16);
        label->setFrame({8, (rowHeight - labelHeight) / 2, std::max(0.0, labelWidth), labelHeight});
        if (highlighted_ && *highlighted_ == static_cast<int>(i)) {
            // A layer keeps the fixed colour it is given, so the accent is resolved for the bar's
            // present appearance.
            row->layer()->backgroundColor = mac::Color::controlAccent().resolved(appearance);
            label->setTextColor(mac::Color::whiteColor());
        }
        row->addSubview(label);
        list_->addArrangedSubview(row);
    }
    // The 8 points are the top and bottom insets. Three rows need 24 * 3 + 8 = 80, so under a bar
    // whose bottom edge is at 708 the list starts at 708 - 80 - 2 = 626.
    const double listHeight = rowHeight * static_cast<double>(suggestions_.size()) + 8;
    listPanel_->setFrame({bar.minX() + listIndent, bar.minY() - listHeight - listGap, width, listHeight},
                         true);
    if (mac::View* content = listPanel_->contentView())
        for (const auto& sub : content->subviews())
            sub->setFrame(content->bounds());
    // Attached only when coming from hidden; hideList detaches it again, so a redraw does not
    // attach it twice.
    if (!listPanel_->isVisible())
        panel_->addChildWindow(listPanel_);
    listPanel_->orderFront();
    listPanel_->layoutIfNeeded();
}

void FinderAddressBar::hideList() {
    // A hidden list leaves nothing highlighted for Return or Tab to pick up.
    highlighted_.reset();
    if (!listPanel_ || !listPanel_->isVisible())
        return;
    if (panel_ && listPanel_->parentWindow() == panel_.get())
        panel_->removeChildWindow(*listPanel_);
    listPanel_->orderOut();
}

bool FinderAddressBar::listShowing() const {
    return listPanel_ && listPanel_->isVisible();
}

std::string FinderAddressBar::completed(const std::string& name) const {
    // Works on the text now in the field, so the name must come from suggestions made for that
    // same text.
    return AddressBarPath::completed(field_->stringValue(), name, homePath());
}

// ---- Going there ------------------------------------------------------------------------

void FinderAddressBar::go(std::string_view text) {
    // An own copy, because the text is still needed after close.
    const std::string typed(AddressBarPath::trimmed(text));
    // Two leading backslashes mark a network path. One that yields no URL falls through to the
    // ordinary check below.
    if (typed.starts_with("\\\\")) {
        if (inDialog_) {
            refuse("Connect to it in Finder first");
            return;
        }
        if (auto url = AddressBarPath::networkURL(typed)) {
            close();
            mac::Workspace::openURL(*url);
            return;
        }
    }
    const std::string path = AddressBarPath::normalise(typed, homePath());
    // Existence is the only test, so a path to a file passes as well as one to a folder.
    if (path.starts_with('/') && exists(path)) {
        if (countUse_)
            countUse_();
        lastGoTo_ = path;
        // Closed before the trip starts, so that forward stops claiming keys. close leaves
        // inDialog_ alone, and the choice below still holds.
        close();
        if (inDialog_)
            panelGoTo_.start(path, finderPID_);
        else
            FinderWindowFolder::openInFinder(path, finderPID_, loop_);
        return;
    }
    refuse(AddressBarPath::isWindowsDrivePath(path) ? "That's a Windows path" : "Can't find that");
}

void FinderAddressBar::refuse(const std::string& message) {
    // The bar stays open with its text, ready to be corrected.
    mac::AppWindows::beep();
    setHint(message, true);
}

void FinderAddressBar::setHint(const std::string& text, bool error) {
    hint_->setTextColor(error ? mac::Color::systemRed() : ReadableColours::secondaryText());
    hint_->setStringValue(text);
    // The messages differ in length, so the label is resized to fit each one.
    hint_->setFrameSize(hint_->intrinsicContentSize());
}

// ---- Reading ----------------------------------------------------------------------------

std::string FinderAddressBar::typedText() const {
    // The field exists only after the first build; until then the text reads as empty.
    return field_ ? field_->stringValue() : std::string();
}

bool FinderAddressBar::hasKeyboard() const {
    return panel_ && panel_->isKeyWindow();
}

std::string FinderAddressBar::hint() const {
    return hint_ ? hint_->stringValue() : std::string();
}

}  // namespace cv
