#include "main/uitests/KeepOnTopTest.h"

#include <algorithm>

#include "main/placement/PinnedWindow.h"
#include "main/placement/WindowFrames.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/uitests/ExclusionLift.h"
#include "main/uitests/ScriptedKeys.h"
#include "main/uitests/TextEditDocuments.h"
#include "main/windows/WindowPreviews.h"
#include "platform/KeyCodes.h"

namespace cv {

namespace fs = std::filesystem;

namespace {

using scriptedKeys::controlOption;

const char* const pinsName = "⌃⌥T pins the window you're in";
const char* const copyName = "A window over it shows the live copy";
const char* const clickName = "Clicking the copy brings the real window forward";
const char* const againName = "⌃⌥T again lets it go";

}  // namespace

SelfTestPart KeepOnTopTest::part(RunningApp& app) {
    return {"keepontop",
            [&app](const fs::path& folder) { KeepOnTopTest(app).run(folder); },
            true,
            checkNames(),
            {}};
}

std::vector<std::string> KeepOnTopTest::checkNames() {
    return {pinsName, copyName, clickName, againName};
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
    const fs::path file = TextEditDocuments::write(folder, fileName, "Keep me on top");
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
    ops.waitFor(3.0, [this] { return ownPin() && ownPin()->isVisible(); });
    auto pin = ownPin();
    const bool pinned = pin && pin->isVisible();
    log.check(pinsName, pinned, std::to_string(keepOnTop.pins().size()) + " pinned");
    if (!pinned) {
        unpinOwn();
        cleanUp(folder);
        return;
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
        const bool copy = ops.waitFor(4.0, [&] { return pin->showingCopy() && pin->framesDelivered() > 0; });
        log.check(copyName, copy,
                  "copy showing " + DetailText::boolean(pin->showingCopy()) + ", pictures " +
                      std::to_string(pin->framesDelivered()));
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
    if (!app_.core.selfTest.stopped)
        ops.click({pin->frame().minX() + 30, pin->frame().minY() + 90});
    ops.pumpEvents(0.8);
    const bool forward = ops.waitFor(3.0, [&] { return frontIsTextEdit() && !pin->showingCopy(); });
    auto front = mac::Workspace::frontmostApplication();
    log.check(clickName, forward,
              "front: " + (front ? front->localizedName().value_or("?") : std::string("?")) +
                  ", copy showing " + DetailText::boolean(pin->showingCopy()));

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
