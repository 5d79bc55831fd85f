/*
 * Builds the update page's three blocks from the bundle's version and the update state that
 * OnboardingOptions reports. Each block asks for that state itself, so the blocks share no data
 * and can be built in any order. Buttons and switches write back through the same
 * OnboardingOptions pointer, which may be null; their closures hold it raw, so the object has to
 * outlive the views. Changing the daily check ends in a page reload, because the card's subtitle
 * and the second switch both depend on it.
 */
#include "main/settings/UpdatePage.h"

#include "main/blocks/WindowPalette.h"
#include "main/core/app/ProductSite.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/ClosureButton.h"
#include "main/core/look/ReadableColours.h"
#include "main/core/options/OnboardingOptions.h"
#include "main/settings/PageControls.h"
#include "main/settings/SettingsController.h"
#include "platform/Bundle.h"
#include "platform/DateFormat.h"
#include "platform/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Switch.h"

namespace cv {

namespace {

// With the notes card's insets of 16 on either side this makes 482 + 32 = 514 points, the width of
// the page content.
constexpr double notesWidth = 482;

// The result is also the key for the release notes below, so a bundle without a version looks up
// "?" rather than failing.
std::string shortVersion() {
    return mac::Bundle::main().shortVersion().value_or("?");
}

}  // namespace

// The choice goes by calendar day, not by hours passed: a check at 23:50 seen at 00:10 already
// gets the dated form. The quoted parts of each pattern are literal text.
std::string UpdatePage::checkTime(mac::Date checked, mac::Date now) {
    return mac::formatDate(checked,
                           mac::isSameDay(checked, now) ? "'today at' HH:mm" : "d MMM yyyy 'at' HH:mm");
}

void UpdatePage::build(mac::StackView& stack) {
    PageBlocks& blocks = controller_.blocks();
    stack.addArrangedSubview(updateCard());
    blocks.addHeading("In this version", stack);
    stack.addArrangedSubview(versionNotesCard());
    blocks.addHeading("Automatic updates", stack);
    stack.addArrangedSubview(automaticGroup());
}

std::shared_ptr<mac::View> UpdatePage::updateCard() {
    OnboardingOptions* onboarding = controller_.services().onboarding;
    const std::string version = shortVersion();
    const std::string build = mac::Bundle::main().version().value_or("?");
    // Stays empty when there is no onboarding object or no check has been made yet; both branches
    // below have wording for that case.
    std::optional<std::string> checkText;
    if (onboarding)
        if (auto last = onboarding->lastUpdateCheck())
            checkText = checkTime(*last, mac::mainLoop().now());
    // A value here implies that `onboarding` is not null, which is why the waiting branch uses the
    // pointer without testing it.
    const std::optional<std::string> waiting = onboarding ? onboarding->waitingUpdate() : std::nullopt;

    std::string symbol, title, subtitle;
    mac::Color tint = ReadableColours::done();
    std::shared_ptr<mac::Button> button;
    if (waiting) {
        symbol = "arrow.down.circle.fill";
        tint = ReadableColours::accentSymbol();
        title = "Corvalen " + *waiting + " is available";
        // For version 2.1 checked this morning this reads "You have 2.1 · found today at 09:30";
        // without a check time it ends after the version.
        subtitle = "You have " + version + (checkText ? " · found " + *checkText : "");
        button =
            pageButton(onboarding->waitingUpdateInstallsNow() ? "Install and Relaunch" : "Install Update…",
                       [onboarding] { onboarding->openWaitingUpdate(); });
        button->setBezelColor(brandBlue());
        // Return as the key equivalent makes this the window's default button. Check Now does not
        // get it.
        button->setKeyEquivalent("\r");
    } else {
        symbol = "checkmark.circle.fill";
        title = "Corvalen is up to date";
        subtitle = "Version " + version + " (build " + build + ")" +
                   (checkText ? " · checked " + *checkText : " · not checked yet");
        button = pageButton("Check Now", [onboarding] {
            if (onboarding)
                onboarding->checkForUpdates();
        });
        // Without an onboarding object the button is still shown, but disabled.
        button->setEnabled(onboarding && onboarding->canCheckForUpdates());
    }
    // Added after both branches, so a waiting update carries the remark too. A null `onboarding`
    // counts as checks being off.
    if (!onboarding || !onboarding->checksForUpdates())
        subtitle += " · automatic checks are off";

    auto image = std::make_shared<mac::ImageView>();
    // If the symbol yields no picture the view stays empty, but the fixed size below still holds
    // its place and the texts do not shift.
    if (auto picture = mac::Picture::symbol(symbol)) {
        picture->setSize({26, 26});
        image->setImage(*picture);
    }
    image->setContentTintColor(tint);
    image->setFixedWidth(26);
    image->setFixedHeight(26);
    image->setFrameSize({26, 26});
    auto texts = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
    texts->setAlignment(mac::StackAlignment::leading);
    texts->setSpacing(2);
    texts->addArrangedSubview(pageLabel(title, mac::Font::system(15, mac::FontWeight::bold)));
    texts->addArrangedSubview(pageLabel(subtitle, mac::Font::system(12), ReadableColours::secondaryText()));
    auto spacer = flexibleSpace();
    // Low hugging lets the spacer take up the row's spare width, which pushes the button to the
    // far edge.
    spacer->setHuggingPriority(250, mac::LayoutAxis::horizontal);
    auto row = std::make_shared<mac::StackView>(mac::LayoutAxis::horizontal);
    row->setAlignment(mac::StackAlignment::centre);
    row->setSpacing(12);
    // The elements are converted to one pointer type by hand because a braced list in a range-for
    // must have elements of a single type.
    for (std::shared_ptr<mac::View> v : {std::shared_ptr<mac::View>(image), std::shared_ptr<mac::View>(texts),
                                         spacer, std::shared_ptr<mac::View>(button)})
        row->addArrangedSubview(v);
    return controller_.blocks().boxed(PageBlocks::padded(row, 13, 16));
}

std::shared_ptr<mac::View> UpdatePage::versionNotesCard() {
    const std::string version = shortVersion();
    OnboardingOptions* onboarding = controller_.services().onboarding;
    // Without notes for the running version the card still shows its heading and the link.
    const std::optional<OnboardingOptions::ReleaseNotes> release =
        onboarding ? onboarding->releaseNotes(version) : std::nullopt;
    mac::AttributedString heading(
        "Version " + version,
        {.font = mac::Font::system(13, mac::FontWeight::semibold), .color = headingOrange()});
    if (release && !release->date.empty())
        heading.append("   " + release->date,
                       {.font = mac::Font::system(12), .color = ReadableColours::secondaryText()});
    auto title = mac::TextField::label("");
    title->setAttributedStringValue(heading);
    // Measured only after the attributed text is set; the label was created empty and would have
    // been sized for that.
    title->setFrameSize(title->intrinsicContentSize());

    auto stack = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
    stack->setAlignment(mac::StackAlignment::leading);
    stack->setSpacing(8);
    stack->setEdgeInsets({12, 16, 12, 16});
    stack->addArrangedSubview(title);
    if (release && !release->notes.empty()) {
        // Each note as in What's New: its name in semibold, then ". " and its text.
        const mac::ParagraphStyle paragraph{.headIndent = 14, .tabStops = {14}, .paragraphSpacing = 3};
        const mac::TextAttributes plain{
            .font = mac::Font::system(12), .color = mac::Color::label(), .paragraph = paragraph};
        // A copy of `plain`, so names keep the same colour and paragraph style and differ in
        // weight alone. Without the style the hanging indent could break within a note.
        mac::TextAttributes named = plain;
        named.font = mac::Font::system(12, mac::FontWeight::semibold);
        mac::AttributedString text("", plain);
        for (size_t i = 0; i < release->notes.size(); ++i) {
            const auto& [name, body] = release->notes[i];
            // The line break goes before every note but the first, so the text does not end in an
            // empty paragraph. The tab runs to the stop at 14, which equals the head indent, so
            // wrapped lines start under the note's first word and not under the bullet.
            text.append(std::string(i ? "\n" : "") + "•\t", plain);
            if (name)
                text.append(*name + ". ", named);
            text.append(body, plain);
        }
        auto notes = mac::TextField::wrappingLabel("");
        notes->setAttributedStringValue(text);
        // The wrapping width, the fixed width and the width used to measure the height must stay
        // the same, or the frame would not match the wrapped lines.
        notes->setPreferredMaxLayoutWidth(notesWidth);
        notes->setFixedWidth(notesWidth);
        notes->setFrameSize({notesWidth, notes->heightForWidth(notesWidth)});
        stack->addArrangedSubview(notes);
    }
    auto link = ClosureButton::make("See every version in What's New…", [onboarding] {
        if (onboarding)
            onboarding->showWhatsNew();
    });
    link->setBordered(false);
    // Replaces the plain title given at creation, so a change of wording has to be made in both
    // places.
    link->setAttributedTitle(mac::AttributedString(
        "See every version in What's New…", {.font = mac::Font::system(12), .color = mac::Color::link()}));
    link->setContentTintColor(mac::Color::link());
    link->setFrameSize(link->fittingSize());
    stack->addArrangedSubview(link);
    return controller_.blocks().boxed(stack);
}

std::shared_ptr<mac::View> UpdatePage::automaticGroup() {
    PageBlocks& blocks = controller_.blocks();
    OnboardingOptions* onboarding = controller_.services().onboarding;
    const bool checks = onboarding && onboarding->checksForUpdates();
    const bool downloads = onboarding && onboarding->installsUpdates();

    auto checkSwitch = std::make_shared<mac::Switch>();
    checkSwitch->setOn(checks);
    checkSwitch->setEnabled(onboarding != nullptr);
    checkSwitch->setAccessibilityLabel("Check for updates every day");
    // The switch has already flipped when this runs, so an off state means the user is asking to
    // turn checks off. Only that direction asks for confirmation.
    checkSwitch->setAction([onboarding, weak = controller_.weakSelf()](mac::Control& control) {
        auto& sw = static_cast<mac::Switch&>(control);
        bool on = true;
        if (!sw.isOn()) {
            mac::Alert alert;
            alert.messageText = "Turn off automatic updates?";
            alert.informativeText =
                "You'll miss bug fixes and new features. You can still check any time with "
                "Check Now on this page, or Check for Updates… in Corvalen's menu in the menu bar.";
            alert.addButton("Keep On");
            alert.addButton("Turn Off");
            // Only the second button, Turn Off, gives false; any other response keeps the checks
            // on.
            on = alert.runModal() != mac::AlertResponse::secondButton;
        }
        if (onboarding)
            onboarding->setChecksForUpdates(on);
        // Moves the switch back to on after Keep On, since the click had already turned it off.
        sw.setOn(on);
        // The controller is looked up only now, after the alert, and both the handle and the
        // pointer in it must still be set. The reload comes after the last use of `sw`, because it
        // builds the page again with new switches.
        if (auto self = weak.lock(); self && *self)
            (*self)->reloadPage();
    });
    checkSwitch->setFrameSize(checkSwitch->fittingSize());

    auto installSwitch = std::make_shared<mac::Switch>();
    installSwitch->setOn(downloads);
    // While daily checks are off this switch still shows the reported choice but cannot be
    // changed; its row is dimmed to match.
    installSwitch->setEnabled(checks);
    installSwitch->setAccessibilityLabel("Install updates automatically");
    installSwitch->setAction([onboarding](mac::Control& control) {
        if (onboarding)
            onboarding->setInstallsUpdates(static_cast<mac::Switch&>(control).isOn());
    });
    installSwitch->setFrameSize(installSwitch->fittingSize());

    return blocks.group({
        blocks.row({.title = "Check for updates every day",
                    .detail = "Asks " + std::string(ProductSite::host) + " once a day.",
                    .control = checkSwitch,
                    .alwaysShowDetail = true}),
        blocks.row({.title = "Install updates automatically",
                    .detail = "Downloads in the background and installs next time Corvalen restarts.",
                    .control = installSwitch,
                    .dimmed = !checks,
                    .alwaysShowDetail = true}),
    });
}

}  // namespace cv
