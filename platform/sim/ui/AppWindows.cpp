/*
 * Keeps the application's window list, key and main windows, and nested modal runs in one shared
 * state object, with queues of scripted answers beside them. The note functions update that state
 * and tell the observers. A modal run pushes a response slot, shows its window, lets a queued
 * answer act on it, then spins the run loop until the slot is filled by stopModal() or
 * endModalRuns(). Reading the key or main window checks visibility each time, so a hidden window
 * is never reported.
 */
#include <algorithm>
#include <deque>

#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Window.h"

namespace mac {

namespace {

struct WindowState {
    // Front to back. Windows on screen or minimised are held here; windows ordered out stay
    // listed while their owner keeps them.
    std::vector<std::weak_ptr<Window>> order;
    // Strong references, unlike those in order: they keep a window alive while it is shown or
    // minimised, even if nobody else holds it.
    std::vector<std::shared_ptr<Window>> onScreen;
    std::weak_ptr<Window> key;
    std::weak_ptr<Window> main;
    std::vector<Window*> modalStack;
    // Runs parallel to modalStack, one slot per run; an empty slot means that run has no answer
    // yet.
    std::vector<std::optional<int>> modalResponses;
    int beeps = 0;
    std::optional<Rect> screen;
    AppWindows::WindowObserver observer;
    AppWindows::ChangeObserver changeObserver;
    AppWindows::NumberSource numberSource;
    // Incremented before use, so the first number handed out is 1001.
    int nextNumber = 1000;
    std::deque<sim::ModalScript::WindowAnswer> windowAnswers;
    std::deque<sim::ModalScript::MenuAnswer> menuAnswers;
    // The application is on its way to quit: no modal run waits for an answer.
    bool modalRunsEnded = false;
};

WindowState& state() {
    static WindowState s;
    return s;
}

}  // namespace

std::vector<std::shared_ptr<Window>> AppWindows::all() {
    std::vector<std::shared_ptr<Window>> out;
    std::erase_if(state().order, [](auto& w) { return w.expired(); });
    for (auto& w : state().order)
        if (auto strong = w.lock())
            out.push_back(strong);
    return out;
}

Window* AppWindows::keyWindow() {
    auto w = state().key.lock();
    return w && w->isVisible() ? w.get() : nullptr;
}

Window* AppWindows::mainWindow() {
    auto w = state().main.lock();
    return w && w->isVisible() ? w.get() : nullptr;
}

Window* AppWindows::modalWindow() {
    return state().modalStack.empty() ? nullptr : state().modalStack.back();
}

void AppWindows::noteOrderedFront(Window& w) {
    auto& order = state().order;
    auto self = w.weak_from_this().lock();
    // Only windows made as shared objects can be listed.
    if (!self)
        return;
    // Dropping expired entries here is what lets the search below call lock() without a null
    // check.
    std::erase_if(order, [&](auto& x) { return x.expired() || x.lock().get() == &w; });
    // Higher levels stay in front of lower ones.
    auto pos =
        std::find_if(order.begin(), order.end(), [&](auto& x) { return x.lock()->level() <= w.level(); });
    // Lands in front of the first window of the same or a lower level: with levels 3, 0, 0 listed,
    // a level 0 window goes in at index 1.
    order.insert(pos, self);
    if (std::find(state().onScreen.begin(), state().onScreen.end(), self) == state().onScreen.end())
        state().onScreen.push_back(self);
    if (state().observer)
        state().observer(w, true);
}

void AppWindows::noteOrderedOut(Window& w) {
    // Keep the window alive until this call is done; after it, its owner decides. A minimised
    // window stays held: it lives on in the Dock.
    auto self = w.weak_from_this().lock();
    if (!w.isMiniaturized())
        std::erase_if(state().onScreen, [&](auto& x) { return x.get() == &w; });
    if (state().key.lock().get() == &w) {
        // Cleared before resignKey(), so the noteKey() call below finds no old key window and
        // doesn't resign this one twice.
        state().key.reset();
        w.resignKey();
        // The next visible window that can become key takes over, as on the platform.
        for (auto& weak : state().order) {
            auto other = weak.lock();
            if (other && other.get() != &w && other->isVisible() && other->canBecomeKeyWindow()) {
                // becomeKey() may reorder the list being walked, so the loop must end right after
                // this call.
                noteKey(other.get());
                break;
            }
        }
    }
    if (state().main.lock().get() == &w)
        state().main.reset();
    if (state().observer)
        state().observer(w, false);
}

// Passing null leaves no key window. Naming the current key window again does nothing, so no
// callbacks repeat.
void AppWindows::noteKey(Window* w) {
    auto old = state().key.lock();
    if (old.get() == w)
        return;
    // Stored before the callbacks, so that code they run already sees the new key window.
    state().key = w ? w->weak_from_this() : std::weak_ptr<Window>();
    if (old)
        old->resignKey();
    if (w)
        w->becomeKey();
    // Both redraw: the key window's title-bar buttons show their colours.
    if (old)
        noteChanged(*old);
    if (w)
        noteChanged(*w);
}

void AppWindows::resignKeyWindow() {
    noteKey(nullptr);
}

void AppWindows::noteMain(Window* w) {
    state().main = w ? w->weak_from_this() : std::weak_ptr<Window>();
}

// Returns the response given to stopModal(), or abortResponse if the run was ended or the
// application is quitting.
int AppWindows::runModal(Window& window) {
    if (state().modalRunsEnded)
        return abortResponse;
    // The stack holds a bare pointer, so this reference keeps the window alive until the run is
    // over.
    auto keep = window.weak_from_this().lock();
    state().modalStack.push_back(&window);
    state().modalResponses.push_back(std::nullopt);
    // Names this run's own slot. A run nested inside the first has depth 2 and waits on slot 1,
    // while the outer one keeps slot 0.
    size_t depth = state().modalStack.size();
    window.center();
    window.makeKeyAndOrderFront();
    // A scripted answer runs at once and may call stopModal() itself, in which case the wait below
    // is skipped.
    if (auto answer = sim::ModalScript::takeWindowAnswer())
        (*answer)(window);
    // The slot is looked up by index on each check, because a nested run can grow the vector and
    // move its elements.
    if (!state().modalResponses[depth - 1])
        RunLoop::main().runUntil([depth] { return state().modalResponses[depth - 1].has_value(); }, 1e9,
                                 RunLoopMode::modalPanel);
    int response = state().modalResponses[depth - 1].value_or(abortResponse);
    // The run leaves both stacks before its window is ordered out, so modalWindow() no longer
    // names it by then.
    state().modalStack.pop_back();
    state().modalResponses.pop_back();
    window.orderOut();
    return response;
}

// Answers only the innermost run, and the first answer stands: later calls are ignored, as are
// calls with no run active.
void AppWindows::stopModal(int response) {
    if (state().modalResponses.empty() || state().modalResponses.back())
        return;
    state().modalResponses.back() = response;
    // Makes the waiting run loop check its condition again.
    RunLoop::main().wake();
}

void AppWindows::abortModal() {
    stopModal(abortResponse);
}

void AppWindows::beep() {
    ++state().beeps;
}

int AppWindows::beepCount() {
    return state().beeps;
}

// A frame set by setMainScreenVisibleFrame() wins, then the first listed screen, then a fixed size
// when there are no screens.
Rect AppWindows::mainScreenVisibleFrame() {
    if (state().screen)
        return *state().screen;
    auto screens = Screens::all();
    if (!screens.empty())
        return screens.front().visibleFrame;
    return {0, 0, 1440, 875};
}

void AppWindows::setMainScreenVisibleFrame(const Rect& r) {
    state().screen = r;
}

void AppWindows::setWindowObserver(WindowObserver observer) {
    state().observer = std::move(observer);
}

void AppWindows::setChangeObserver(ChangeObserver observer) {
    state().changeObserver = std::move(observer);
}

void AppWindows::setNumberSource(NumberSource source) {
    state().numberSource = std::move(source);
}

// Changes to a window that isn't visible are not reported.
void AppWindows::noteChanged(Window& w) {
    if (w.isVisible() && state().changeObserver)
        state().changeObserver(w);
}

int AppWindows::newWindowNumber() {
    if (state().numberSource)
        return state().numberSource();
    return ++state().nextNumber;
}

namespace sim {

void ModalScript::answerWindow(WindowAnswer answer) {
    state().windowAnswers.push_back(std::move(answer));
}

void ModalScript::answerMenu(MenuAnswer answer) {
    state().menuAnswers.push_back(std::move(answer));
}

size_t ModalScript::pendingWindowAnswers() {
    return state().windowAnswers.size();
}

size_t ModalScript::pendingMenuAnswers() {
    return state().menuAnswers.size();
}

// Also lets modal runs wait again after endModalRuns().
void ModalScript::reset() {
    state().windowAnswers.clear();
    state().menuAnswers.clear();
    state().modalRunsEnded = false;
}

// Ends every run in progress, nested ones included, but keeps answers already given. Later runs
// return abortResponse at once until reset().
void ModalScript::endModalRuns() {
    state().modalRunsEnded = true;
    for (auto& response : state().modalResponses)
        if (!response)
            response = AppWindows::abortResponse;
    RunLoop::main().wake();
}

std::optional<ModalScript::WindowAnswer> ModalScript::takeWindowAnswer() {
    if (state().windowAnswers.empty())
        return std::nullopt;
    // Taken off the queue before the caller runs it, so an answer that opens another modal window
    // gets the next answer, not itself.
    auto a = std::move(state().windowAnswers.front());
    state().windowAnswers.pop_front();
    return a;
}

std::optional<ModalScript::MenuAnswer> ModalScript::takeMenuAnswer() {
    if (state().menuAnswers.empty())
        return std::nullopt;
    auto a = std::move(state().menuAnswers.front());
    state().menuAnswers.pop_front();
    return a;
}

}  // namespace sim

}  // namespace mac
