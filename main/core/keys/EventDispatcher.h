#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "main/core/keys/CloseQuits.h"
#include "main/core/keys/ConfigurableShortcuts.h"
#include "main/core/keys/CtrlAsCommand.h"
#include "main/core/keys/DockDigits.h"
#include "main/core/keys/FinderKeys.h"
#include "main/core/keys/HeldInput.h"
#include "main/core/keys/HomeEnd.h"
#include "main/core/keys/InputEnvironment.h"
#include "main/core/keys/InputGate.h"
#include "main/core/keys/KeyStep.h"
#include "main/core/keys/KeyStepGroup.h"
#include "main/core/keys/KeyTrace.h"
#include "main/core/keys/MouseScroll.h"
#include "main/core/keys/PanelAddressBar.h"
#include "main/core/keys/PendingKeyUps.h"
#include "main/core/keys/PendingReleases.h"
#include "main/core/keys/PointerWatcher.h"
#include "main/core/keys/SectionDelete.h"
#include "main/core/keys/StartKey.h"
#include "main/core/keys/WheelVolume.h"
#include "main/core/keys/WindowsShortcuts.h"
#include "platform/Clock.h"
#include "platform/Events.h"

namespace cv {

class ForceQuit;
class Shortcuts;

// The active tap's dispatcher: every key press, modifier change, button press and release, drag
// and scroll of the session comes here before any application sees it, and is offered in a fixed
// order to the fixes. It answers at once whether the event passes (as it is now: a step may have
// rewritten it in place) or is dropped; longer work is queued. Main thread only.
//
// Subsystems plug in without the dispatcher knowing them: open panels join the key road at the
// panels' place, pointer watchers see button presses and the pointer's movement, and the address
// bar takes the keys while it shows.
class EventDispatcher {
  public:
    EventDispatcher(InputEnvironment& env, Shortcuts& shortcuts, ForceQuit& forceQuit);
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // True passes `event` (possibly rewritten), false drops it.
    bool handle(mac::EventType type, mac::Event& event, mac::Date now);
    // The listen-only tap at the tail: pointer movement, drags and releases.
    void mouseWatched(mac::EventType type, const mac::Event& event);
    // The system disabled the active tap; after a time-out the event just handled went on as it
    // came, so nothing this dispatcher decided for it may act on its key-up.
    void tapDisabled(mac::EventType why);

    // An open panel that takes the keys while it shows; asked before the fixes, in the order
    // added.
    void addPanel(KeyStep& panel) { panels_.add(panel); }
    // A panel asked before those added so far.
    void addPanelFirst(KeyStep& panel) { panels_.addFirst(panel); }
    // A feature that follows the pointer; asked in the order added, or before those added so far.
    void addPointerWatcher(PointerWatcher& watcher) { addPointerWatcher(watcher, false); }
    void addPointerWatcherFirst(PointerWatcher& watcher) { addPointerWatcher(watcher, true); }
    void setAddressBar(AddressBar* bar);

    // The gate asked first for every event while it is shut; none lets every event on.
    void setInputGate(InputGate* gate) { inputGate_ = gate; }
    DockDigits& dockDigits() { return dockDigits_; }
    WindowsShortcuts& windowsShortcuts() { return windowsShortcuts_; }
    FinderKeys& finderKeys() { return finderKeys_; }
    MouseScroll& mouseScroll() { return mouseScroll_; }
    const KeyTrace& keyTrace() const { return keyTrace_; }
    KeyTrace& keyTrace() { return keyTrace_; }
    const PendingKeyUps& pendingUp() const { return pendingUp_; }
    const PendingReleases& pendingReleases() const { return pendingReleases_; }
    const StartKey& startKey() const { return startKey_; }
    // The keys and buttons the user holds down now, as they passed the input gate (Corvalen's
    // own events left out).
    const HeldInput& heldInput() const { return held_; }

