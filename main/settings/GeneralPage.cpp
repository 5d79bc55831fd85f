/*
 * Builds the rows of a settings page and keeps their controls in step with state held elsewhere:
 * the login item, the event tap, the pause, the newsletter and the excluded apps. build() makes
 * the rows once per call, and refresh() then fills in the status row and the login switch, which
 * start without live values. The other rows read their state while they are built, so their
 * callbacks change the stored state first and then ask the controller to reload the page or select
 * the General section again. Those requests go through a weak handle, because an answer can arrive
 * after the controller has gone.
 */
#include "main/settings/GeneralPage.h"

#include "main/blocks/ClosureSwitch.h"
#include "main/core/app/Core.h"
#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/Pause.h"
#include "main/core/look/AppAppearance.h"
#include "main/core/options/OnboardingOptions.h"
#include "main/settings/PageControls.h"
#include "main/settings/SettingsBackup.h"
#include "main/settings/SettingsController.h"
#include "platform/Accessibility.h"
#include "platform/LoginItem.h"
#include "platform/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/SegmentedControl.h"

namespace cv {

namespace {

// A callback that runs `f` on the controller while it lives.
std::function<void()> onController(std::weak_ptr<SettingsController*> weak,
                                   std::function<void(SettingsController&)> f) {
    // The handle is tested twice: lock() fails once the shared holder is gone, and the pointer
    // inside it can be null while the holder still exists. In both cases the callback does
    // nothing.
    return [weak = std::move(weak), f = std::move(f)] {
        if (auto self = weak.lock(); self && *self)
            f(**self);
    };
}

void selectGeneral(SettingsController& c) {
    c.select(SettingsSection::general);
}

}  // namespace

void GeneralPage::showNewsError(const std::string& message) {
    mac::Alert alert;
    alert.messageText = "Couldn't change your email updates";
    alert.informativeText = message;
    alert.runModal();
}

// Each call replaces the kept controls with new ones, so refresh() writes to the rows built last.
// The switch is left unset here and gets its state from the next refresh.
void GeneralPage::build(mac::StackView& stack) {
    PageBlocks& blocks = controller_.blocks();
    auto weak = controller_.weakSelf();

    loginSwitch_ = std::make_shared<mac::Switch>();
    loginSwitch_->setAccessibilityLabel("Start Corvalen when you log in");
    loginSwitch_->setAction([](mac::Control& control) {
        // A refused change shows as the switch flipping back at the next refresh.
        if (static_cast<mac::Switch&>(control).isOn())
            mac::LoginItem::registerMainApp();
        else
            mac::LoginItem::unregisterMainApp();
    });
    loginSwitch_->setFrameSize(loginSwitch_->fittingSize());

    stack.addArrangedSubview(blocks.group({
        statusRow(),
        blocks.row({.title = "Start Corvalen when you log in", .control = loginSwitch_}),
        appearanceRow(),
        newsRow(),
        pauseRow(),
        guideRow(),
    }));
    blocks.addHeading("Apps", stack);
    stack.addArrangedSubview(exclusionsGroup());
    blocks.addHeading("Export & Backup", stack);
    stack.addArrangedSubview(backupGroup());
}

std::shared_ptr<mac::View> GeneralPage::statusRow() {
    statusDot_ = std::make_shared<mac::View>(mac::Rect{0, 0, 10, 10});
    statusDot_->setWantsLayer(true);
    // Half of the 10 point side, which makes the square view a circle.
    statusDot_->layer()->cornerRadius = 5;
    statusDot_->setFixedWidth(10);
    statusDot_->setFixedHeight(10);
    // The text starts empty and the dot has no colour until refresh() has read the tap's state.
    statusLabel_ = pageLabel("", mac::Font::system(13, mac::FontWeight::medium));
    permissionButton_ = pageButton("Set up…", [this] {
        if (auto* onboarding = controller_.services().onboarding)
            onboarding->showWelcomeGuide(true);
    });
    auto spacer = flexibleSpace();
    // A low hugging priority lets the spacer take the spare width, which pushes the button to the
    // far end of the row.
    spacer->setHuggingPriority(250, mac::LayoutAxis::horizontal);
    auto stack = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
    stack->setAlignment(mac::StackAlignment::centre);
    stack->setSpacing(8);
    for (std::shared_ptr<mac::View> v : {statusDot_, std::shared_ptr<mac::View>(statusLabel_), spacer,
                                         std::shared_ptr<mac::View>(permissionButton_)})
        stack->addArrangedSubview(v);
    return PageBlocks::padded(stack, 11, 14);
}

// Can be called before build(): each part is skipped while its controls don't exist. It changes
// the existing controls in place and never rebuilds the page.
void GeneralPage::refresh() {
    if (statusDot_ && statusLabel_ && permissionButton_) {
        // tapRunning is a function that may not be set. Unset counts as not running, so the row
        // shows the orange dot, the permission text and the button.
        const bool running = controller_.services().tapRunning && controller_.services().tapRunning();
        statusDot_->layer()->backgroundColor = controller_.blocks().layerColour(
            running ? mac::Color::systemGreen() : mac::Color::systemOrange());
        statusDot_->setNeedsDisplay();
        statusLabel_->setStringValue(running ? "Running" : "Needs Accessibility permission");
        // The two texts differ in length, so the label is resized to the new one and its row is
        // asked to lay out again, which also closes or opens the space of the hidden button.
        statusLabel_->setFrameSize(statusLabel_->intrinsicContentSize());
        permissionButton_->setHidden(running);
        if (auto* row = statusLabel_->superview())
            row->setNeedsLayout();
    }
    if (loginSwitch_)
        loginSwitch_->setOn(mac::LoginItem::status() == mac::LoginItem::Status::enabled);
}

std::shared_ptr<mac::View> GeneralPage::appearanceRow() {
    std::vector<std::string> titles;
    for (AppAppearance a : AppAppearance::allCases)
        titles.emplace_back(a.title());
    auto control = mac::SegmentedControl::make(titles, [](mac::Control& c) {
        // No selection is reported as a negative index, which becomes 0 here. The check below then
        // stops an index past the end of the list, so the lookup always stays inside it.
        const int index = std::max(0, static_cast<mac::SegmentedControl&>(c).selectedSegment());
        if (static_cast<size_t>(index) >= AppAppearance::allCases.size())
            return;
        const AppAppearance chosen = AppAppearance::allCases[static_cast<size_t>(index)];
        // The window rebuilds itself when the application's appearance changes.
        if (chosen != AppAppearance::current())
            AppAppearance::setCurrent(chosen);
    });
    control->setTrackingMode(mac::SegmentTracking::selectOne);
    const auto& all = AppAppearance::allCases;
    // The segments were made in the order of allCases, so a position in that list is also a
    // segment number. A current value that isn't in the list selects the first segment.
    const auto found =
        std::find(all.begin(), all.end(), AppAppearance::current().operator AppAppearance::Value());
    control->setSelectedSegment(found == all.end() ? 0 : static_cast<int>(found - all.begin()));
    control->setAccessibilityLabel("Appearance");
    control->setFrameSize(control->fittingSize());
    return controller_.blocks().row(
        {.title = "Appearance",
         .detail = "Auto follows your Mac's setting in System Settings › Appearance. Light or Dark keeps "
                   "Corvalen's windows that way, whatever the Mac uses.",
         .control = control});
}

// The row has three shapes: off, on with a known address, and on without one. Only the second
// names the address and adds the Change button. Without an onboarding service the row shows as off
// and its switch does nothing.
std::shared_ptr<mac::View> GeneralPage::newsRow() {
    OnboardingOptions* onboarding = controller_.services().onboarding;
    const bool on = onboarding && onboarding->newsOn();
    auto weak = controller_.weakSelf();
    // Every completion that counts: the error, if any, then the page from the stored state.
    auto finished = [weak](std::optional<std::string> outcome) {
        if (outcome)
            showNewsError(*outcome);
        onController(weak, [](SettingsController& c) { c.reloadPage(); })();
    };
    auto toggle = std::make_shared<ClosureSwitch>([onboarding, weak, finished](bool nowOn) {
        if (!onboarding)
            return;
        if (!nowOn) {
            onboarding->unsubscribeNews(finished);
            return;
        }
        // Turning the switch on has already moved it, before an address is known. If the user
        // gives none, nothing is stored and the reload draws the switch from the stored state
        // again.
        if (auto address = onboarding->askForNewsAddress("Email me what's new", onboarding->newsAddress()))
            onboarding->subscribeNews(*address, finished);
        else
            onController(weak, [](SettingsController& c) { c.reloadPage(); })();
    });
    toggle->setOn(on);
    toggle->setAccessibilityLabel("Email me what's new");
    toggle->setFrameSize(toggle->fittingSize());

    std::string detail = "A short email when there's something new worth telling you.";
    std::vector<std::shared_ptr<mac::View>> controls{toggle};
    const std::optional<std::string> address = onboarding ? onboarding->newsAddress() : std::nullopt;
    if (on && address) {
        const auto signedUp = onboarding->newsSignedUpAt();
        const mac::Date now = mac::mainLoop().now();
        // A difference of 604799 still mentions the confirmation link, while 604800 gives only the
        // address. A missing sign-up time also gives the plain sentence.
        if (signedUp && now - *signedUp < 604800)
            detail += " We sent a confirmation link to " + *address + ": click it to start.";
        else
            detail += " Sent to " + *address + ".";
        // The address is copied into the button's callback, since the local optional ends with
        // this method. Cancelling needs no reload here, because the button has no state of its own
        // to put back.
        controls.push_back(pageButton("Change…", [onboarding, shown = *address, finished] {
            auto changed = onboarding->askForNewsAddress("Change your email address", shown);
            if (!changed)
                return;
            onboarding->changeNewsAddress(*changed, finished);
        }));
    }
    return controller_.blocks().row({.title = "Email me what's new",
                                     .detail = detail,
                                     .control = sideBySide(controls, 10),
                                     .alwaysShowDetail = on});
}

std::shared_ptr<mac::View> GeneralPage::pauseRow() {
    // This value only chooses the texts. The button's callback asks again when pressed, because a
    // pause can end or begin while the page is open.
    const bool paused = Pause::isPaused();
    auto button = pageButton(paused ? "Resume" : "Pause", [weak = controller_.weakSelf()] {
        if (Pause::isPaused())
            Pause::resume();
        else
            Pause::pause(3600);
        // Runs after either change, so the page can show the new state in the button's title and
        // the detail text.
        onController(weak, selectGeneral)();
    });
    return controller_.blocks().row(
        {.title = "Pause for an hour",
         .detail = paused ? "Every fix is paused until " + Pause::untilText() + "."
                          : "Stops every fix for an hour, if something clashes. Also in the menu bar menu.",
         .control = button,
         .alwaysShowDetail = paused});
}

std::shared_ptr<mac::View> GeneralPage::guideRow() {
    auto button = pageButton("Show", [this] {
        if (auto* onboarding = controller_.services().onboarding)
            onboarding->showWelcomeGuide(!mac::Accessibility::isProcessTrusted());
    });
    return controller_.blocks().row({.title = "Welcome guide",
                                     .detail = "The step-by-step introduction and permission guide.",
                                     .control = button});
}

std::shared_ptr<mac::View> GeneralPage::exclusionsGroup() {
    PageBlocks& blocks = controller_.blocks();
    // The buttons below hold this by reference, so the core must outlive the page's views.
    ExcludedApps& excluded = controller_.core().excludedApps;
    auto weak = controller_.weakSelf();
    std::vector<std::shared_ptr<mac::View>> rows;
    rows.push_back(blocks.row(
        {.title = "Apps where Corvalen is off",
         .detail =
             "While one of these is in front, every fix is off: handy for games, remote desktops and apps "
             "with their own shortcuts. You can also choose Switch Off Corvalen in the menu bar menu.",
         .control = pageButton(
             "Add App…", [&excluded, weak] { excluded.chooseApp(onController(weak, selectGeneral)); })}));
    // One row for each excluded app; with none, the group is just the row with the Add button. The
    // callback holds its own copy of the identifier, because the loop's reference is no longer
    // valid when the button is pressed.
    for (const std::string& identifier : excluded.bundles())
        rows.push_back(blocks.row({.title = ExcludedApps::name(identifier),
                                   .control = pageButton("Remove",
                                                         [&excluded, weak, identifier] {
                                                             // The removal comes first, so that a page built by
                                                             // the selection after it no longer lists the app.
                                                             excluded.remove(identifier);
                                                             onController(weak, selectGeneral)();
                                                         }),
                                   .namesSomething = true}));
    return blocks.group(rows);
}

std::shared_ptr<mac::View> GeneralPage::backupGroup() {
    PageBlocks& blocks = controller_.blocks();
    auto weak = controller_.weakSelf();
    Core& core = controller_.core();
    auto exportButton = pageButton("Export…", [&core] { SettingsBackup::exportSettings(core.switches); });
    auto importButton = pageButton("Import…", [this, &core, weak] {
        // Collected when the button is pressed, so restylePins is whatever the controller's
        // services hold at that moment. The two small callbacks let the import flush the usage
        // data and refresh the excluded apps without knowing the core itself.
        const SettingsBackup::Live live{.switches = core.switches,
                                        .beforeWrite = [&core] { core.usage.flush(); },
                                        .excludedChanged = [&core] { core.excludedApps.refresh(); },
                                        .restylePins = controller_.services().restylePins};
        SettingsBackup::importFromFile(live, onController(weak, selectGeneral));
    });
    return blocks.group({
        blocks.row({.title = "Export settings",
                    .detail =
                        "Saves your settings to a file: which fixes are on, their options and the apps where "
                        "Corvalen is off. Keep it as a backup, or import it on another Mac.",
                    .control = exportButton}),
        blocks.row({.title = "Import settings",
                    .detail = "Replaces your settings with ones from an exported file. Asks first.",
                    .control = importButton}),
    });
}

void GeneralPage::buildShortcutsReset(mac::StackView& stack) {
    // Widens the gap above this group, which belongs to the view before it. The test is needed
    // because an empty list has no last view to take.
    if (!stack.arrangedSubviews().empty())
        stack.setCustomSpacing(20, *stack.arrangedSubviews().back());
    Shortcuts& shortcuts = controller_.core().shortcuts;
    auto button = pageButton("Reset All", [&shortcuts, weak = controller_.weakSelf()] {
        shortcuts.resetAll();
        onController(weak, [](SettingsController& c) { c.reloadPage(); })();
    });
    // The button can be pressed only while some shortcut differs from its default. The reload
    // after a reset builds the row again, which works this out afresh.
    button->setEnabled(Shortcuts::anyChanged());
    stack.addArrangedSubview(controller_.blocks().group({controller_.blocks().row(
        {.title = "Reset all shortcuts",
         .detail =
             "Puts every shortcut you've changed back to how it started. Shortcuts for snapping, minimise "
             "all and keep on top are under their features on the Windows page.",
         .control = button})}));
}

}  // namespace cv
