#include "main/onboarding/FeedbackPage.h"

#include "main/app/AppDelegate.h"
#include "main/blocks/InsetView.h"
#include "main/blocks/PageBlocks.h"
#include "main/core/app/OutsideText.h"
#include "main/onboarding/Base64.h"
#include "main/onboarding/FeedbackColours.h"
#include "main/onboarding/PasteboardImage.h"
#include "main/settings/SettingsController.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/Preferences.h"
#include "platform/Workspace.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/ImageData.h"
#include "platform/ui/Window.h"
#include "tests/onboarding/LightAndDark.h"
#include "tests/onboarding/OutreachScene.h"
#include "tests/onboarding/ReviewAppScene.h"
#include "tests/onboarding/SiteErrorTexts.h"

namespace cv {
namespace {

constexpr uint64_t command = mac::ModifierFlag::command;

// Gives the PNG bytes of a picture in one solid colour. Casting each side to size_t before
// multiplying keeps the pixel count from overflowing an int.
std::vector<uint8_t> pngOf(int width, int height) {
    mac::Bitmap bitmap(width, height);
    std::fill(bitmap.data(), bitmap.data() + size_t(width) * size_t(height), 0xff3366ccu);
    return mac::ImageData::encodePNG(bitmap);
}

// The Feedback page's form in a window of its own, as the settings window will host it.
class FeedbackPageTest : public test::OutreachScene {
  protected:
    void SetUp() override {
        // The base fixture is set up first and torn down last, so the window exists only while the
        // base scene does.
        OutreachScene::SetUp();
        mac::sim::ModalScript::reset();
        AppDelegate::installMainMenu();
        // The general pasteboard is shared by the whole process, so pictures or text left by an
        // earlier test must not be there to paste.
        mac::Pasteboard::general().clearContents();
        // The width of 562 is the 514 points given to the form plus the 24-point inset on each
        // side.
        window = std::make_shared<mac::Window>(mac::Rect{100, 40, 562, 820},
                                               mac::StyleMask::titled | mac::StyleMask::closable);
        rebuild();
        mac::RunningApplication::current().activate();
        window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        window->close();
        window.reset();
        mac::sim::ModalScript::reset();
        OutreachScene::TearDown();
    }

    // Asks the same page object for its view again and puts it in the window. State the page keeps
    // itself outlives this, such as the chosen kind, while the attached picture does not; tests
    // use it to tell the two apart.
    void rebuild() {
        auto content = std::make_shared<InsetView>(page.makeView(514), mac::EdgeInsets{20, 24, 20, 24});
        content->setFlipped(true);
        window->setContentView(content);
        window->layoutIfNeeded();
    }

    // Clicks the middle of a view. The midpoint is taken to window coordinates, moved by the
    // window's origin, and its y is then counted down from 900. With the window at (100, 40), a
    // midpoint of (281, 400) becomes x = 381 and y = 900 - 440 = 460. Layout runs first so that
    // the bounds are current.
    void clickView(mac::View& view) {
        window->layoutIfNeeded();
        mac::Rect inWindow = view.convertTo(view.bounds(), nullptr);
        mac::Rect frame = window->frame();
        scene->click({frame.minX() + inWindow.midX(), 900 - (frame.minY() + inWindow.midY())});
    }

    // Types a message and an address into the form as the user does and presses Return.
    void typeAndSend(const std::string& message, const std::string& email) {
        clickView(*page.message);
        scene->type(message);
        // The address is filled in last so that Return is pressed there. In the message a newline
        // is part of the text, as the two-line idea sent below shows.
        clickView(*page.email);
        scene->type(email);
        scene->press(mac::KeyCode::returnKey);
        settleRequests();
    }

    std::string status() const { return page.status->stringValue(); }
    // Both colours are resolved for the same appearance, so their components are compared rather
    // than two dynamic colours.
    bool statusIsRed() const {
        return page.status->textColor().resolved(mac::Appearance::aqua) ==
               mac::Color::systemRed().resolved(mac::Appearance::aqua);
    }

