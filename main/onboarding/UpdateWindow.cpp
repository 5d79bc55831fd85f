/*
 * The stage functions hand their title, text, notes and buttons to present, which builds a fresh
 * content view and puts it into a single window, made for the first stage and kept for later ones.
 * Button clicks go through a weak pointer to alive_, so one that arrives after the object has gone
 * does nothing. progress_ belongs to the stage on show: present makes or clears it, and
 * setProgress acts only while there is one.
 */
#include "main/onboarding/UpdateWindow.h"

#include "main/blocks/AppIcon.h"
#include "main/blocks/PageBlocks.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/ClosureButton.h"
#include "main/onboarding/UpdateNotesList.h"
#include "platform/Workspace.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {
// Stages differ in height but share this width. In textWidth the third margin stands for the gap
// between icon and column; present sets that gap to 20, so the parts add up to 460 when
// dialogMargin is 20 as well.
constexpr double windowWidth = 460;
// The text column: the window less its margins, the icon and the gap beside it.
constexpr double textWidth = windowWidth - 3 * PageBlocks::dialogMargin - 64;
}  // namespace

UpdateWindow::~UpdateWindow() {
    *alive_ = false;
    if (window_)
        window_->close();
}

// Keeps window_, so the next stage opens the same window again.
void UpdateWindow::close() {
    if (window_)
        window_->close();
}

void UpdateWindow::present(Stage stage, const std::string& title, const std::string& message,
                           const std::vector<std::string>& notes, bool progress, std::vector<Button> buttons,
                           bool asked) {
    stage_ = stage;
    message_ = message;
    if (!window_) {
        // The height of 160 lasts only until the content has been measured below.
        window_ = std::make_shared<mac::Window>(mac::Rect{0, 0, windowWidth, 160},
                                                mac::StyleMask::titled | mac::StyleMask::closable);
        window_->setTitle("Software Update");
        // window_ goes on owning the window after the user closes it, and a later stage shows it
        // again, so closing must not release it.
        window_->setReleasedWhenClosed(false);
    }

    auto heading = mac::TextField::wrappingLabel(title);
    heading->setFont(mac::Font::system(13, mac::FontWeight::bold));
    heading->setPreferredMaxLayoutWidth(textWidth);
    heading->setFixedWidth(textWidth);
    auto body = mac::TextField::wrappingLabel(message);
    body->setFont(mac::Font::system(12));
    body->setPreferredMaxLayoutWidth(textWidth);
    body->setFixedWidth(textWidth);
    body->setHidden(message.empty());
    auto column = mac::StackView::make(mac::LayoutAxis::vertical, {heading, body});
    column->setAlignment(mac::StackAlignment::leading);
    column->setSpacing(6);

    if (!notes.empty()) {
        auto card = cardBox(std::make_shared<UpdateNotesList>(notes, textWidth, 160));
        card->setFixedWidth(textWidth);
        column->addArrangedSubview(card);
    }

    // A stage without a bar leaves progress_ null, which turns a late setProgress into a no-op.
    progress_.reset();
    if (progress) {
        progress_ = std::make_shared<mac::ProgressIndicator>();
        progress_->setIndeterminate(stage == Stage::checking);
        progress_->setFixedWidth(textWidth);
        column->addArrangedSubview(progress_);
    }

    auto row = mac::StackView::make(mac::LayoutAxis::horizontal);
    row->setSpacing(PageBlocks::buttonGap);
    auto spacer = std::make_shared<mac::View>();
    // With the weakest hugging in the row, this empty view takes the spare width and pushes the
    // buttons to the right.
    spacer->setHuggingPriority(1, mac::LayoutAxis::horizontal);
    row->addArrangedSubview(spacer);
    std::weak_ptr<bool> alive = alive_;
    for (auto& button : buttons) {
        // An empty action is allowed: the click then does nothing.
        auto control = ClosureButton::make(button.title, [alive, action = std::move(button.action)] {
            if (alive.lock() && action)
                action();
        });
        control->setBezelStyle(mac::BezelStyle::push);
        // The default button answers Return. Escape goes by the title "Cancel", so renaming that
        // button loses the key, and "Later" has none.
        if (button.isDefault) {
            control->setKeyEquivalent("\r");
            control->setBezelColor(brandBlue());
        } else if (button.title == "Cancel") {
            control->setKeyEquivalent("\x1b");
        }
        row->addArrangedSubview(control);
    }
    row->setDistribution(mac::StackDistribution::fill);
    row->setFixedWidth(textWidth);
    // Has to run before the button row is added: back() is still the message, the notes card or
    // the bar, and the 16 points go between it and the buttons.
    column->setCustomSpacing(16, *column->arrangedSubviews().back());
    column->addArrangedSubview(row);

    auto icon = mac::ImageView::make(AppIcon::picture(64));
    icon->setFixedWidth(64);
    icon->setFixedHeight(64);
    auto content = mac::StackView::make(mac::LayoutAxis::horizontal, {icon, column});
    content->setAlignment(mac::StackAlignment::leading);
    content->setSpacing(20);
    content->setEdgeInsets({PageBlocks::dialogMargin, PageBlocks::dialogMargin, PageBlocks::dialogMargin,
                            PageBlocks::dialogMargin});
    // Measured once everything is in place, since the window takes its height from this.
    const double height = content->heightForWidth(windowWidth);
    content->setFrame({0, 0, windowWidth, height});
    window_->setContentView(content);
    window_->setContentSize({windowWidth, height});
    window_->center();
    // A stage the user did not ask for comes up without the keys while another of Corvalen's
    // windows has them, so that a Return meant for that window never chooses this one's default
    // button; a click on it makes it key.
    const mac::Window* key = mac::AppWindows::keyWindow();
    // When this window already has the keys, or no window has them, even an unasked stage goes on
    // to activate the application.
    if (!asked && key && key != window_.get()) {
        window_->orderFront();
        return;
    }
    mac::RunningApplication::current().activate();
    window_->makeKeyAndOrderFront();
}

