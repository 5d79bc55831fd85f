#include "main/uitests/KeepOnTopTest.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "main/core/app/AXHelpers.h"
#include "main/core/keys/PostedEvents.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/PinnedWindow.h"
#include "main/placement/WindowFrames.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/uitests/ExclusionLift.h"
#include "main/uitests/ScriptedKeys.h"
#include "main/uitests/TextEditDocuments.h"
#include "main/windows/WindowPreviews.h"
#include "platform/KeyCodes.h"
#include "platform/WindowCapture.h"
#include "platform/ui/Bitmap.h"

namespace cv {

namespace fs = std::filesystem;

namespace {

using scriptedKeys::controlOption;

// A left-button event of the self-test's own at `at`, with `flags` held.
void postMouse(mac::EventType type, mac::Point at, uint64_t flags = 0) {
    auto event = mac::Event::mouse(ownEventSource(), type, at, mac::MouseButton::left);
    event.setFlags(flags);
    mac::postEvent(event);
}

const char* const pinsName = "⌃⌥T pins the window you're in";
const char* const followName =
    "The border keeps to the window while it's dragged, by its title bar or with ⌃⌥";
const char* const copyName = "A window over it shows the live copy";
const char* const clickName = "Clicking the copy brings the real window forward";
const char* const againName = "⌃⌥T again lets it go";
// The pinned document's one line.
constexpr std::string_view pinnedText = "Keep me on top";

// What the pin's panel shows as a person sees it: the ring of the border in the chosen colour
// on every side, and in the middle either the real window (nothing drawn) or the copy.
struct PinLook {
    bool ring = false;
    bool middleClear = false;
    std::string detail;
};

PinLook pinLook(const PinnedWindow& pin) {
    PinLook look;
    const auto image = mac::WindowCapture::ownWindowImage(static_cast<uint32_t>(pin.panel().windowNumber()));
    if (!image) {
        look.detail = "no picture of the pin";
        return look;
    }
    const mac::Bitmap pixels = mac::Bitmap::fromImage(*image);
    const mac::Rect frame = pin.panel().frame();
    if (pixels.empty() || frame.width() <= 0) {
        look.detail = "an empty picture of the pin";
        return look;
    }
    const double scale = pixels.width() / frame.width();
    auto at = [&](double x, double y) {
        return pixels.pixel(static_cast<int>(x * scale), static_cast<int>(y * scale));
    };
    const double b = KeepOnTop::border();
    const double w = frame.width(), h = frame.height();
    const mac::RGBA wanted =
        KeepOnTop::colour(KeepOnTop::borderColour()).resolved(pin.panel().effectiveAppearance());
    auto near = [&](const mac::RGBA& c) {
        return c.a > 0.5 && std::abs(c.r - wanted.r) < 0.1 && std::abs(c.g - wanted.g) < 0.1 &&
               std::abs(c.b - wanted.b) < 0.1;
    };
    const mac::RGBA middle = at(w / 2, h / 2);
    look.middleClear = middle.a < 0.05;
    if (b <= 0) {
        // The user has the border switched off: nothing rings the window.
        look.ring = at(0.5, h / 2).a < 0.05;
        look.detail = "border off";
        return look;
    }
    int sides = 0;
    for (const auto& [x, y] :
         {std::pair{b / 2, h / 2}, {w - b / 2, h / 2}, {w / 2, b / 2}, {w / 2, h - b / 2}})
        sides += near(at(x, y)) ? 1 : 0;
    look.ring = sides == 4;
    look.detail = "border on " + std::to_string(sides) + " of 4 sides";
    return look;
}

}  // namespace

SelfTestPart KeepOnTopTest::part(RunningApp& app) {
    return {"keepontop",
            [&app](const fs::path& folder) { KeepOnTopTest(app).run(folder); },
            true,
            checkNames(),
            {}};
}

std::vector<std::string> KeepOnTopTest::checkNames() {
    return {pinsName, followName, copyName, clickName, againName};
}

void KeepOnTopTest::skipAll(const std::string& reason) {
    for (const auto& name : checkNames())
        app_.selfTest.log().report("SKIP  " + name + "  (" + reason + ")");
}

std::shared_ptr<PinnedWindow> KeepOnTopTest::ownPin() const {
    for (const auto& pin : app_.keepOnTop.pins())
        if (pin->app.processIdentifier() == textEditPid_ &&
            std::find(userPins_.begin(), userPins_.end(), pin) == userPins_.end())
            return pin;
    return nullptr;
}

void KeepOnTopTest::unpinOwn() {
    // Only the test's own pin goes; the user's pins stay, and one the test's pin pushed out comes
    // back.
    if (auto pin = ownPin())
        app_.keepOnTop.unpin(pin);
    for (const auto& pin : userPins_) {
        const auto& pins = app_.keepOnTop.pins();
        if (std::find(pins.begin(), pins.end(), pin) == pins.end() && pin->app.isTerminated() == false)
            app_.keepOnTop.pin({pin->element, pin->windowID, pin->app});
    }
}

void KeepOnTopTest::run(const fs::path& folder) {
    if (!WindowPreviews::permitted()) {
        skipAll("needs Screen Recording");
        return;
    }
    if (TextEditDocuments::textEditRuns()) {
        skipAll("TextEdit is already open");
        return;
    }
    auto location = TextEditDocuments::textEditLocation();
    if (!location)
        return;
    app_.selfTest.panel().step("Testing keep on top");
    // ⌃⌥T stands aside in an excluded application: a user's exclusion of TextEdit is lifted meanwhile.
    ExclusionLift lift(app_.core.excludedApps, TestOperations::textEditID);
    FixSwitches& switches = app_.core.switches;
    const bool was = switches.isSwitchedOn(Fix::keepOnTop);
    switches.setOn(Fix::keepOnTop, true);
    userPins_ = app_.keepOnTop.pins();
    steps(folder, *location);
    switches.setOn(Fix::keepOnTop, was);
}

void KeepOnTopTest::steps(const fs::path& folder, const std::string& textEdit) {
    TestOperations& ops = app_.selfTest.operations();
    ResultLog& log = app_.selfTest.log();
    KeepOnTop& keepOnTop = app_.keepOnTop;
    const fs::path file = TextEditDocuments::write(folder, fileName, pinnedText);
    TextEditDocuments::open(textEdit, file);
    if (!ops.waitFor(8.0, TextEditDocuments::textEditRuns)) {
        log.check(pinsName, false, "TextEdit didn't open");
        return;
    }
    auto app = TestOperations::runningApp(TestOperations::textEditID);
    if (!app) {
        log.check(pinsName, false, "TextEdit didn't open");
        return;
    }
    textEditPid_ = app->processIdentifier();
    app_.core.selfTest.runLoopFor(1.5);
    ops.ensureFront(*app, "before keep on top");
    ops.press(mac::KeyCode::t, controlOption);
    // Pinned as a person sees it: the border rings the window, which shows through inside it.
    ops.waitFor(3.0, [this] {
        auto pin = ownPin();
        return pin && pin->isVisible() && pinLook(*pin).ring;
    });
    auto pin = ownPin();
    const bool pinned = pin && pin->isVisible();
    const PinLook pinnedLook = pinned ? pinLook(*pin) : PinLook{};
    log.check(pinsName, pinned && pinnedLook.ring && pinnedLook.middleClear,
              std::to_string(keepOnTop.pins().size()) + " pinned" +
                  (pinned ? ", " + pinnedLook.detail + ", window inside shows " +
                                DetailText::boolean(pinnedLook.middleClear)
                          : ""));
    if (!pinned) {
        unpinOwn();
        cleanUp(folder);
        return;
    }

    // The border keeps to the window while a person drags it, by its title bar or with ⌃⌥ held:
    // looked at between the drag's steps, well inside one pass of the pin's watch.
    {
        const std::optional<mac::Rect> start = axFrame(pin->element);
        std::string detail = "no frame";
        auto follows = [&](mac::Point from, uint64_t flags, const char* how) {
            if (app_.core.selfTest.stopped)
                return false;
            postMouse(mac::EventType::leftMouseDown, from, flags);
            app_.core.selfTest.runLoopFor(0.05);
            int kept = 0;
            mac::Point at = from;
            for (int step = 1; step <= 6; ++step) {
                at = {from.x + 15 * step, from.y + 5 * step};
                postMouse(mac::EventType::leftMouseDragged, at, flags);
                app_.core.selfTest.runLoopFor(0.03);
                const std::optional<mac::Rect> now = axFrame(pin->element);
                // Within one step: the pin may read the window's place just before the window
                // server applies the latest move; without following it would trail until the
                // watch's next pass.
                if (now && near(pin->panel().frame(), KeepOnTop::panelFrame(*now), 16))
                    ++kept;
            }
            // The button-up always follows its button-down.
            postMouse(mac::EventType::leftMouseUp, at, flags);
            app_.core.selfTest.runLoopFor(0.1);
            detail += std::string(detail.empty() ? "" : "; ") + how + ": around it at " +
                      std::to_string(kept) + " of 6 steps";
            return kept == 6;
        };
        bool kept = false;
        if (start) {
            detail.clear();
            const bool byTitleBar = follows({start->midX(), start->minY() + 10}, 0, "by its title bar");
            const std::optional<mac::Rect> moved = axFrame(pin->element);
            const bool byGrab = moved && follows({moved->midX(), moved->midY()}, controlOption, "with ⌃⌥");
            kept = byTitleBar && byGrab;
            WindowFrames::setFrame(pin->element, *start);
            ops.waitFor(1.0, [&] { return axFrame(pin->element) == start; });
        }
        log.check(followName, kept, detail);
    }

    // The test's own Finder window, found by the folder's name, goes over part of the pin.
    mac::Workspace::openFiles({folder.string()});
    app_.core.selfTest.runLoopFor(1.5);
    const std::string name = folder.filename().string();
    std::optional<mac::AXElement> finderWindow;
    if (auto finder = TestOperations::runningApp(TestOperations::finderID))
        for (const auto& window : mac::AXElement::application(finder->processIdentifier())
                                      .get<std::vector<mac::AXElement>>("AXWindows")
                                      .value_or(std::vector<mac::AXElement>{}))
            if (window.get<std::string>("AXTitle") == name) {
                finderWindow = window;
                break;
            }
    if (!finderWindow) {
        log.check(copyName, false, "no Finder window on the test folder");
    } else {
        const mac::Rect frame = pin->frame();
        WindowFrames::setFrame(*finderWindow, {frame.minX() + 60, frame.minY() + 60, 500, 320});
        // The copy is on the screen: the pin's middle is drawn, no longer clear.
        const bool copy = ops.waitFor(4.0, [&] {
            return pin->showingCopy() && pin->framesDelivered() > 0 && !pinLook(*pin).middleClear;
        });
        // Live while shown: a change in the covered window (a letter selected, then the next one)
        // reaches the copy within 0.3 s, however recently the last picture came (ten pictures a
        // second while shown; at the hidden rate of two it would take 0.5 s).
        const auto textArea =
            mac::AXElement::application(textEditPid_).get<mac::AXElement>("AXFocusedUIElement");
        auto nextPicture = [&](int64_t letter, double within) {
            const uint64_t before = pin->framesDelivered();
            if (textArea)
                textArea->setAttribute("AXSelectedTextRange", mac::TextRange{letter, 1});
            for (double waited = 0; waited < within && pin->framesDelivered() == before; waited += 0.02)
                app_.core.selfTest.runLoopFor(0.02);
            return pin->framesDelivered() > before;
        };
        const bool changed = copy && nextPicture(0, 1.0);
        const bool live = changed && nextPicture(1, 0.3);
        log.check(copyName, copy && live,
                  "copy showing " + DetailText::boolean(pin->showingCopy()) + ", pictures " +
                      std::to_string(pin->framesDelivered()) + ", drawn " +
                      DetailText::boolean(!pinLook(*pin).middleClear) + ", a change shown within 0.3 s " +
                      DetailText::boolean(live));
    }

    auto frontIsTextEdit = [] {
        auto front = mac::Workspace::frontmostApplication();
        return front && front->bundleIdentifier() == TestOperations::textEditID;
    };
    // Finder in front, as after the person worked in it: the click must bring TextEdit forward.
    if (auto finder = TestOperations::runningApp(TestOperations::finderID)) {
        finder->activate();
        ops.waitFor(2.0, [&] { return !frontIsTextEdit(); });
    }
    // The click lands in the text, left of the caret put at its end: TextEdit gets the click as
    // if the copy were not there, and the caret moves to it.
    const auto textArea = mac::AXElement::application(textEditPid_).get<mac::AXElement>("AXFocusedUIElement");
    if (textArea)
        ops.setCaret(*textArea, static_cast<int64_t>(pinnedText.size()));
    auto caret = [&]() -> int64_t {
        const auto range = textArea ? TestOperations::textRange(*textArea) : std::nullopt;
        return range ? range->location : -1;
    };
    if (!app_.core.selfTest.stopped)
        ops.click({pin->frame().minX() + 30, pin->frame().minY() + 40});
    const bool forward = ops.waitFor(3.0, [&] {
        const int64_t at = caret();
        return frontIsTextEdit() && !pin->showingCopy() && pinLook(*pin).middleClear &&
               !pin->panel().hasShadow() && at >= 0 && at < static_cast<int64_t>(pinnedText.size());
    });
    auto front = mac::Workspace::frontmostApplication();
    log.check(clickName, forward,
              "front: " + (front ? front->localizedName().value_or("?") : std::string("?")) +
                  ", copy showing " + DetailText::boolean(pin->showingCopy()) + ", shadow " +
                  DetailText::boolean(pin->panel().hasShadow()) + ", caret " + std::to_string(caret()) +
                  " (was " + std::to_string(pinnedText.size()) + ")");

    ops.ensureFront(*app, "before unpinning");
    ops.press(mac::KeyCode::t, controlOption);
    // Let go: no pin is kept, and its border and copy are gone from the screen.
    ops.waitFor(2.0, [&] { return ownPin() == nullptr && !pin->isVisible(); });
    log.check(againName, ownPin() == nullptr && !pin->isVisible(),
              std::to_string(keepOnTop.pins().size()) + " pinned, border shown " +
                  DetailText::boolean(pin->isVisible()));
    unpinOwn();
    cleanUp(folder);
}

void KeepOnTopTest::cleanUp(const fs::path& folder) {
    TestOperations::closeFinderWindows({folder.filename().string()});
    app_.selfTest.operations().quitTextEdit();
}

}  // namespace cv
