#pragma once

#include "platform/Clock.h"
#include "platform/Events.h"

namespace cv {

// Asked first by the active tap's dispatcher for every event it receives: true drops the event
// before any fix sees it. The self-test's input lock answers it while a run drives the Mac.
class InputGate {
  public:
    virtual ~InputGate() = default;
    // Whether the gate is shut: only then is `blocks` asked, so an open gate costs the tap one
    // read.
    bool isShut() const { return shut_; }
    virtual bool blocks(mac::EventType type, const mac::Event& event, mac::Date now) = 0;

  protected:
    bool shut_ = false;
};

}  // namespace cv