  private:
    // The road of each kind of event.
    bool route(mac::EventType type, mac::Event& event, mac::Date now);
    // The road while the input gate is shut: the gate is asked first.
    bool gated(mac::EventType type, mac::Event& event, mac::Date now);
    bool key(mac::EventType type, mac::Event& event, mac::Date now);
    // A key that carries a mark: Corvalen's own, or another program's.
    bool postedKey(mac::EventType type, mac::Event& event, mac::Date now);
    bool keyRoad(mac::EventType type, mac::Event& event, mac::Date now, PendingKeyUps& pending);
    void modifiersChanged(const mac::Event& event, mac::Date now);
    bool drag(mac::EventType type, const mac::Event& event);
    void pointerMoved(mac::Point at, mac::Date now);
    bool scroll(mac::Event& event, mac::Date now);
    bool keyUp(mac::Event& event, PendingKeyUps& pending);
    // A key-up with a code beyond the keyboard's.
    [[gnu::noinline]] bool farKeyUp(mac::Event& event, PendingKeyUps& pending);
    // What the entry its key-down left makes of a key-up.
    [[gnu::always_inline]] bool release(mac::Event& event, const std::optional<PendingUp>& entry);
    // Drops a key-up whose key-down went to the address bar, and hands it to the bar.
    bool dropKeyUpToAddressBar(const mac::Event& event);
    // A key-down while the address bar shows: it takes the keys it wants.
    bool addressBarKey(mac::Event& event, mac::Date now, PendingKeyUps& pending);
    bool barMayTake(const mac::Event& event, const PendingKeyUps& pending) const;
    bool keyDown(mac::Event& event, mac::Date now, PendingKeyUps& pending);
    // A key-down that makes the steps' marked keys again first; then, with them up to date.
    [[gnu::noinline]] bool relearnedKeyDown(mac::Event& event, mac::Date now, PendingKeyUps& pending);
    bool markedKeyDown(mac::Event& event, mac::Date now, PendingKeyUps& pending);
    // Asks `asked`, the steps that marked a key-down, in turn.
    bool askSteps(mac::Event& event, mac::Date now, KeyInterest::Steps asked, bool repeat,
                  PendingKeyUps& pending);
    // The road after the first step asked left the key in hand with `decision`: the later steps
    // that marked it, in turn.
    bool askLaterSteps(mac::Event& event, KeyDecision decision, PendingKeyUps& pending);
    // The steps' marked keys are made again when a step said they changed, the shortcuts changed
    // or the self-test started or ended.
    bool keyInterestIsStale() const;
    void relearnKeyInterest();
    bool buttonPress(mac::EventType type, const mac::Event& event);
    bool buttonRelease(mac::EventType type, const mac::Event& event);
    void addPointerWatcher(PointerWatcher& watcher, bool first);
    // The watcher holding the pointer, if any.
    PointerWatcher* holder() const;
    // Ends the key road for a key-down with a step's decision; made inline in the road's loop.
    [[gnu::always_inline]] bool finish(int64_t arrivedCode, uint64_t arrivedFlags, mac::Event& event,
                                       KeyDecision decision, bool repeat, PendingKeyUps& pending);
    // The same for any key-down and decision.
    [[gnu::noinline]] bool finishAny(int64_t arrivedCode, uint64_t arrivedFlags, mac::Event& event,
                                     KeyDecision decision, bool repeat, PendingKeyUps& pending);
    // What a decision that stands makes of the key-down and of its key-up to come.
    [[gnu::always_inline]] bool settle(int64_t arrivedCode, mac::Event& event, KeyDecision decision,
                                       bool repeat, PendingKeyUps& pending);
    // A repeat keeps its press's outcome when the road now decides otherwise; nothing when the
    // decision stands.
    std::optional<bool> keepPressOutcome(int64_t arrivedCode, uint64_t arrivedFlags, mac::Event& event,
                                         KeyDecision decision, const PendingKeyUps& pending);

    InputEnvironment& env_;
    Shortcuts& shortcuts_;
    InputGate* inputGate_ = nullptr;
    HeldInput held_;
    // What becomes of the key-ups of the user's keys, and of the keys Corvalen posts itself: a
    // posted key never uses or clears the entry of a physical key held with the same code.
    PendingKeyUps pendingUp_;
    PendingKeyUps ownPendingUp_;
    // The key-up entry the key-down in hand made, until the next event.
    PendingKeyUps* madeEntryIn_ = nullptr;
    int64_t madeEntryFor_ = 0;
    PendingReleases pendingReleases_;
    StartKey startKey_;
    AddressBar* addressBar_ = nullptr;

    SectionDelete sectionDelete_;
    KeyStepGroup panels_;
    WindowsShortcuts windowsShortcuts_;
    ConfigurableShortcuts configurableShortcuts_;
    PanelAddressBar panelAddressBar_;
    FinderKeys finderKeys_;
    CtrlAsCommand ctrlAsCommand_{finderKeys_};
    DockDigits dockDigits_;
    HomeEnd homeEnd_;
    KeyTrace keyTrace_;
    // The key road: every key-down meets these steps in this order until one takes it; a step is
    // asked only for the keys it marked.
    const std::array<KeyStep*, 10> keyRoad_ = {
        &sectionDelete_,     // rewrites § and goes on
        &panels_,            // open panels take their keys
        &windowsShortcuts_,  // PrtSc, Alt+F4, Control+Alt+Delete
        &configurableShortcuts_,
        &panelAddressBar_,  // the address bar over open and save panels
        &ctrlAsCommand_,    // with Finder's cut and paste of files for the keys it makes
        &dockDigits_,       // Control+Option+digit
        &homeEnd_,
        &keyTrace_,  // notes the keys while the self-test runs
        &finderKeys_,
    };

    // The work of the swallowing decision that ends the road, handed over through the steps'
    // context and queued when the decision stands.
    std::function<void()> stepWork_;
    // The key-down the steps are asked about, and what they learn of it; made afresh for each.
    // The road is never entered again from a step (what a step does waits in the queue), so one
    // of each serves every key.
    KeyPress keyInHand_;
    KeyContext context_{env_, stepWork_};
    KeyInterest keyInterest_;
    // Shared with the steps, which mark it when their keys change.
    std::shared_ptr<bool> keysStale_ = std::make_shared<bool>(true);
    uint64_t interestShortcuts_ = 0;
    bool interestSelfTest_ = false;

    std::vector<PointerWatcher*> pointerWatchers_;
    // The watchers that follow each kind of movement, and those that may hold the pointer, in
    // the same order.
    std::vector<PointerWatcher*> moveWatchers_;
    std::vector<PointerWatcher*> dragWatchers_;
    std::vector<PointerWatcher*> releaseWatchers_;
    std::vector<PointerWatcher*> holdingWatchers_;
    CloseQuits closeQuits_;
    WheelVolume wheelVolume_;
    MouseScroll mouseScroll_;
};

}  // namespace cv
