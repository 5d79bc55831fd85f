/*
 * Builds the feedback form, keeps its unsent message as a draft in the preferences, and sends it
 * as JSON. makeView() wires the long-lived controls to the page, restoring the draft first.
 * submit() checks the fields on the main thread, hands copies of them to the work queue for the
 * slow encoding, and returns to the main loop to start the request; finish() then shows the
 * outcome. The enabled state of the Send button marks a send in progress, including one that waits
 * for a picture to decode.
 */
#include "main/onboarding/FeedbackPage.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "main/blocks/InsetView.h"
#include "main/blocks/PageBlocks.h"
#include "main/core/app/OutsideText.h"
#include "main/core/look/BrandFont.h"
#include "main/core/look/LayerColours.h"
#include "main/core/look/ReadableColours.h"
#include "main/onboarding/Base64.h"
#include "main/onboarding/FeedbackColours.h"
#include "main/onboarding/SiteRequest.h"
#include "main/onboarding/TextScrollView.h"
#include "platform/Bundle.h"
#include "platform/DispatchQueue.h"
#include "platform/Preferences.h"
#include "platform/System.h"
#include "platform/ui/ImageData.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"

namespace cv {

namespace {

// The processor family of this build, named as the model text names it.
constexpr const char* processorFamily = "Intel";

// An empty view with a low horizontal hugging priority, so it takes up the spare width of a row
// and pushes what follows it to the far end.
std::shared_ptr<mac::View> spacer() {
    auto view = std::make_shared<mac::View>();
    view->setHuggingPriority(250, mac::LayoutAxis::horizontal);
    return view;
}

}  // namespace

FeedbackPage::FeedbackPage(std::function<void()> showReview, double timeout)
    : showReview_(std::move(showReview)), timeout_(timeout) {
    // Callbacks hold a weak reference to alive_ because the controls and queued blocks are shared
    // and can outlast the page. Once alive_ is destroyed lock() gives null, and the callback
    // returns without touching `this`.
    std::weak_ptr<bool> alive = alive_;
    message->setOnTextChange([this, alive](mac::TextView&) {
        if (alive.lock())
            draftChanged();
    });
}

FeedbackPage::~FeedbackPage() {
    *alive_ = false;
    // A save still pending is dropped here, not written; the latest text is kept only if
    // saveDraft() ran before.
    if (draftTimer_)
        draftTimer_->invalidate();
}

void FeedbackPage::restoreDraft() {
    if (draftRestored_)
        return;
    // Set before looking for a draft, so that a page with nothing stored may also save from now
    // on, and a later rebuild can't put old text over what the user has typed.
    draftRestored_ = true;
    auto stored = mac::Preferences::standard().value(draftKey);
    const auto* draft = stored ? stored->asDictionary() : nullptr;
    if (!draft)
        return;
    // The two entries are read independently. One that is missing or of the wrong type leaves its
    // control as it was, and so does an unknown kind such as 7.
    if (auto text = draft->find("message"); text != draft->end() && text->second.asText())
        message->setString(*text->second.asText());
    if (auto raw = draft->find("kind"); raw != draft->end() && raw->second.asInt())
        if (auto stored = Kind::fromRawValue(int(*raw->second.asInt())))
            kind = *stored;
}

void FeedbackPage::draftChanged() {
    // A running timer is pushed back rather than joined by a second one. With changes at 0.0, 0.4
    // and 0.8 seconds, the single save happens at 1.8.
    if (draftTimer_ && draftTimer_->isValid()) {
        draftTimer_->setFireDate(mac::mainLoop().now() + draftDelay);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    draftTimer_ = mac::mainLoop().scheduleTimer(draftDelay, false, [this, alive](mac::Timer&) {
        if (alive.lock())
            saveDraft();
    });
}

void FeedbackPage::saveDraft() {
    // A save made directly, as at quit, takes the place of the pending one.
    if (draftTimer_)
        draftTimer_->invalidate();
    // Until the page was first built its box holds no draft of its own.
    if (!draftRestored_)
        return;
    auto defaults = mac::Preferences::standard();
    const std::string text = message->string();
    // Trimming only decides whether the message is blank; the text is stored as typed. A blank
    // message removes the whole draft, so a chosen kind is not kept without a message.
    if (SiteRequest::trimmed(text, SiteRequest::whitespaceAndNewlines).empty()) {
        defaults.remove(draftKey);
        return;
    }
    defaults.set(draftKey,
                 mac::PrefValue(mac::PrefValue::Dictionary{{"kind", mac::PrefValue(kind.rawValue())},
                                                           {"message", mac::PrefValue(text)}}));
}

std::string FeedbackPage::endpoint() {
    return SiteRequest::endpoint("CVFeedbackURL", "/api/feedback");
}

std::string FeedbackPage::macModel() {
    return mac::System::hardwareModel().value_or("") + " (" + processorFamily + ")";
}

std::optional<std::vector<uint8_t>> FeedbackPage::jpeg(const mac::Picture& image) {
    const mac::Bitmap* pixels = image.pixels();
    if (!pixels || pixels->empty())
        return std::nullopt;
    const double width = pixels->width(), height = pixels->height();
    // The cap at 1.0 means small pictures are never enlarged. A 3200 by 1800 picture gets the
    // scale 0.5 and becomes 1600 by 900, while an 800 by 600 one keeps its size.
    const double scale = std::min(maxScreenshotSide / std::max(width, height), 1.0);
    const int targetWidth = int(std::trunc(width * scale));
    const int targetHeight = int(std::trunc(height * scale));
    const mac::Bitmap scaled = mac::ImageData::scaled(*pixels, targetWidth, targetHeight);
    if (scaled.empty())
        return std::nullopt;
    auto data = mac::ImageData::encodeJPEG(scaled, 0.8);
    if (data.empty())
        return std::nullopt;
    return data;
}

std::shared_ptr<mac::View> FeedbackPage::heading(const std::string& text) {
    return orangeHeading(text, 0);
}

std::shared_ptr<mac::View> FeedbackPage::note(const std::string& text) {
    auto label = mac::TextField::wrappingLabel(text);
    label->setFont(mac::Font::system(11));
    label->setTextColor(ReadableColours::secondaryText());
    label->setPreferredMaxLayoutWidth(groupWidth);
    return label;
}

std::shared_ptr<mac::View> FeedbackPage::card(std::shared_ptr<mac::View> view, double padding) {
    // Leaves 2 points for the border and the rounded corners on top of the caller's padding: the
    // email card, with padding 3, is inset by 5 on each side.
    const double inset = 2 + padding;
    auto box = std::make_shared<InsetView>(std::move(view), mac::EdgeInsets{inset, inset, inset, inset});
    box->setWantsLayer(true);
    box->layer()->cornerRadius = 8;
    box->layer()->borderWidth = 1;
    LayerColours::paint(box, fieldFill(), fieldBorder());
    return box;
}

// The kind belongs to the draft, so a choice schedules a save just as typing does. Every card is
// updated, which clears the previous selection and keeps the group to one selected card.
void FeedbackPage::choose(Kind chosen) {
    kind = chosen;
    draftChanged();
    for (auto& card : kindCards)
        card->setSelected(card->kind == kind);
    message->placeholder = std::string(kind.prompt());
    message->setNeedsDisplay();
}

std::shared_ptr<mac::View> FeedbackPage::makeView(double width) {
    // Must come first: the cards' selection and the placeholder below are both taken from the
    // restored kind.
    restoreDraft();
    std::weak_ptr<bool> alive = alive_;
    kindCards.clear();
    // Three cards share the width left by two gaps of 10, the spacing set on the row below. At a
    // width of 514 each card gets 494 / 3, about 164.7 points.
    for (Kind each : Kind::allCases)
        kindCards.push_back(std::make_shared<KindCard>(each, (width - 20) / 3, [this, alive, each] {
            if (alive.lock())
                choose(each);
        }));
    for (auto& card : kindCards)
        card->setSelected(card->kind == kind);
    auto kindRow = mac::StackView::make(mac::LayoutAxis::horizontal, std::vector<std::shared_ptr<mac::View>>(
                                                                         kindCards.begin(), kindCards.end()));
    kindRow->setSpacing(10);
    kindRow->setAlignment(mac::StackAlignment::leading);

    message->placeholder = std::string(kind.prompt());
    message->setFont(mac::Font::system(13));
    message->setTextContainerInset({6, 8});
    message->setDrawsBackground(false);
    // A picture pasted into the message box takes the same path as one given to the drop area, so
    // its result also arrives through onChange or onRefused.
    message->onPasteImage = [this, alive](PasteboardImage::Source source) {
        if (alive.lock())
            drop->take(std::move(source));
    };
    auto messageCard = card(std::make_shared<TextScrollView>(message), 0);
    messageCard->setFixedHeight(130);

    drop->onChange = [this, alive](const std::optional<mac::Picture>& picture) {
        if (!alive.lock())
            return;
        // Stored before the waiting send resumes, because submit() takes the picture from this
        // field.
        image = picture;
        if (sendAfterDecode_) {
            // The flag is cleared and the button enabled before the call, since submit() returns
            // at once while the button is disabled. The form is validated again there, as its text
            // may have changed during the wait.
            sendAfterDecode_ = false;
            send->setEnabled(true);
            submit();
            return;
        }
        // A refusal's note goes with the next picture taken.
        if (picture && pictureRefused_) {
            pictureRefused_ = false;
            setStatus("", false);
        }
    };
    drop->onRefused = [this, alive](PasteboardImage::Refusal refusal) {
        if (!alive.lock())
            return;
        // A send that waited for this picture waits for the user again.
        if (sendAfterDecode_) {
            sendAfterDecode_ = false;
            send->setEnabled(true);
        }
        setStatus(std::string(PasteboardImage::refusalText(refusal)), true);
        // Set after setStatus(), which clears this flag for every new text. The flag therefore
        // holds only while the refusal is the text on show, and a later picture can't wipe an
        // unrelated status.
        pictureRefused_ = true;
    };
    drop->removeFromSuperview();
    drop->update(std::nullopt);

    email->setPlaceholderString("you@example.com");
    email->setStringValue(mac::Preferences::standard().text(emailKey).value_or(""));
    email->setFont(mac::Font::system(13));
    email->setBezeled(false);
    email->setDrawsBackground(false);
    // The email box, status line and button are reused by each build, so they are detached from
    // the previous column before joining the new one.
    email->removeFromSuperview();
    auto emailCard = card(email, 3);

    status->setFont(mac::Font::system(12));
    status->removeFromSuperview();
    send->setBezelStyle(mac::BezelStyle::push);
    send->setBezelColor(brandBlue());
    send->setKeyEquivalent("\r");
    send->handler = [this, alive] {
        if (alive.lock())
            submit();
    };
    send->removeFromSuperview();
    auto statusRow = mac::StackView::make(mac::LayoutAxis::horizontal, {status, spacer(), send});

    auto invitation =
        mac::TextField::wrappingLabel("A short review helps other people who've switched from Windows.");
    invitation->setFont(mac::Font::system(13));
    // It wraps beside the button rather than pushing it out of the card.
    invitation->setPreferredMaxLayoutWidth(width - 190);
    auto reviewRow =
        mac::StackView::make(mac::LayoutAxis::horizontal,
                             {invitation, spacer(), ClosureButton::make("Leave a Review…", [this, alive] {
                                  // The review callback may be empty, in which case the button
                                  // does nothing.
                                  if (alive.lock() && showReview_)
                                      showReview_();
                              })});
    reviewRow->setAlignment(mac::StackAlignment::centre);
    reviewRow->setEdgeInsets({11, 14, 11, 12});
    auto reviewCard = cardBox(reviewRow);

    auto intro = mac::TextField::wrappingLabel(
        "Messages go straight to the person who makes Corvalen, and every one is read.");
    intro->setFont(mac::Font::system(12));
    intro->setTextColor(ReadableColours::secondaryText());
    intro->setPreferredMaxLayoutWidth(groupWidth);

    // One line of the page: its view, the gap below it when that differs from the column's
    // spacing, and whether it is stretched to the page width. Text rows keep their own width.
    struct Row {
        std::shared_ptr<mac::View> view;
        std::optional<double> after;
        bool fullWidth = false;
    };
    const Row rows[] = {
        {intro, 16},
        {heading("What's it about?"), 7},
        {kindRow, 18, true},
        {heading("Your message"), 7},
        {messageCard, 9, true},
        {drop, 18, true},
        {heading("Your email"), 7},
        {emailCard, 7, true},
        {note("Optional, so we can reply. Your app version, macOS version and Mac type are added for you."),
         12},
        {statusRow, 24, true},
        {heading("Enjoying Corvalen?"), 7},
        {reviewCard, std::nullopt, true},
    };
    auto outer = mac::StackView::make(mac::LayoutAxis::vertical);
    outer->setAlignment(mac::StackAlignment::leading);
    outer->setSpacing(7);
    for (const auto& row : rows) {
        outer->addArrangedSubview(row.view);
        if (row.after)
            outer->setCustomSpacing(*row.after, *row.view);
        if (row.fullWidth)
            row.view->setFixedWidth(width);
    }
    return outer;
}

// Every status text goes through here, which also ends any refusal note; a caller showing a
// refusal has to set pictureRefused_ again afterwards.
void FeedbackPage::setStatus(const std::string& text, bool error) {
    pictureRefused_ = false;
    status->setStringValue(text);
    status->setTextColor(error ? mac::Color::systemRed() : ReadableColours::secondaryText());
}

void FeedbackPage::submit() {
    // The disabled button is the lock against sending twice. Checking it here also covers calls
    // that don't come from a click.
    if (!send->isEnabled())
        return;
    const std::string text = SiteRequest::trimmed(message->string(), SiteRequest::whitespaceAndNewlines);
    if (text.empty()) {
        setStatus("Please write a few words first.", true);
        return;
    }
    // The address is optional, so an empty one passes. Otherwise it only has to contain an "@" and
    // a ".": "me@site" is turned down.
    const std::string address = SiteRequest::trimmed(email->stringValue(), SiteRequest::whitespace);
    if (!address.empty() &&
        (address.find('@') == std::string::npos || address.find('.') == std::string::npos)) {
        setStatus("That email address doesn't look right.", true);
        return;
    }
    // Disabled before the decode check, so a second press can't start another send during the
    // wait. finish() enables it again, or the picture callbacks do if the send was waiting.
    send->setEnabled(false);
    setStatus("Sending…", false);
    if (drop->isDecoding()) {
        // The picture being attached goes with the message: the send waits for its decode.
        sendAfterDecode_ = true;
        return;
    }
    // Remembered as soon as the send goes ahead, whatever its outcome, and filled in at the next
    // build. An empty address replaces the earlier one.
    mac::Preferences::standard().set(emailKey, address);

    const auto& bundle = mac::Bundle::main();
    nlohmann::json body = {{"kind", kind.apiName()},
                           {"message", text},
                           {"email", address},
                           {"version", bundle.shortVersion().value_or("?")},
                           {"build", bundle.version().value_or("?")},
                           {"macos", mac::System::operatingSystemVersionString()},
                           {"mac", macModel()}};
    // The screenshot is shrunk, compressed and encoded off the main thread, and so is the
    // request's body; the main thread only starts the request.
    std::weak_ptr<bool> alive = alive_;
    // The body, picture, address and timeout are copied or moved into the block on the main
    // thread, so the queue doesn't read fields the user may be changing. `this` is only passed on
    // to the later callbacks.
    work_->async([this, alive, body = std::move(body), picture = image, url = endpoint(),
                  timeout = timeout_]() mutable {
        // A picture that can't be encoded leaves "image" out, and the message is sent without it.
        if (picture)
            if (auto data = jpeg(*picture))
                body["image"] = Base64::encode(*data);
        mac::WebRequest request = SiteRequest::post(url, body, timeout);
        // Still under way until the main thread has started the request.
        auto working = std::make_shared<mac::RealWork>(mac::RunLoop::main());
        mac::RunLoop::main().async([this, alive, working, request = std::move(request)] {
            if (!alive.lock())
                return;
            request.start([this, alive](mac::WebResponse response) {
                if (!alive.lock())
                    return;
                // Success needs all three: a reply, status 200 and "ok" being the JSON value true.
                // A missing "ok" becomes null, which is not equal to true, so a 200 without it
                // counts as a failure.
                finish(response.received && response.status == 200 &&
                           SiteRequest::replyObject(response.body).value("ok", nlohmann::json()) == true,
                       failureReason(response));
            });
        });
    });
}

std::string FeedbackPage::failureReason(const mac::WebResponse& response) {
    // A reply too long to read counts as one without "ok" or "error".
    if (!response.received && response.failure != mac::WebFailure::tooLarge && !response.error.empty())
        return OutsideText::shownOrTryAgain(response.error);
    // Reached when there was a reply, when it was too long, or when the failure had no
    // description. An "error" that is not a string is ignored in favour of the general text.
    const nlohmann::json reply = SiteRequest::replyObject(response.body);
    if (auto error = reply.find("error"); error != reply.end() && error->is_string())
        return OutsideText::shownOrTryAgain(error->get_ref<const std::string&>());
    return std::string(OutsideText::tryAgainText);
}

// Ends a send in either case by enabling the button. After a failure the message, picture and
// draft stay in place, so pressing Send again repeats the attempt; only an accepted message clears
// them.
void FeedbackPage::finish(bool accepted, const std::string& reason) {
    send->setEnabled(true);
    if (!accepted) {
        setStatus("Couldn't send: " + reason, true);
        return;
    }
    message->setString("");
    message->setNeedsDisplay();
    // Stopped after the box is emptied, so that no save scheduled by an earlier edit is left to
    // run once the stored draft is removed.
    if (draftTimer_)
        draftTimer_->invalidate();
    mac::Preferences::standard().remove(draftKey);
    drop->update(std::nullopt);
    image.reset();
    setStatus("Thanks! Your " + std::string(kind.sentName()) + " has been sent.", false);
}

}  // namespace cv