void UpdateWindow::showChecking(std::function<void()> cancel) {
    present(Stage::checking, "Checking for updates…", "", {}, true, {{"Cancel", std::move(cancel)}});
}

void UpdateWindow::showUpToDate(const std::string& version) {
    // The bare `this` is enough here, because present wraps the action in its check that the
    // object still exists.
    present(Stage::upToDate, "You're up to date",
            "Corvalen " + version + " is currently the newest version available.", {}, false,
            {{"OK", [this] { close(); }, true}});
}

void UpdateWindow::showOffer(const std::string& version, const std::string& current,
                             const std::vector<std::string>& notes, std::function<void()> install,
                             std::function<void()> later, bool asked) {
    present(Stage::offer, "A new version of Corvalen is available!",
            "Corvalen " + version + " is now available — you have " + current +
                ". Would you like to install it now?",
            notes, false, {{"Later", std::move(later)}, {"Install Update", std::move(install), true}}, asked);
}

void UpdateWindow::showDownloading(std::function<void()> cancel) {
    present(Stage::downloading, "Downloading update…", "", {}, true, {{"Cancel", std::move(cancel)}});
}

// An expected size of 0 means no fraction can be worked out, and returning early avoids dividing
// by it. Otherwise 30 of 120 bytes gives 100 * 30 / 120 = 25 on the bar.
void UpdateWindow::setProgress(uint64_t received, uint64_t expected) {
    if (!progress_ || expected == 0)
        return;
    progress_->setIndeterminate(false);
    progress_->setDoubleValue(100.0 * double(received) / double(expected));
}

// "Later" just closes the window and tells the caller nothing, unlike the "Later" of showOffer,
// which runs the caller's own action.
void UpdateWindow::showReady(const std::string& version, std::function<void()> install, bool asked) {
    present(Stage::ready, "Ready to install",
            "Corvalen " + version +
                " has been downloaded and checked. It will be installed when you quit Corvalen, "
                "or now:",
            {}, false, {{"Later", [this] { close(); }}, {"Install and Relaunch", std::move(install), true}},
            asked);
}

void UpdateWindow::showError(const std::string& message) {
    present(Stage::error, "The update didn't go through", message, {}, false,
            {{"OK", [this] { close(); }, true}});
}

}  // namespace cv
