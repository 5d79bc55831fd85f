#pragma once

#include <cstdint>
#include <set>
#include <vector>

#include "platform/Events.h"
#include "platform/Geometry.h"
#include "platform/RunLoop.h"

namespace mac::sim {

class HidSystem;

// The person's keyboard and mouse as hardware input of the simulated Mac: each host event
// becomes the event a Mac keyboard or mouse would send, injected at the head of the HID event
// stream (where Corvalen's taps see it). Keys and buttons held down are remembered, so that
// losing the focus releases every one of them into the stream and nothing stays down.
class HostInput {
  public:
    HostInput(HidSystem& hid, bool swapOptionCommand);
    ~HostInput();

    // `scancode` is the host's (SDL) scan code; an auto-repeated press is marked as such.
    void key(int scancode, bool down, bool repeat);
    void mouseMoved(Point at);
    // `button` is SDL's number: 1 left, 2 middle, 3 right, 4 and 5 the extra buttons.
    void mouseButton(int button, bool down, int clicks, Point at);
    // A wheel turn gives whole lines; a touchpad's smooth scrolling (fractions of a line) gives
    // continuous pixel scrolling with phases. `lines` are the wheel's notches (positive: away
    // from the person), `precise` the exact amount.
    void scroll(int linesY, int linesX, double preciseY, double preciseX, Point at);
    // The window lost the keyboard focus: every key and button held goes up.
    void releaseAll();

    size_t heldCount() const { return keys_.size() + modifiers_.size() + buttons_.size(); }

  private:
    void inject(Event event);
    void endScroll();

    HidSystem& hid_;
    bool swap_;
    std::vector<uint16_t> keys_;
    std::vector<uint16_t> modifiers_;
    std::vector<int> buttons_;
    Point pointer_;
    std::set<int> unknownLogged_;
    TimerRef scrollEnd_;
    bool scrolling_ = false;
};

}  // namespace mac::sim
