#include "main/core/keys/EventDispatcher.h"

#include "main/core/clipboard/ClipboardHistory.h"
#include "main/core/keys/CloseQuits.h"
#include "main/core/keys/PostedEvents.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "main/finder/FinderAddressBar.h"
#include "main/placement/DragSnap.h"
#include "main/placement/GrabMove.h"
#include "main/placement/GreenButton.h"
#include "main/placement/KeepOnTop.h"
#include "main/placement/SnapAssist.h"
#include "main/selftest/InputLock.h"
#include "main/switcher/DockNewWindow.h"
#include "main/switcher/DockPreviews.h"
#include "main/switcher/WindowSwitcher.h"

namespace cv {

namespace {

using T = mac::EventType;

bool isKey(T type) {
    return type == T::keyDown || type == T::keyUp;
}
bool isButtonPress(T type) {
    return type == T::leftMouseDown || type == T::rightMouseDown;
}
bool isButtonRelease(T type) {
    return type == T::leftMouseUp || type == T::rightMouseUp;
}
bool isButtonDrag(T type) {
    return type == T::leftMouseDragged || type == T::rightMouseDragged;
}

constexpr int64_t middleButton = 2;

}  // namespace

EventDispatcher& EventDispatcher::shared() {
    static EventDispatcher dispatcher(liveInputEnvironment());
    return dispatcher;
}

bool EventDispatcher::handle(T type, mac::Event& event, mac::Date now) {
    // The system switched the tap off; the tap's callback switches it on again.
    if (type == T::tapDisabledByTimeout || type == T::tapDisabledByUserInput)
        return true;
    if (InputLock::blocks(type, event))
        return false;

    const int64_t mark = event.integerValue(mac::EventField::sourceUserData);
    if (isKey(type) && mark == ownKeystrokeMark)
        return true;
    if (type == T::otherMouseDown && event.integerValue(mac::EventField::mouseButtonNumber) == middleButton) {
        if (env_.isOn(Fix::dockNewWindow)) {
            if (auto app = DockNewWindow::dockApp(event.location())) {
                swallowNextOtherUp_ = true;
                env_.queue([app = *app] { DockNewWindow::open(app); });
                return false;
            }
        }
        // A middle press that goes through owns its release: a swallow left from a release the
        // tap never saw must not eat it.
        swallowNextOtherUp_ = false;
        return true;
    }
    if (type == T::otherMouseUp && swallowNextOtherUp_) {
        swallowNextOtherUp_ = false;
        return false;
    }

    GrabMove& grab = GrabMove::shared();
    if (grab.active()) {
        if (isButtonPress(type)) {
            grab.end(event.location());
        } else if (isButtonRelease(type)) {
            grab.end(event.location());
            return false;
        } else if (isButtonDrag(type)) {
            grab.drag(event.location());
            return false;
        } else if (!isKey(type) && type != T::flagsChanged && type != T::scrollWheel) {
            return true;
        }
    }

    if (isButtonPress(type)) {
        const bool right = type == T::rightMouseDown;
        if (env_.isSwitchedOn(Fix::grabMove)) {
            if (auto mode = GrabMove::mode(event.flags(), right);
                mode && grab.begin(event.location(), *mode)) {
                startKey_.clear();
                return false;
            }
        }
        return right ? true : leftPress(event);
    }
    if (type == T::leftMouseUp) {
        if (!swallowNextMouseUp_)
            return true;
        swallowNextMouseUp_ = false;
        return false;
    }

    switch (type) {
        case T::flagsChanged:
            WindowSwitcher::shared().modifiersChanged(event.flags());
            startKey_.trackCommandTap(event.keyCode(), event.flags(), now, env_);
            return true;
        case T::scrollWheel:
            return mark == KeepOnTop::passedScrollMark || scroll(event, now);
        case T::keyDown:
        case T::keyUp:
            return keyRoad(type, event, now);
        default:
            return true;
    }
}

bool EventDispatcher::leftPress(const mac::Event& event) {
    const mac::Point at = event.location();
    startKey_.clear();
    if (heldModifiers(event.flags()) == Flag::shift && env_.isOn(Fix::dockNewWindow)) {
        if (auto app = DockNewWindow::dockApp(at)) {
            swallowNextMouseUp_ = true;
            env_.queue([app = *app] { DockNewWindow::open(app); });
            return false;
        }
    }
    if (!(event.flags() & Flag::option) && env_.isOn(Fix::greenFills)) {
        if (auto window = greenButtonWindow(at)) {
            swallowNextMouseUp_ = true;
            env_.queue([window = *window] { fillOrRestore(window); });
            return false;
        }
    }
    if (env_.isOn(Fix::dragSnap))
        env_.queue([at] { DragSnap::mouseDown(at); });
    if (ClipboardHistory::shared().isOpen() || DockPreviews::shared().isShowing() ||
        SnapAssist::shared().isShowing())
        env_.queue([at] {
            ClipboardHistory::shared().clickedOutside(at);
            DockPreviews::shared().clicked(at);
            SnapAssist::shared().clicked(at);
        });
    if (env_.isOn(Fix::closeQuits))
        env_.queue([at] { checkCloseClick(at); });
    // This press reaches the application, so its release must too.
    swallowNextMouseUp_ = false;
    return true;
}

bool EventDispatcher::scroll(mac::Event& event, mac::Date now) {
    if (!wheelVolume_.handle(event, now, env_))
        return false;
    mouseScroll_.adjust(event, now, env_);
    return true;
}

bool EventDispatcher::keyRoad(T type, mac::Event& event, mac::Date now) {
    const int64_t code = event.keyCode();
    if (Shortcuts::recording)
        return true;
    if (type == T::keyUp) {
        if (auto entry = pendingUp_.take(code)) {
            if (entry->kind == PendingUp::Kind::swallow)
                return false;
            remap(event, entry->code, entry->flags);
            return true;
        }
    }
    if (FinderAddressBar::shared().forward(event)) {
        if (type == T::keyDown)
            pendingUp_.set(code, PendingUp::swallow());
        return false;
    }
    if (type == T::keyUp)
        return true;

    startKey_.clear();
    const uint64_t arrivedFlags = event.flags();
    KeyPress key{code, event.flags(), event.integerValue(mac::EventField::keyboardAutorepeat) != 0};
    KeyContext context(env_);
    KeyDecision decision;

    // The section key rewrites and goes on: every later step sees a forward Delete.
    if (auto section = SectionDelete::decide(key, env_)) {
        remap(event, section->code, section->flags);
        key.code = section->code;
        key.flags = section->flags;
        decision = std::move(*section);
    }
    if (SnapAssist::shared().handleKey(key.code) ||
        ClipboardHistory::shared().handleKey(key.code, key.flags) ||
        WindowSwitcher::shared().handleKey(key.code, key.flags)) {
        KeyDecision taken = KeyDecision::swallow({});
        return finish(code, arrivedFlags, event, taken);
    }
    for (KeyFix* fix : {static_cast<KeyFix*>(&windowsShortcuts_), static_cast<KeyFix*>(&shortcuts_),
                        static_cast<KeyFix*>(&panelAddressBar_)}) {
        if (KeyDecision d = fix->decide(key, context, env_); d.taken())
            return finish(code, arrivedFlags, event, d);
    }
    if (KeyDecision d = ctrlAsCommand_.decide(key, context, env_); d.taken()) {
        // Control as Command made a Command key: in Finder, cut and paste of files sees it too,
        // so Control+X then Control+V moves files.
        KeyPress asCommand{d.code, d.flags, key.autorepeat};
        if (KeyDecision files = finderKeys_.cutPaste(asCommand, context, env_); files.taken())
            return finish(code, arrivedFlags, event, files);
        return finish(code, arrivedFlags, event, d);
    }
    for (KeyFix* fix : {static_cast<KeyFix*>(&dockDigits_), static_cast<KeyFix*>(&homeEnd_)}) {
        if (KeyDecision d = fix->decide(key, context, env_); d.taken())
            return finish(code, arrivedFlags, event, d);
    }
    if (env_.selfTestRunning())
        trace(key, context);
    if (KeyDecision d = finderKeys_.decide(key, context, env_); d.taken())
        return finish(code, arrivedFlags, event, d);
    return finish(code, arrivedFlags, event, decision);
}

bool EventDispatcher::finish(int64_t arrivedCode, uint64_t arrivedFlags, mac::Event& event,
                             KeyDecision& decision) {
    const bool repeat = event.integerValue(mac::EventField::keyboardAutorepeat) != 0;
    const std::optional<PendingUp> earlier = pendingUp_.find(arrivedCode);
    // A repeat belongs to the press still held: when the road now decides otherwise (a modifier
    // came or went, a switch changed), the repeat keeps the press's outcome, so the key the
    // application saw go down is the one that comes up. A press that went through untouched keeps
    // its repeats untouched too.
    if (repeat && !earlier) {
        remap(event, arrivedCode, arrivedFlags);
        return true;
    }
    if (repeat && earlier) {
        const bool same = decision.kind == KeyDecision::Kind::swallow
                              ? earlier->kind == PendingUp::Kind::swallow
                              : decision.kind == KeyDecision::Kind::rewrite &&
                                    earlier->kind == PendingUp::Kind::replace &&
                                    earlier->code == decision.code;
        if (!same) {
            if (earlier->kind == PendingUp::Kind::swallow)
                return false;
            remap(event, earlier->code, earlier->flags);
            return true;
        }
    }
    switch (decision.kind) {
        case KeyDecision::Kind::swallow:
            pendingUp_.set(arrivedCode, PendingUp::swallow());
            if (decision.work)
                env_.queue(std::move(decision.work));
            return false;
        case KeyDecision::Kind::rewrite:
            pendingUp_.set(arrivedCode, PendingUp::replace(decision.code, decision.flags));
            remap(event, decision.code, decision.flags);
            return true;
        case KeyDecision::Kind::next:
            break;
    }
    // A fresh press that goes through untouched owns its release: an entry left from a release
    // the tap never saw (while it was disabled) must not rewrite or eat it.
    if (!repeat)
        pendingUp_.clear(arrivedCode);
    return true;
}

void EventDispatcher::trace(const KeyPress& key, KeyContext& context) {
    std::string line = "key " + std::to_string(key.code) + " mods " + std::to_string(key.mods()) + " focus ";
    const auto& app = context.app();
    line += app && !app->bundle.empty() ? app->bundle : "?";
    line += " editing ";
    line += app && env_.isEditingText(app->pid) ? "true" : "false";
    finderKeyTrace_.push_back(std::move(line));
    while (finderKeyTrace_.size() > traceLimit)
        finderKeyTrace_.pop_front();
}

void EventDispatcher::mouseWatched(T type, const mac::Event& event) {
    const mac::Point at = event.location();
    switch (type) {
        case T::leftMouseUp:
            if (env_.isOn(Fix::dragSnap))
                DragSnap::mouseUp(at);
            break;
        case T::leftMouseDragged:
            if (env_.isOn(Fix::dragSnap))
                DragSnap::dragged(at);
            break;
        case T::mouseMoved:
            if (env_.isOn(Fix::dockPreviews) || DockPreviews::shared().isShowing())
                DockPreviews::shared().mouseMoved(at);
            return;
        default:
            return;
    }
    if (KeepOnTop::shared().pins() > 0)
        KeepOnTop::shared().followDrag();
}

}  // namespace cv
