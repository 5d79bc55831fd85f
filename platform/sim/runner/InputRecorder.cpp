/*
 * Logs input events through a listen-only tap at the tail of the event stream. start opens the
 * file and hands it to an object whose constructor adds the tap; from then on each event that
 * typeName knows becomes one line. The HidSystem is held by reference and has to outlive the
 * recorder, whose destructor still calls it.
 */
#include "platform/sim/runner/InputRecorder.h"

#include <cinttypes>

#include "platform/sim/HidSystem.h"

namespace mac::sim {

namespace {

// Null marks a type that is not recorded, so another event type stays out of the file until it
// gets a case here.
const char* typeName(EventType t) {
    switch (t) {
        case EventType::keyDown:
            return "keyDown";
        case EventType::keyUp:
            return "keyUp";
        case EventType::flagsChanged:
            return "flagsChanged";
        case EventType::scrollWheel:
            return "scrollWheel";
        case EventType::leftMouseDown:
            return "leftMouseDown";
        case EventType::leftMouseUp:
            return "leftMouseUp";
        case EventType::rightMouseDown:
            return "rightMouseDown";
        case EventType::rightMouseUp:
            return "rightMouseUp";
        case EventType::otherMouseDown:
            return "otherMouseDown";
        case EventType::otherMouseUp:
            return "otherMouseUp";
        default:
            return nullptr;  // motion is left out: there is a lot of it
    }
}

}  // namespace

std::unique_ptr<InputRecorder> InputRecorder::start(HidSystem& hid, const std::filesystem::path& file) {
    std::FILE* f = std::fopen(file.c_str(), "we");
    if (!f)
        return nullptr;
    return std::unique_ptr<InputRecorder>(new InputRecorder(hid, f));
}

InputRecorder::InputRecorder(HidSystem& hid, std::FILE* file) : hid_(hid), file_(file) {
    tap_ = hid_.addTap(
        TapPlacement::tailAppend, TapKind::listenOnly, ~EventMask{0},
        [this](EventType type, const Event& e) -> std::optional<Event> {
            const char* name = typeName(type);
            if (!name)
                return e;
            // Scroll events carry amounts instead of a key. The other types share one form: a
            // first press of key 7 with no flags starts with keyDown key=7 flags=0x0 repeat=0.
            if (type == EventType::scrollWheel)
                std::fprintf(file_, "%s lines=%" PRId64 " continuous=%" PRId64 " points=%g\n", name,
                             e.integerValue(EventField::scrollDeltaAxis1),
                             e.integerValue(EventField::scrollIsContinuous),
                             e.doubleValue(EventField::scrollPointDeltaAxis1));
            else
                std::fprintf(file_, "%s key=%u flags=0x%" PRIx64 " repeat=%" PRId64 " button=%" PRId64 "\n",
                             name, e.keyCode(), e.flags(), e.integerValue(EventField::keyboardAutorepeat),
                             e.integerValue(EventField::mouseButtonNumber));
            // Flushed per line, so that a script can read the file during the run and an abrupt
            // end of the process loses no finished line.
            std::fflush(file_);
            return e;
        });
}

InputRecorder::~InputRecorder() {
    // The tap goes first because its callback writes to file_.
    hid_.removeTap(tap_);
    std::fclose(file_);
}

}  // namespace mac::sim
