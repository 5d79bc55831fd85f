/*
 * Fills a page with support links, the crash-report choice, the uninstaller and a version line.
 * The rows hold no state of their own: each button passes its request on to the browser, the
 * controller or one of the controller's services. The crash-report menu is the one control that
 * reads a stored choice when built and writes it back when changed.
 */
#include "main/settings/HelpPage.h"

#include "main/core/app/ProductSite.h"
#include "main/core/look/ReadableColours.h"
#include "main/core/options/OnboardingOptions.h"
#include "main/settings/PageControls.h"
#include "main/settings/SettingsController.h"
#include "platform/Bundle.h"
#include "platform/Workspace.h"
#include "platform/ui/PopUpButton.h"

namespace cv {

void HelpPage::build(mac::StackView& stack) {
    PageBlocks& blocks = controller_.blocks();
    blocks.addHeading("Get help", stack);
    stack.addArrangedSubview(blocks.group({helpRow(), feedbackRow()}));

    blocks.addHeading("Privacy", stack);
    OnboardingOptions* onboarding = controller_.services().onboarding;
    // Without an onboarding service the menu is built from empty choices, and picking from it
    // stores nothing.
    const OptionChoices choices = onboarding ? onboarding->crashReportChoices() : OptionChoices{};
    auto popUp = mac::PopUpButton::make(choices.titles, [onboarding](mac::Control& control) {
        // The index is a position in the same list of titles the menu was made from. A negative
        // index, meaning no selection, is passed on as 0.
        const int index = std::max(0, static_cast<mac::PopUpButton&>(control).indexOfSelectedItem());
        if (onboarding)
            onboarding->chooseCrashReports(static_cast<size_t>(index));
    });
    // Shows the stored choice, which would otherwise not be visible until the user picked one.
    popUp->selectItem(static_cast<int>(choices.chosen));
    popUp->setAccessibilityLabel("Crash reports");
    popUp->setFrameSize(popUp->fittingSize());
    stack.addArrangedSubview(blocks.group(
        {blocks.row({.title = "Crash reports",
                     .detail = "If Corvalen ever crashes, it can send an anonymous report: where in the app "
                               "it happened and the "
                               "versions involved. Nothing you typed, no files, no email address.",
                     .control = popUp})}));

    blocks.addHeading("Remove", stack);
    stack.addArrangedSubview(blocks.group({uninstallRow()}));

    // A bundle without a version string shows a question mark in its place, so the footer line is
    // still complete.
    stack.addArrangedSubview(pageLabel("Corvalen " + mac::Bundle::main().shortVersion().value_or("?") +
                                           " · Not affiliated with Apple or Microsoft",
                                       mac::Font::system(11), ReadableColours::secondaryText()));
}

std::shared_ptr<mac::View> HelpPage::helpRow() {
    return controller_.blocks().row(
        {.title = "Help and questions",
         .detail = "Answers to common questions on " + std::string(ProductSite::host) + ".",
         .control = pageButton("Open", [] { mac::Workspace::openURL(ProductSite::root() + "/#faq"); })});
}

std::shared_ptr<mac::View> HelpPage::feedbackRow() {
    return controller_.blocks().row({.title = "Send feedback",
                                     .detail = "Report a bug, suggest a feature, or tell us what you think.",
                                     .control = pageButton("Open", [weak = controller_.weakSelf()] {
                                         // Opening the Feedback page replaces this one, so the
                                         // callback holds only a weak handle to the controller and
                                         // does nothing once that has gone.
                                         if (auto self = weak.lock(); self && *self)
                                             (*self)->select(SettingsSection::feedback);
                                     })});
}

std::shared_ptr<mac::View> HelpPage::uninstallRow() {
    return controller_.blocks().row(
        {.title = "Uninstall Corvalen",
         .detail = "Removes Corvalen, its settings and logs, and stops it starting at login. Asks first.",
         .control = pageButton("Uninstall…", [this] {
             // The service is an optional function, looked up at the press; when it isn't set the
             // button has no effect.
             if (controller_.services().uninstall)
                 controller_.services().uninstall();
         })});
}

}  // namespace cv