    // The callback only counts its calls. It captures the fixture, and reviewsShown is initialised
    // after page, so the page's constructor must not call it.
    FeedbackPage page{[this] { ++reviewsShown; }, 0.5};
    std::shared_ptr<mac::Window> window;
    int reviewsShown = 0;
};

TEST(FeedbackKinds, SendBugFeatureAndFeedbackInOrder) {
    std::vector<std::string> sent;
    for (auto kind : FeedbackPage::Kind::allCases)
        sent.emplace_back(FeedbackPage::Kind(kind).apiName());
    EXPECT_EQ(sent, (std::vector<std::string>{"bug", "feature", "feedback"}));
    // Raw values run from 0 to 2, so 3 gives nothing. Value 1 has two names: "feature" goes to the
    // site, while "idea" is the word used in the thank-you line.
    EXPECT_FALSE(FeedbackPage::Kind::fromRawValue(3));
    EXPECT_EQ(FeedbackPage::Kind::fromRawValue(1)->sentName(), "idea");
}

TEST_F(FeedbackPageTest, AnIdeaTypedAndSentWithReturnReachesTheSiteTrimmed) {
    // The count is asserted, not merely expected, because the cards are indexed below.
    ASSERT_EQ(page.kindCards.size(), 3u);
    EXPECT_EQ(page.message->placeholder, FeedbackPage::Kind(FeedbackPage::Kind::bug).prompt());
    clickView(*page.kindCards[1]);
    EXPECT_EQ(page.kind, FeedbackPage::Kind::feature);
    EXPECT_TRUE(page.kindCards[1]->isSelected());
    EXPECT_FALSE(page.kindCards[0]->isSelected());
    EXPECT_EQ(page.kindCards[1]->accessibilityValue(), "selected");
    EXPECT_EQ(page.message->placeholder, FeedbackPage::Kind(FeedbackPage::Kind::feature).prompt());

    // Spaces at both ends must go, while the line break inside the message must stay.
    typeAndSend("  Alt-Tab for tabs\nplease  ", "  me@example.com  ");
    const auto sent = bodies("/api/feedback");
    ASSERT_EQ(sent.size(), 1u);
    // The whole object is compared, so an additional key, such as an image when no picture is
    // attached, would fail here too.
    EXPECT_EQ(sent[0], (nlohmann::json{{"kind", "feature"},
                                       {"message", "Alt-Tab for tabs\nplease"},
                                       {"email", "me@example.com"},
                                       {"version", "2.4"},
                                       {"build", "310"},
                                       {"macos", "Version 15.5 (Build 24F74)"},
                                       {"mac", "Mac15,3 (Intel)"}}));
    EXPECT_EQ(status(), "Thanks! Your idea has been sent.");
    EXPECT_FALSE(statusIsRed());
    // A successful send empties the message but leaves the kind selected, and it stores the
    // trimmed address for next time.
    EXPECT_EQ(page.message->string(), "");
    EXPECT_EQ(page.kind, FeedbackPage::Kind::feature);
    EXPECT_EQ(mac::Preferences::standard().text(FeedbackPage::emailKey), "me@example.com");
    EXPECT_TRUE(page.send->isEnabled());

    // A rebuild keeps the kind and reads the stored address.
    page.email->setStringValue("typed but never sent");
    // The field's unsent text is lost here: the rebuilt field is filled from the preference
    // written by the earlier send.
    rebuild();
    EXPECT_TRUE(page.kindCards[1]->isSelected());
    EXPECT_EQ(page.email->stringValue(), "me@example.com");
}

TEST_F(FeedbackPageTest, ValidationComesBeforeSending) {
    // The message is checked before the address: the second row has both wrong and gets the
    // message's complaint. An address of spaces alone counts as none and is allowed, while one
    // without an @ or without a dot after it is refused.
    struct Case {
        std::string message, email, status;
        bool sent;
    } cases[] = {
        {" \n  \n", "me@example.com", "Please write a few words first.", false},
        {"", "bad", "Please write a few words first.", false},
        {"It broke", "me@example", "That email address doesn't look right.", false},
        {"It broke", "me.example.com", "That email address doesn't look right.", false},
        {"It broke", "   ", "Thanks! Your report has been sent.", true},
    };
    // Running total of requests expected so far; adding the bool adds 1 for a row that sends and 0
    // for one that does not.
    size_t sent = 0;
    for (const auto& c : cases) {
        page.message->setString(c.message);
        page.email->setStringValue(c.email);
        // Removing the key in each round makes its presence afterwards tell whether this very
        // submit stored an address.
        mac::Preferences::standard().remove(FeedbackPage::emailKey);
        page.submit();
        settleRequests();
        sent += c.sent;
        EXPECT_EQ(status(), c.status) << c.message << " / " << c.email;
        EXPECT_EQ(statusIsRed(), !c.sent) << c.message;
        EXPECT_EQ(bodies("/api/feedback").size(), sent) << c.message;
        EXPECT_EQ(mac::Preferences::standard().contains(FeedbackPage::emailKey), c.sent) << c.message;
    }
    // Sending without an address still sends the field and writes the preference, both as empty
    // text.
    EXPECT_EQ(bodies("/api/feedback").back()["email"], "");
    EXPECT_EQ(mac::Preferences::standard().text(FeedbackPage::emailKey), "");
}

TEST_F(FeedbackPageTest, RepliesAreReportedInTheStatusLine) {
    using Failure = mac::sim::SiteStandIn::Failure;
    // Each row scripts one answer of the site and the status line it must lead to. An "ok" of
    // false counts as a failure even with status 200, and an answer without a usable error text
    // falls back to the general advice to try again.
    struct Case {
        const char* name;
        std::function<void()> prepare;
        std::string status;
    } cases[] = {
        {"200 ok", [&] { site->reply("/api/feedback", 200, R"({"ok":true})"); },
         "Thanks! Your report has been sent."},
        {"200 with error", [&] { site->reply("/api/feedback", 200, R"({"ok":false,"error":"Slow down"})"); },
         "Couldn't send: Slow down"},
        {"500 with error", [&] { site->reply("/api/feedback", 500, R"({"ok":false,"error":"Broken"})"); },
         "Couldn't send: Broken"},
        {"empty body", [&] { site->reply("/api/feedback", 200, ""); },
         "Couldn't send: Please try again in a moment."},
        {"not JSON", [&] { site->reply("/api/feedback", 200, "<html>"); },
         "Couldn't send: Please try again in a moment."},
        {"wrong content type", [&] { site->fail("/api/feedback", Failure::wrongContentType); },
         "Couldn't send: Please try again in a moment."},
        {"time-out", [&] { site->fail("/api/feedback", Failure::timeOut); },
         "Couldn't send: The request timed out."},
    };
    for (const auto& c : cases) {
        c.prepare();
        // Set again in each round because a successful send empties the message, and an empty one
        // would stop at validation.
        page.message->setString("It broke");
        page.submit();
        // The status and the disabled button are checked before the loop runs, so submit() has to
        // set both itself, not wait for the reply.
        EXPECT_EQ(status(), "Sending…") << c.name;
        EXPECT_FALSE(page.send->isEnabled()) << c.name;
        settleRequests();
        // A held request lets virtual time run on to its time-out.
        mac::mainLoop().runUntil([&] { return status() != "Sending…"; }, 60);
        EXPECT_EQ(status(), c.status) << c.name;
        EXPECT_TRUE(page.send->isEnabled()) << c.name;
    }
    EXPECT_EQ(page.message->string(), "It broke") << "kept after a failure";

    // Refused: nothing listens at the site's address.
    site.reset();
    // The message is still "It broke" after the time-out, so this submit passes validation and
    // reaches the network.
    page.submit();
    settleRequests();
    EXPECT_TRUE(status().starts_with("Couldn't send: ")) << status();
    // The system's wording is not fixed here; it is enough that some reason follows the prefix.
    EXPECT_GT(status().size(), std::string("Couldn't send: ").size());
    EXPECT_TRUE(statusIsRed());
}

// Whatever the site sends as its "error", the status line shows one bounded line of text.
TEST_F(FeedbackPageTest, TheSitesErrorTextIsBoundedInTheStatusLine) {
    // Each row pairs the raw error text the site sends with the text expected after the prefix.
    for (const auto& row : test::siteErrorTexts()) {
        SCOPED_TRACE(row.what);
        site->reply("/api/feedback", 400, test::siteErrorReply(row.error));
        page.message->setString("It broke");
        page.submit();
        // Waits on the status itself, for at most 60 seconds of the loop's time, so that a reply
        // that never came would end in a failed check and not a hang.
        mac::mainLoop().runUntil([&] { return status() != "Sending…"; }, 60);
        EXPECT_EQ(status(), "Couldn't send: " + row.shown);
        EXPECT_TRUE(statusIsRed());
    }
    // A failure of the connection gives the system's own words.
    site->presentUntrustedCertificate(true);
    // No new message is needed: the failures above left the last one in the form.
    page.submit();
    mac::mainLoop().runUntil([&] { return status() != "Sending…"; }, 60);
    EXPECT_TRUE(status().starts_with("Couldn't send: The certificate for this server is invalid."))
        << status();
}

TEST_F(FeedbackPageTest, ASecondReturnWhileSendingSendsNothing) {
    // The time-out keeps the first request open, so the second plain Return finds the page still
    // sending and must not add another body.
    site->fail("/api/feedback", mac::sim::SiteStandIn::Failure::timeOut);
    clickView(*page.message);
    scene->type("It broke");
    scene->press(mac::KeyCode::returnKey, command);  // not Send: Command-Return is no key equivalent
    clickView(*page.email);
    scene->press(mac::KeyCode::returnKey);
    scene->press(mac::KeyCode::returnKey);
    settleRequests();
    EXPECT_EQ(bodies("/api/feedback").size(), 1u);
}

TEST_F(FeedbackPageTest, APastedScreenshotIsSentShrunkAndARebuildDropsIt) {
    mac::Pasteboard::general().clearContents();
    // At 2880 × 1800 the picture is over the 1600-pixel limit, so the same test also covers the
    // shrinking.
    mac::Pasteboard::general().setData(mac::PasteboardType::png, pngOf(2880, 1800));
    clickView(*page.message);
    scene->press(mac::KeyCode::v, command);
    EXPECT_EQ(page.message->string(), "") << "the picture is not inserted";
    settleRequests();  // the decode
    ASSERT_TRUE(page.image);
    EXPECT_EQ(page.drop->title().stringValue(), "Screenshot attached");
    EXPECT_EQ(page.drop->subtitle().stringValue(), "2880 \u00d7 1800 pixels; shrunk before sending");
    // The two buttons trade places: Remove shows while a picture is attached, Add while there is
    // none.
    EXPECT_FALSE(page.drop->removeButton().isHidden());
    EXPECT_TRUE(page.drop->addButton().isHidden());

    scene->type("See the picture");
    clickView(*page.send);
    settleRequests();
    const auto sent = bodies("/api/feedback");
    ASSERT_EQ(sent.size(), 1u);
    // The picture travels inside the JSON body as Base64 text, so it is decoded twice: first to
    // JPEG bytes, then to pixels.
    auto jpeg = Base64::decode(sent[0]["image"].get<std::string>());
    ASSERT_TRUE(jpeg);
    auto decoded = mac::ImageData::decode(*jpeg);
    ASSERT_TRUE(decoded);
    // The longer side goes from 2880 to 1600, a factor of 5/9, and 1800 × 5/9 gives 1000.
    EXPECT_EQ(decoded->width(), 1600);
    EXPECT_EQ(decoded->height(), 1000);
    EXPECT_FALSE(page.image) << "cleared after the send";
    EXPECT_FALSE(page.drop->hasPicture());

    // Attached again, then the page is rebuilt: the picture goes, the text stays.
    page.drop->update(mac::Picture(*mac::ImageData::decode(pngOf(40, 30))));
    page.message->setString("Still here");
    rebuild();
    EXPECT_FALSE(page.image);
    EXPECT_FALSE(page.drop->hasPicture());
    EXPECT_EQ(page.message->string(), "Still here");
}

TEST_F(FeedbackPageTest, TheWellTakesPicturesFromThePanelAndDropsAndRefusesOtherFiles) {
    // One reference serves the whole test because rebuild() is not called in it.
    auto& drop = *page.drop;
    const auto png = home->home().desktop() / "Shot.png";
    const auto text = home->home().desktop() / "notes.txt";
    {
        auto bytes = pngOf(640, 400);
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // on disk before the panel hands out its path.
        std::ofstream(png, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
        std::ofstream(text) << "not a picture";
    }
    // "Add a Screenshot…" opens the same panel as "Choose Image…".
    mac::sim::ModalScript::choosePaths({png.string()});
    // The panel's answer is scripted before the click, since the click is what opens the panel.
    clickView(drop.addButton());
    settleRequests();  // the decode
    ASSERT_TRUE(page.image);
    EXPECT_EQ(drop.subtitle().stringValue(), "640 \u00d7 400 pixels; shrunk before sending");

    clickView(drop.removeButton());
    EXPECT_FALSE(page.image);
    EXPECT_FALSE(drop.addButton().isHidden());
    EXPECT_TRUE(drop.removeButton().isHidden());

    // A file that is no picture changes nothing.
    mac::sim::ModalScript::choosePaths({text.string()});
    clickView(drop.addButton());
    EXPECT_FALSE(page.image);

    // Paste without a picture on the clipboard beeps.
    page.drop->update(mac::Picture(*mac::ImageData::decode(pngOf(10, 10))));
    mac::Pasteboard::general().clearContents();
    mac::Pasteboard::general().setString("text");
    // The count keeps rising from test to test, so only the difference made by this click is
    // compared.
    const int beeps = mac::AppWindows::beepCount();
    clickView(drop.pasteButton());
    EXPECT_EQ(mac::AppWindows::beepCount(), beeps + 1);

    // A drag carrying a PNG file is taken; one carrying a text file is refused.
    auto dragging = mac::Pasteboard::named("Apple CFPasteboard drag");
    dragging.clearContents();
    dragging.setString("file://" + text.string(), mac::PasteboardType::fileURL);
    // The well has to refuse at both stages, when the drag enters and when it is dropped, since a
    // drop is asked for separately.
    EXPECT_FALSE(drop.draggingEntered(dragging));
    EXPECT_FALSE(drop.performDragOperation(dragging));
    dragging.clearContents();
    dragging.setString("file://" + png.string(), mac::PasteboardType::fileURL);
    EXPECT_TRUE(drop.draggingEntered(dragging));
    EXPECT_TRUE(drop.performDragOperation(dragging));
    // performDragOperation() answers true once the file is taken; its size line appears only after
    // the decode, and then replaces the 10 × 10 picture attached above.
    settleRequests();
    EXPECT_EQ(drop.subtitle().stringValue(), "640 \u00d7 400 pixels; shrunk before sending");
}

TEST_F(FeedbackPageTest, KindCardsActOnlyOnAReleaseInsideOrAPress) {
    auto& card = *page.kindCards[2];
    const mac::Rect inWindow = card.convertTo(card.bounds(), nullptr);
    const mac::Rect frame = window->frame();
    // The same conversion as in clickView(), done by hand because the press and the release must
    // land on different points.
    const mac::Point inside{frame.minX() + inWindow.midX(), 900 - (frame.minY() + inWindow.midY())};
    scene->mouseDown(inside);
    // The release is 300 away from the press, outside the card, so the kind stays at the bug it
    // starts with.
    scene->mouseUp({inside.x, inside.y + 300});
    EXPECT_EQ(page.kind, FeedbackPage::Kind::bug);
    // The accessibility press has no position and so selects at once, without a mouse release.
    EXPECT_TRUE(card.accessibilityPerformPress());
    EXPECT_EQ(page.kind, FeedbackPage::Kind::feedback);
    EXPECT_EQ(card.accessibilityRole(), mac::Role::radioButton);
}

TEST_F(FeedbackPageTest, TextPastesAsTextEvenWithAPictureBeside) {
    // A single pasteboard item offers both forms, as an application may when it copies rich
    // content. The text must win, and the picture must not be attached as well.
    mac::PasteboardItem item;
    item.setString(mac::PasteboardType::string, "words");
    item.setData(mac::PasteboardType::png, pngOf(20, 20));
    mac::Pasteboard::general().clearContents();
    mac::Pasteboard::general().writeItems({item});
    clickView(*page.message);
    scene->press(mac::KeyCode::v, command);
    EXPECT_EQ(page.message->string(), "words");
    EXPECT_FALSE(page.image);

    // Without a callback an image alone does nothing.
    PlaceholderTextView plain;
    mac::Pasteboard::general().clearContents();
    mac::Pasteboard::general().setData(mac::PasteboardType::png, pngOf(20, 20));
    plain.paste();
    EXPECT_EQ(plain.string(), "");
}

TEST_F(FeedbackPageTest, TheLeaveAReviewButtonOpensTheReviewWindow) {
    mac::Button* button = nullptr;
    // Looks the button up by its title among all the views in the window; a renamed button leaves
    // the pointer null and stops the test before it is used.
    for (mac::View* view : mac::allViews(window->contentView()))
        if (auto* b = dynamic_cast<mac::Button*>(view); b && b->title() == "Leave a Review…")
            button = b;
    ASSERT_NE(button, nullptr);
    clickView(*button);
    EXPECT_EQ(reviewsShown, 1);
}

// The PNG `png` with its header declaring `width` × `height` pixels, its checksum mended.
std::vector<uint8_t> declaringPng(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
    // In a PNG the width is at bytes 16 to 19 and the height at 20 to 23, highest byte first.
    // 20000 is 0x4E20 and so becomes 00 00 4E 20. The input must hold the whole header, at least
    // 33 bytes.
    for (int i = 0; i < 4; ++i) {
        png[16 + i] = uint8_t(width >> (24 - 8 * i));
        png[20 + i] = uint8_t(height >> (24 - 8 * i));
    }
    // The CRC-32 that PNG uses, covering the chunk's type and data: 4 + 13 = 17 bytes, from 12 to
    // 28. Without a matching checksum a decoder could refuse the file as damaged, and the test
    // would not show that its size was the reason.
    uint32_t crc = 0xffffffffu;
    for (size_t at = 12; at < 29; ++at) {
        crc ^= png[at];
        // Subtracting the lowest bit from zero gives a mask of all ones or all zeros, so the
        // polynomial is mixed in only when the bit shifted out is 1.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    crc ^= 0xffffffffu;
    // The checksum follows the header data directly, at bytes 29 to 32, again highest byte first.
    for (int i = 0; i < 4; ++i)
        png[29 + i] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

// A picture is sized from its header before it is decoded, and one of more than 100 megapixels
// is refused, whatever its bytes weigh.
TEST(FeedbackScreenshot, APictureDeclaringOverAHundredMegapixelsIsRefused) {
    mac::Bitmap small(40, 30);
    const auto png = pngOf(40, 30);
    using Size = mac::ImageData::PixelSize;
    // size is what the header declares, or nothing when it cannot be read. 10001 × 10000 is
    // 100,010,000 pixels, just over the limit, while 20000 × 20000 is 400 million. The header cut
    // at 20 bytes ends after the width, so no height can be read.
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
        std::optional<std::pair<uint64_t, uint64_t>> size;
        bool accepted;
    } rows[] = {
        {"a PNG", png, std::pair<uint64_t, uint64_t>{40, 30}, true},
        {"a JPEG", mac::ImageData::encodeJPEG(small, 0.8), std::pair<uint64_t, uint64_t>{40, 30}, true},
        {"a PNG declaring 20000 × 20000", declaringPng(png, 20000, 20000),
         std::pair<uint64_t, uint64_t>{20000, 20000}, false},
        {"a PNG declaring 10001 × 10000", declaringPng(png, 10001, 10000),
         std::pair<uint64_t, uint64_t>{10001, 10000}, false},
        {"a header cut short", std::vector<uint8_t>(png.begin(), png.begin() + 20), std::nullopt, false},
        {"not a picture", std::vector<uint8_t>{'G', 'I', 'F', '8', '9', 'a', 0, 0}, std::nullopt, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<Size> size = mac::ImageData::declaredSize(row.bytes);
        EXPECT_EQ(size.has_value(), row.size.has_value());
        // A mismatch has already been reported above; this guard only keeps an empty optional from
        // being read.
        if (size && row.size) {
            EXPECT_EQ(size->width, row.size->first);
            EXPECT_EQ(size->height, row.size->second);
        }
        // A size can be readable and the picture still refused, as in both oversized rows.
        EXPECT_EQ(PasteboardImage::decode(row.bytes).has_value(), row.accepted);
    }
}

TEST(FeedbackScreenshot, IsShrunkToAtMost1600PixelsTruncated) {
    // The scaled sides are cut, not rounded: 3000 × 2000 gives 2000 × 1600 / 3000 = 1066.67, sent
    // as 1066. For 2156 wide the scaled width lands a hair under 1600 and is cut to 1599. 800 ×
    // 600 already fits and is not enlarged.
    struct Case {
        int width, height, sentWidth, sentHeight;
    } cases[] = {
        {2880, 1800, 1600, 1000}, {3000, 2000, 1600, 1066}, {800, 600, 800, 600},
        {2156, 1000, 1599, 742},  {1000, 3000, 533, 1600},
    };
    for (const auto& c : cases) {
        auto data = FeedbackPage::jpeg(mac::Picture(mac::Bitmap(c.width, c.height)));
        ASSERT_TRUE(data) << c.width;
        auto decoded = mac::ImageData::decode(*data);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->width(), c.sentWidth) << c.width << "x" << c.height;
        EXPECT_EQ(decoded->height(), c.sentHeight) << c.width << "x" << c.height;
    }
    // No JPEG comes from an empty picture, nor from one whose shorter side vanishes: 4000 × 1 is
    // scaled by 0.4, and a height of 0.4 is cut to 0.
    EXPECT_FALSE(FeedbackPage::jpeg(mac::Picture()));
    EXPECT_FALSE(FeedbackPage::jpeg(mac::Picture(mac::Bitmap(4000, 1))));  // 1600 × 0
}

// Pictures are decoded off the main thread: the page shows one once its decode is done, and one
// that cannot be used leaves the attached picture as it was and says why on the status line.
TEST_F(FeedbackPageTest, APictureShowsAfterItsDecodeAndABadOneSaysWhy) {
    const auto png = pngOf(640, 400);
    const auto jpegFile = home->home().desktop() / "Photo.jpg";
    {
        auto bytes = mac::ImageData::encodeJPEG(mac::Bitmap(300, 200), 0.8);
        std::ofstream(jpegFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
    }
    // Both texts are taken from the code under test, so rewording a refusal does not break the
    // rows; what is checked is which refusal appears.
    const std::string tooLarge(PasteboardImage::refusalText(PasteboardImage::Refusal::tooLarge));
    const std::string unreadable(PasteboardImage::refusalText(PasteboardImage::Refusal::unreadable));
    enum class Way { pasteIntoMessage, pasteButton, drop };
    struct Row {
        const char* what;
        Way way;
        std::vector<uint8_t> png;                   // on the pasteboard as PNG data, unless empty
        std::optional<std::filesystem::path> file;  // on the pasteboard as a file URL
        std::string subtitle;                       // the well's size line afterwards
        std::string refusal;                        // the status line afterwards
    } rows[] = {
        {"a PNG pasted into the message", Way::pasteIntoMessage, png, std::nullopt,
         "640 \u00d7 400 pixels; shrunk before sending", ""},
        {"a JPEG file pasted with the button",
         Way::pasteButton,
         {},
         jpegFile,
         "300 \u00d7 200 pixels; shrunk before sending",
         ""},
        {"a JPEG file dropped", Way::drop, {}, jpegFile, "300 \u00d7 200 pixels; shrunk before sending", ""},
        {"a PNG declaring 20000 \u00d7 20000 pasted", Way::pasteIntoMessage, declaringPng(png, 20000, 20000),
         std::nullopt, "", tooLarge},
        {"a PNG declaring 20000 \u00d7 20000 dropped", Way::drop, declaringPng(png, 20000, 20000),
         std::nullopt, "", tooLarge},
        {"a PNG cut short pasted with the button", Way::pasteButton,
         std::vector<uint8_t>(png.begin(), png.begin() + 40), std::nullopt, "", unreadable},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // Each row starts with a known 10 × 10 picture attached, so a refusal can be seen to leave
        // it and an accepted picture to replace it.
        page.drop->update(mac::Picture(*mac::ImageData::decode(pngOf(10, 10))));
        const std::string before = page.drop->subtitle().stringValue();
        // A drop reads the drag pasteboard, both kinds of paste the general one.
        auto board = row.way == Way::drop ? mac::Pasteboard::named("Apple CFPasteboard drag")
                                          : mac::Pasteboard::general();
        board.clearContents();
        if (!row.png.empty())
            board.setData(mac::PasteboardType::png, row.png);
        if (row.file)
            board.setString("file://" + row.file->string(), mac::PasteboardType::fileURL);
        switch (row.way) {
            case Way::pasteIntoMessage:
                clickView(*page.message);
                scene->press(mac::KeyCode::v, command);
                break;
            case Way::pasteButton:
                clickView(page.drop->pasteButton());
                break;
            case Way::drop:
                EXPECT_TRUE(page.drop->draggingEntered(board));
                EXPECT_TRUE(page.drop->performDragOperation(board));
                break;
        }
        settleRequests();  // the decode
        EXPECT_FALSE(page.drop->isDecoding());
        EXPECT_EQ(page.message->string(), "");
        if (row.refusal.empty()) {
            // The accepted rows come before the refused ones, so the status line is still empty
            // here. An accepted row added after a refusal would also require the new picture to
            // clear the old message.
            EXPECT_EQ(page.drop->subtitle().stringValue(), row.subtitle);
            EXPECT_EQ(status(), "");
        } else {
            EXPECT_EQ(page.drop->subtitle().stringValue(), before) << "the attached picture stays";
            EXPECT_EQ(status(), row.refusal);
            EXPECT_TRUE(statusIsRed());
            // Two rows end in this refusal; checking the way as well limits the call to one of
            // them.
            if (row.refusal == tooLarge && row.way == Way::drop)
                test::writeLightAndDark(*window, "feedback-picture-too-large");
        }
        // Whatever the outcome, the page's picture and the well's size line must describe the same
        // picture: after a refusal, both still say 10 × 10.
        ASSERT_TRUE(page.image);
        EXPECT_EQ(page.drop->subtitle().stringValue(), std::to_string(page.image->pixelWidth()) + " \u00d7 " +
                                                           std::to_string(page.image->pixelHeight()) +
                                                           " pixels; shrunk before sending");
    }

    // A choice made while a picture is decoded wins over it: Remove, then the decode ends.
    auto source = PasteboardImage::fileSource(jpegFile.string());
    ASSERT_TRUE(source);
    // take() only starts the decode, and the loop has not run yet, so the well must still be
    // decoding on the next line.
    page.drop->take(*source);
    EXPECT_TRUE(page.drop->isDecoding());
    page.drop->removeButton().performClick();
    // Lets the abandoned decode finish; its late result must be dropped instead of bringing the
    // picture back.
    settleRequests();
    EXPECT_FALSE(page.image);
    EXPECT_FALSE(page.drop->hasPicture());

    // Send chosen while a picture is decoded waits for it, and the picture goes with the message.
    page.drop->take(*source);
    page.message->setString("See the photo");
    // The status changes at once, although the request itself has to wait until the picture is
    // ready.
    page.submit();
    EXPECT_EQ(status(), "Sending…");
    settleRequests();
    const auto sent = bodies("/api/feedback");
    // The rows above only attached pictures, so this is the first body the site has received in
    // this test.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].contains("image"));
    EXPECT_EQ(status(), "Thanks! Your report has been sent.");

    // A file named as a picture that is none, chosen in the panel, is refused at once.
    const auto fake = home->home().desktop() / "fake.png";
    std::ofstream(fake) << "not a picture";
    mac::sim::ModalScript::choosePaths({fake.string()});
    clickView(page.drop->addButton());
    // Read without settling first, so the refusal has to come during the click and not from a
    // later decode.
    EXPECT_EQ(status(), unreadable);
    EXPECT_FALSE(page.image);
}

// What follows "Couldn't send: " is always some readable text, whatever the failure carries.
TEST(FeedbackFailureReason, IsAlwaysReadable) {
    const std::string tryAgain(OutsideText::tryAgainText);
    // Each response is handed straight to failureReason(), with no request made. Markup is
    // stripped before a text is judged: "<b>Nope</b>" leaves "Nope", while "<i> </i>" leaves only
    // a space and so gives the general advice. An oversized reply gets that advice too, in place
    // of its own error text.
    struct Row {
        const char* what;
        mac::WebResponse response;
        std::string reason;
    } rows[] = {
        {"the system's text",
         {.failure = mac::WebFailure::noConnection, .error = "Could not connect to the server."},
         "Could not connect to the server."},
        {"a system text with nothing readable",
         {.failure = mac::WebFailure::other, .error = " \n\t<br> "},
         tryAgain},
        {"a reply too long to read", {.failure = mac::WebFailure::tooLarge, .error = "too large"}, tryAgain},
        {"the site's error",
         {.received = true, .status = 400, .body = R"({"ok":false,"error":"<b>Nope</b>"})"},
         "Nope"},
        {"an error with nothing readable",
         {.received = true, .status = 400, .body = R"({"error":"<i> </i>"})"},
         tryAgain},
        {"no error", {.received = true, .status = 500, .body = "<html>busy</html>"}, tryAgain},
    };
    for (const auto& row : rows)
        EXPECT_EQ(FeedbackPage::failureReason(row.response), row.reason) << row.what;
}

TEST(FeedbackColoursTest, FollowTheAppearance) {
    // The light colours are opaque. The dark ones are white at low opacity, 0.11 for the fill and
    // 0.20 for the border, so what lies beneath shows through.
    EXPECT_EQ(fieldFill().resolved(mac::Appearance::aqua), (mac::RGBA{1, 1, 1, 1}));
    EXPECT_EQ(fieldFill().resolved(mac::Appearance::darkAqua), (mac::RGBA{1, 1, 1, 0.11}));
    EXPECT_EQ(fieldBorder().resolved(mac::Appearance::aqua), (mac::RGBA{0.78, 0.78, 0.80, 1}));
    EXPECT_EQ(fieldBorder().resolved(mac::Appearance::darkAqua), (mac::RGBA{1, 1, 1, 0.20}));
}

}  // namespace
}  // namespace cv

namespace cv {
namespace {

// Corvalen itself, so that a quit and a relaunch are the application's own.
class FeedbackDraftTest : public test::ReviewAppScene {
  protected:
    // Shows the settings at the feedback section and lays them out so that clicks land. The page
    // returned belongs to the delegate, so the reference is dead after quitAndRelaunch() and has
    // to be fetched again.
    FeedbackPage& openFeedback() {
        delegate->settings.show(SettingsSection::feedback);
        scene->settle();
        delegate->settings.window()->layoutIfNeeded();
        return delegate->feedback;
    }
    // Goes through the application's own quit steps, destroys the delegate and launches a new one;
    // only what was written to the preferences carries over. An ASSERT here leaves this helper
    // only, and the calling test goes on.
    void quitAndRelaunch() {
        ASSERT_TRUE(chooseFromStatusMenu("Quit Corvalen"));
        ASSERT_TRUE(delegate->terminateRequested());
        delegate->applicationWillTerminate();
        delegate.reset();
        launch();
    }
};

TEST_F(FeedbackDraftTest, TheMessageAndItsKindSurviveAQuitUntilTheyAreSent) {
    launch();
    FeedbackPage& page = openFeedback();
    clickView(*page.kindCards.at(1));
    clickView(*page.message);
    scene->type("Half a thought");
    // Waits half a second past the delay after which a draft is stored, so the timer has surely
    // fired.
    scene->wait(FeedbackPage::draftDelay + 0.5);
    EXPECT_TRUE(mac::Preferences::standard().contains(FeedbackPage::draftKey)) << "kept shortly after typing";
    // No wait follows, so these words can reach the preferences only through the quit.
    scene->type(" and the rest");

    // The last words, typed just before the quit, are kept by the quit itself.
    quitAndRelaunch();
    // A new reference, since the first page went away with the old delegate.
    FeedbackPage& again = openFeedback();
    EXPECT_EQ(again.message->string(), "Half a thought and the rest");
    EXPECT_EQ(again.kind.rawValue(), int(FeedbackKind::feature));
    EXPECT_TRUE(again.kindCards.at(1)->isSelected());

    // A failed send keeps the draft; a successful one clears it.
    site->reply("/api/feedback", 500, R"({"ok":false,"error":"Broken"})");
    again.submit();
    settleRequests();
    EXPECT_TRUE(mac::Preferences::standard().contains(FeedbackPage::draftKey));
    site->reply("/api/feedback", 200, R"({"ok":true})");
    // The failed send left the message in the form, so the same text can be sent again without
    // typing.
    again.submit();
    settleRequests();
    EXPECT_EQ(again.status->stringValue(), "Thanks! Your idea has been sent.");
    EXPECT_FALSE(mac::Preferences::standard().contains(FeedbackPage::draftKey));
    // Quitting also saves drafts, so a second relaunch shows that an already sent message is not
    // written back.
    quitAndRelaunch();
    EXPECT_EQ(openFeedback().message->string(), "");
}

}  // namespace
}  // namespace cv
