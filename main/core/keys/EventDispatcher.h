#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "main/core/keys/FinderKeys.h"
#include "main/core/keys/InputEnvironment.h"
#include "main/core/keys/KeyFix.h"
#include "main/core/keys/PendingKeyUps.h"
#include "main/core/keys/ShortcutKeys.h"
#include "main/core/keys/StartKey.h"
#include "main/core/keys/TextKeys.h"
#include "main/core/keys/WheelScroll.h"
#include "main/core/keys/WindowsShortcuts.h"
#include "platform/Clock.h"
#include "platform/Events.h"

namespace cv {

// The active tap's dispatcher: every key press, modifier change, button press and release, drag
// and scroll of the session comes here before any application sees it, and is offered in a fixed
// order to the fixes. It answers at once whether the event passes (as it is now: a step may have
// rewritten it in place) or is dropped; longer work is queued. Main thread only.
class EventDispatcher {
  public:
    explicit EventDispatcher(InputEnvironment& env) : env_(env) {}

    // The one dispatcher of the running application, on the live environment.
    static EventDispatcher& shared();

    // True passes `event` (possibly rewritten), false drops it.
    bool handle(mac::EventType type, mac::Event& event, mac::Date now);
    // The listen-only tap at the tail: pointer movement for drag snap, Dock previews and keep on
    // top.
    void mouseWatched(mac::EventType type, const mac::Event& event);

    const PendingKeyUps& pendingUp() const { return pendingUp_; }
    bool swallowNextMouseUp() const { return swallowNextMouseUp_; }
    bool swallowNextOtherUp() const { return swallowNextOtherUp_; }
    const StartKey& startKey() const { return startKey_; }
    FinderKeys& finderKeys() { return finderKeys_; }
    // The last keys of the key road while the self-test runs, oldest first, at most 12.
    const std::deque<std::string>& finderKeyTrace() const { return finderKeyTrace_; }

    static constexpr size_t traceLimit = 12;

  private:
    bool keyRoad(mac::EventType type, mac::Event& event, mac::Date now);
    bool leftPress(const mac::Event& event);
    bool scroll(mac::Event& event, mac::Date now);
    // Ends the key road for a key-down with a step's decision.
    bool finish(int64_t arrivedCode, uint64_t arrivedFlags, mac::Event& event, KeyDecision& decision);
    void trace(const KeyPress& key, KeyContext& context);

    InputEnvironment& env_;
    PendingKeyUps pendingUp_;
    bool swallowNextMouseUp_ = false;
    bool swallowNextOtherUp_ = false;
    StartKey startKey_;
    std::deque<std::string> finderKeyTrace_;

    WindowsShortcuts windowsShortcuts_;
    ConfigurableShortcuts shortcuts_;
    PanelAddressBar panelAddressBar_;
    CtrlAsCommand ctrlAsCommand_;
    DockDigits dockDigits_;
    HomeEnd homeEnd_;
    FinderKeys finderKeys_;
    WheelVolume wheelVolume_;
    MouseScroll mouseScroll_;
};

}  // namespace cv
