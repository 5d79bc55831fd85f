/*
 * Posts synthetic wheel events and judges them by the output volume read before and after, so a
 * check passes when the reading moved in the expected direction, by whatever amount. `run` makes
 * its checks in a fixed order, and the level one check ends on is where the next begins. After the
 * wheel events the run loop turns for 0.4 seconds, which gives them time to take effect before the
 * volume is read. The starting volume is read before anything is changed and written back last.
 */
#include "main/uitests/VolumeTest.h"

#include "main/core/app/Coordinates.h"
#include "main/core/keys/PostedEvents.h"
#include "main/selftest/RunningApp.h"
#include "main/uitests/ScriptedKeys.h"
#include "platform/AppleScript.h"
#include "platform/Events.h"
#include "platform/Screens.h"

namespace cv {

namespace {

using scriptedKeys::controlOption;

const char* const upName = "⌃⌥ + wheel turns the volume up";
const char* const menuBarName = "Wheel over the menu bar turns the volume down";
const char* const smoothUpName = "A smoothed wheel (like Logitech's) turns the volume up over the menu bar";
const char* const smoothDownName = "A smoothed wheel with ⌃⌥ turns the volume down";

// An optional sign, then at least one digit: "-5" passes, while "-" and "" fail because no
// character is left after the sign.
bool isWholeNumber(const std::string& text) {
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    return i < text.size() && text.find_first_not_of("0123456789", i) == std::string::npos;
}

}  // namespace

SelfTestPart VolumeTest::part(RunningApp& app) {
    return {
        "volume", [&app](const std::filesystem::path&) { VolumeTest(app).run(); }, false, checkNames(), {}};
}

std::vector<std::string> VolumeTest::checkNames() {
    return {upName, menuBarName, smoothUpName, smoothDownName};
}

std::optional<int64_t> VolumeTest::outputVolume() {
    auto result = mac::AppleScript::run("output volume of (get volume settings)");
    if (result.error || !result.value)
        return std::nullopt;
    // A text of at most 11 characters is converted, so `stoll` cannot overflow and throw.
    if (auto number = result.value->integer())
        return number;
    // A text answer: "missing value" for an output without a volume, else a number in words.
    if (const std::string* text = result.value->text(); text && isWholeNumber(*text) && text->size() < 12)
        return std::stoll(*text);
    return std::nullopt;
}

void VolumeTest::setOutputVolume(int64_t volume) {
    mac::AppleScript::run("set volume output volume " + std::to_string(volume));
}

void VolumeTest::skipBoth(const std::string& reason) {
    app_.selfTest.log().report("SKIP  " + std::string(upName) + "  (" + reason + ")");
    app_.selfTest.log().report("SKIP  " + std::string(menuBarName) + "  (" + reason + ")");
}

void VolumeTest::lineStep(int32_t delta, mac::Point at, uint64_t flags) {
    // After a stop no wheel goes out.
    if (app_.core.selfTest.stopped)
        return;
    auto event = mac::Event::scrollWheel(ownEventSource(), mac::ScrollUnit::line, delta);
    event.setLocation(at);
    // Written even when 0, so the event states its own modifiers instead of keeping those it was
    // created with.
    event.setFlags(flags);
    mac::postEvent(event);
}

void VolumeTest::smoothWheel(int32_t step, mac::Point at, uint64_t flags) {
    // A step of 6 gives four events of 12 points, 48 in all. The stop is looked at before each
    // event, so one that comes midway holds back the rest.
    for (int i = 0; i < 4; ++i) {
        if (!app_.core.selfTest.stopped) {
            auto event = mac::Event::scrollWheel(ownEventSource(), mac::ScrollUnit::pixel, step * 2);
            event.setIntegerValue(mac::EventField::scrollIsContinuous, 1);
            event.setLocation(at);
            event.setFlags(flags);
            mac::postEvent(event);
        }
        app_.core.selfTest.runLoopFor(0.02);
    }
    app_.core.selfTest.runLoopFor(0.4);
}

void VolumeTest::run() {
    app_.selfTest.panel().step("Testing volume with the mouse wheel");
    if (!app_.core.switches.isOn(Fix::wheelVolume)) {
        skipBoth("switched off");
        return;
    }
    const auto screens = mac::Screens::all();
    if (screens.empty()) {
        skipBoth("no screen");
        return;
    }
    const auto start = outputVolume();
    if (!start) {
        skipBoth("this output's volume can't be changed");
        return;
    }
    // The run's journal took the volume at its start, so a stop or a crash puts it back too.
    setOutputVolume(50);
    // A level of 50 leaves room both ways: at 100 a rise could not show, at 0 a fall could not.
    app_.core.selfTest.runLoopFor(0.3);
    // After the flip `minY` is the top edge. A 1440×900 screen at the origin gives the middle
    // (720, 450) and the menu bar point (720, 5).
    const mac::Rect main = Coordinates::flip(screens.front().frame);
    const mac::Point middle{main.midX(), main.midY()};
    const mac::Point menuBar{main.midX(), main.minY() + 5};
    ResultLog& log = app_.selfTest.log();
    auto detail = [](int64_t before, int64_t after) {
        return std::to_string(before) + " → " + std::to_string(after);
    };

    int64_t before = outputVolume().value_or(50);
    lineStep(1, middle, controlOption);
    app_.core.selfTest.runLoopFor(0.4);
    // An unreadable volume falls back to `before`, and the strict comparison then fails: 50 > 50
    // is false.
    int64_t after = outputVolume().value_or(before);
    log.check(upName, after > before, detail(before, after));

    before = after;
    lineStep(-1, menuBar, 0);
    app_.core.selfTest.runLoopFor(0.4);
    after = outputVolume().value_or(before);
    log.check(menuBarName, after < before, detail(before, after));

    before = outputVolume().value_or(after);
    smoothWheel(6, menuBar, 0);
    after = outputVolume().value_or(before);
    log.check(smoothUpName, after > before, detail(before, after));

    before = after;
    smoothWheel(-6, middle, controlOption);
    after = outputVolume().value_or(before);
    log.check(smoothDownName, after < before, detail(before, after));

    setOutputVolume(*start);
}

}  // namespace cv
