/*
 * Runs one switch, from the trigger modifier with Tab to the moment a window is brought forward or
 * the switch is cancelled. handleKey() decides at once whether to swallow a key and queues the
 * work: open() reads the list, step() and typed() move through it or narrow it, and close() ends
 * the switch. allWindows_ is the full list, windows_ the drawn part of what matches query_, and
 * selected_ an index into windows_. generation_ grows with each switch started by key and showing_
 * with each panel that gets pictures, so late timers and pictures can be recognised as stale.
 */
#include "main/switcher/WindowSwitcher.h"

#include <algorithm>

#include "main/core/app/BreakTable.h"
#include "main/core/app/Coordinates.h"
#include "main/core/fixes/ExcludedApps.h"
#include "main/core/keys/EventFlags.h"
#include "main/switcher/SwitcherSearch.h"
#include "main/windows/WindowList.h"
#include "platform/Events.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/Sound.h"
#include "platform/System.h"
#include "platform/Utf8.h"
#include "platform/WindowList.h"

namespace cv {

namespace {

// Shift is left out on purpose: the trigger with Shift and Tab still compares equal and steps
// backwards, while an added Control makes the comparison fail.
constexpr uint64_t triggerMask = Flag::control | Flag::option | Flag::command;

// The entries the panel draws: the top of a list, at most `maxTiles` of them.
std::vector<SwitchableWindow> switcherDrawnPart(std::vector<SwitchableWindow> list) {
    if (list.size() > WindowSwitcher::maxTiles)
        list.resize(WindowSwitcher::maxTiles);
    return list;
}

const char* text(bool b) {
    return b ? "true" : "false";
}

// Wraps an index round in both directions. The remainder of a negative number is negative in C++,
// hence the second addition: with 5 entries, -1 gives -1 + 5 = 4, and 5 gives 0. An empty list
// gives 0, which is then not a valid index.
int fold(int k, size_t count) {
    const int n = static_cast<int>(count);
    return n == 0 ? 0 : ((k % n) + n) % n;
}

std::string appName(const SwitchableWindow& w) {
    return w.app.localizedName().value_or("?");
}

// Whether a window asked to close has gone. Only a window the window server no longer has, or
// an element that no longer exists, counts: one that did not answer in time is still there.
bool windowGone(const SwitchableWindow& w) {
    if (w.ownWindow)
        return !w.ownWindow->isVisible();
    // Such an entry stands for the application itself, so it goes only when the application has
    // quit.
    if (w.appOnly)
        return w.app.isTerminated();
    mac::AXResult<mac::AXValue> role = w.element.attribute("AXRole");
    if (role)
        return false;
    if (role.error() == mac::AXError::invalidUIElement)
        return true;
    // Any other error, a timeout for instance, proves nothing, so the window server is asked
    // instead. Without a window number that is impossible and the window counts as still there.
    if (!w.windowID)
        return false;
    // Every window is requested, not just those on screen, or a minimised window would look
    // closed.
    const auto all = mac::copyWindowList(mac::WindowListOption::all);
    return std::none_of(all.begin(), all.end(),
                        [&](const mac::WindowInfo& i) { return i.number == *w.windowID; });
}

}  // namespace

WindowSwitcher::WindowSwitcher(InputEnvironment& env, FixSwitches& switches, ExcludedApps& excluded,
                               mac::RunLoop& loop, WindowPreviews& previews, WindowRaiser& raiser)
    : env_(env),
      switches_(switches),
      excluded_(excluded),
      loop_(loop),
      previews_(previews),
      raiser_(raiser) {}

KeyDecision WindowSwitcher::decide(const KeyPress& key, KeyContext&, InputEnvironment&) {
    return handleKey(key.code, key.flags) ? KeyDecision::swallow() : KeyDecision::next();
}

void WindowSwitcher::markKeys(KeyInterest& keys, InputEnvironment&) {
    // The answer depends on active_, so every change of active_ must be followed by keysChanged().
    // While a switch runs, all keys are wanted for arrows, Delete and letters; otherwise Tab is
    // enough.
    if (active_)
        keys.addEveryKey();
    else
        keys.addAnyModifiers(mac::KeyCode::tab);
}

WindowSwitcher::~WindowSwitcher() {
    *alive_ = false;
    if (live_)
        live_->stop();
}

bool WindowSwitcher::typeToSearch() {
    // An option that was never stored counts as on.
    return mac::Preferences::standard().boolean(searchKey).value_or(true);
}

void WindowSwitcher::setTypeToSearch(bool on) {
    mac::Preferences::standard().set(searchKey, mac::PrefValue(on));
}

bool WindowSwitcher::animates() {
    return mac::Preferences::standard().boolean(animateKey).value_or(true);
}

void WindowSwitcher::setAnimates(bool on) {
    mac::Preferences::standard().set(animateKey, mac::PrefValue(on));
}

uint64_t WindowSwitcher::triggerFlag() const {
    return useCommand() ? Flag::command : Flag::option;
}

std::string WindowSwitcher::triggerSymbol() const {
    return useCommand() ? "⌘" : "⌥";
}

bool WindowSwitcher::triggerHeld() const {
    // Asks for the modifiers as they are now, since the release may have come before the list or
    // the panel was ready.
    return (mac::EventSource::flagsState(mac::EventSourceState::combinedSession) & triggerFlag()) != 0;
}

void WindowSwitcher::start() {
    started_ = true;
    // Callbacks hold only a weak pointer and do nothing once it no longer locks, that is, after
    // alive_ has been released together with the switcher.
    std::weak_ptr<bool> alive = alive_;
    activationObserver_ = mac::Workspace::notificationCenter().addObserver(
        mac::Workspace::didActivateApplication, [this, alive](const mac::Notification& note) {
            if (!alive.lock())
                return;
            const auto* app = note.value<mac::RunningApplication>(mac::Workspace::applicationKey);
            if (!app)
                return;
            const int32_t pid = app->processIdentifier();
            // Erasing before inserting keeps each process in the list once, latest first: 7, 4, 9
            // becomes 4, 7, 9 when 4 is activated.
            std::erase(appOrder_, pid);
            appOrder_.insert(appOrder_.begin(), pid);
        });
}

bool WindowSwitcher::handleKey(int64_t code, uint64_t flags) {
    std::weak_ptr<bool> alive = alive_;
    // Defers work to the environment's queue, so that the key handler can give its answer without
    // waiting for lists, panels or other applications.
    auto later = [this, alive](auto work) {
        env_.queue([alive, work] {
            if (alive.lock())
                work();
        });
    };
    const bool shift = (flags & Flag::shift) != 0;
    if (!active_) {
        if (code != mac::KeyCode::tab || (flags & triggerMask) != triggerFlag())
            return false;
        // The key is passed on when the feature is off; the trace records which condition was
        // responsible.
        if (!env_.isOn(Fix::altTab)) {
            trace_ = {triggerSymbol() + "Tab seen but Alt-Tab is off (switched on " +
                      text(env_.isSwitchedOn(Fix::altTab)) + ", paused " +
                      text(switches_.isPaused(loop_.now())) + ", app turned off " +
                      text(excluded_.frontIsExcluded()) + ")"};
            return false;
        }
        trace_ = {triggerSymbol() + "Tab seen"};
        // Set here and not in open(), so that a second Tab arriving before the queued open() runs
        // counts as a step and does not start another switch.
        active_ = true;
        keysChanged();
        listReady_ = false;
        // A single Tab selects entry 1, and with Shift -1 folds round to the last entry.
        pendingSteps_ = shift ? -1 : 1;
        const uint64_t generation = ++generation_;
        raiser_.supersede();
        later([this, generation] { open(generation); });
        return true;
    }

    auto move = [&](int delta) {
        // Until the list is ready there is no length to wrap by, so steps are only added up: three
        // quick Tabs make 3, which is folded once later.
        if (listReady_)
            later([this, delta] { step(delta); });
        else
            pendingSteps_ += delta;
        return true;
    };
    switch (code) {
        case mac::KeyCode::tab:
            return move(shift ? -1 : 1);
        case mac::KeyCode::right:
        case mac::KeyCode::down:
            return move(1);
        case mac::KeyCode::left:
        case mac::KeyCode::up:
            return move(-1);
        case mac::KeyCode::escape:
            later([this] { close(false); });
            return true;
        case mac::KeyCode::returnKey:
        case mac::KeyCode::enter:
            later([this] { close(true); });
            return true;
        case mac::KeyCode::forwardDelete:
            appendTrace("Delete pressed");
            // selected_ is read when the queued work runs, not at the key press. A negative value
            // becomes a huge index, which closeWindow() turns down.
            later([this] { closeWindow(static_cast<size_t>(selected_)); });
            return true;
        default:
            break;
    }
    // With type-to-search off, the remaining keys are not swallowed, Backspace included.
    if (!typeToSearch())
        return false;
    if (code == mac::KeyCode::backspace) {
        later([this] { typed(std::nullopt); });
        return true;
    }
    if (auto ch = SwitcherSearch::character(code)) {
        later([this, ch] { typed(ch); });
        return true;
    }
    return false;
}

void WindowSwitcher::modifiersChanged(uint64_t flags) {
    // Only the release of the trigger itself ends the switch; pressing or releasing Shift while it
    // is held changes nothing.
    if (!active_ || (flags & triggerFlag()))
        return;
    std::weak_ptr<bool> alive = alive_;
    env_.queue([this, alive] {
        if (alive.lock())
            close(true);
    });
}

void WindowSwitcher::open(uint64_t generation) {
    query_.clear();
    closing_.clear();
    allWindows_.clear();
    earlyTyping_.clear();
    allWindows_ = WindowList::current(appOrder_);
    windows_ = switcherDrawnPart(allWindows_);
    // A switch that has ended, or given way to a newer one, must not mark the list as ready or
    // select anything.
    if (!active_ || generation != generation_)
        return;
    // Ends the switch without close(), as no panel has been shown and there is nothing to bring
    // forward.
    if (windows_.empty()) {
        active_ = false;
        keysChanged();
        return;
    }
    listReady_ = true;
    // Applies the steps gathered so far: 3 steps over 2 entries select entry 1.
    selected_ = fold(pendingSteps_, windows_.size());
    markTiles();
    auto early = std::move(earlyTyping_);
    earlyTyping_.clear();
    for (const auto& ch : early)
        typed(ch);
    const bool held = triggerHeld();
    appendTrace("list of " + std::to_string(windows_.size()) + ", selected " + std::to_string(selected_) +
                " (" + selectedTitle() + "), " + triggerSymbol() + " held " + text(held));
    // The trigger was let go while the list was being prepared, so the choice is carried out at
    // once and no panel appears.
    if (!held) {
        close(true);
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    if (WindowPreviews::enabled() && !WindowPreviews::permitted()) {
        // If a switch is running when the timer fires, the check is dropped and not put off, so it
        // does not get in the way of the panel.
        loop_.scheduleTimer(permissionDelay, false, [this, alive](mac::Timer&) {
            if (alive.lock() && !active_)
                previews_.checkPermission();
        });
    }
    // The panel waits a moment, so that a quick Option-Tab switches without drawing anything;
    // it acts only on the switch that scheduled it.
    loop_.scheduleTimer(panelDelay, false, [this, alive, generation](mac::Timer&) {
        if (!alive.lock() || !active_ || generation != generation_)
            return;
        if (triggerHeld())
            showPanel();
        else
            close(true);
    });
}

void WindowSwitcher::step(int delta) {
    if (windows_.empty())
        return;
    selected_ = fold(selected_ + delta, windows_.size());
    markTiles();
}

void WindowSwitcher::select(int index) {
    selected_ = index;
    markTiles();
}

void WindowSwitcher::markTiles() {
    panel_.markSelected(selected_);
}

void WindowSwitcher::typed(std::optional<std::string> ch) {
    if (!active_)
        return;
    if (!listReady_) {
        earlyTyping_.push_back(std::move(ch));
        return;
    }
    // Works on a copy, so that a letter without any match leaves the query, the list and the
    // selection as they were.
    std::string next = query_;
    if (ch) {
        next += *ch;
    } else {
        if (query_.empty())
            return;
        mac::removeLastCharacter(next);
    }
    // Searches the full list and not the drawn part. Entries beyond maxTiles can thus be found,
    // and Backspace brings back what a longer query had removed.
    auto result = SwitcherSearch::filter(allWindows_, next);
    if (result.empty()) {
        mac::beep();
        return;
    }
    query_ = std::move(next);
    windows_ = switcherDrawnPart(std::move(result));
    // The old index refers to the previous list, so the selection returns to the first match.
    selected_ = 0;
    // Before the panel is up only the state changes; the timer set in open() draws it later with
    // this query.
    if (panel_.isShowing())
        showPanel();
    else
        markTiles();
}

std::string WindowSwitcher::selectedTitle() const {
    if (selected_ < 0 || static_cast<size_t>(selected_) >= windows_.size())
        return "";
    return windows_[selected_].title;
}

void WindowSwitcher::closeWindow(size_t index) {
    if (!active_ || index >= windows_.size()) {
        appendTrace("close: nothing at " + std::to_string(index) + " of " + std::to_string(windows_.size()) +
                    ", active " + text(active_));
        return;
    }
    // A copy, because windows_ can be replaced while the later checks still need the entry.
    const SwitchableWindow w = windows_[index];
    // A second press on an entry that is still being closed must not send another request.
    if (std::any_of(closing_.begin(), closing_.end(),
                    [&](const SwitchableWindow& c) { return c.sameEntry(w); })) {
        appendTrace("close: already closing " + w.title);
        return;
    }
    if (w.windowServerOnly()) {
        appendTrace(w.otherSpace ? "close: on another Space" : "close: " + appName(w) + " does not answer");
        mac::beep();
        return;
    }
    // Closing only asks; a request that could not even be made is said so and not followed.
    if (w.ownWindow) {
        w.ownWindow->performClose();
    } else if (w.appOnly) {
        if (!w.app.terminate()) {
            appendTrace("close: the quit request did not reach " + appName(w));
            mac::beep();
            return;
        }
    } else {
        auto button = w.element.get<mac::AXElement>("AXCloseButton");
        if (!button) {
            appendTrace("close: no close button on " + w.title);
            mac::beep();
            return;
        }
        // The press goes out without waiting; a button that did not respond is said so when
        // the answer comes, and the checks that follow find the window still there.
        button->performActionAsync("AXPress",
                                   [this, alive = std::weak_ptr(alive_), title = w.title](mac::AXError e) {
                                       if (alive.lock() && e != mac::AXError::success) {
                                           appendTrace("close: the close button did not respond on " + title);
                                           mac::beep();
                                       }
                                   });
    }
    appendTrace("closed from the switcher: " + appName(w) + " " + w.title);
    // Requests that were refused or could not be made have returned above, so those entries can be
    // tried again at once.
    closing_.push_back(w);
    std::weak_ptr<bool> alive = alive_;
    const uint64_t generation = generation_;
    // Schedules the first look; checkClosed() schedules the following ones itself, up to
    // closeChecks. The generation ties them to this switch.
    loop_.asyncAfter(closeCheckInterval, [this, alive, w, generation] {
        if (alive.lock())
            checkClosed(w, 1, generation);
    });
}

void WindowSwitcher::checkClosed(SwitchableWindow w, int check, uint64_t generation) {
    // The result no longer matters once the switch is over, as close() has emptied the lists.
    if (!active_ || generation != generation_)
        return;
    auto same = [&](const SwitchableWindow& other) { return other.sameEntry(w); };
    if (windowGone(w)) {
        std::erase_if(closing_, same);
        // Removed from the full list as well, or the next change of the query would bring the
        // closed window back.
        std::erase_if(allWindows_, same);
        // An entry beyond the drawn ones moves up into the freed place.
        windows_ = switcherDrawnPart(SwitcherSearch::filter(allWindows_, query_));
        if (windows_.empty()) {
            close(false);
            return;
        }
        // The highlight keeps its place in the list and is pulled back only at the end: with entry
        // 2 of three selected and two left, it becomes 1.
        selected_ = std::min(selected_, static_cast<int>(windows_.size()) - 1);
        appendTrace("gone after " + std::to_string(check) + "×0.1 s; " + std::to_string(windows_.size()) +
                    " left, highlighting " + selectedTitle());
        showPanel();
        return;
    }
    if (check < closeChecks) {
        std::weak_ptr<bool> alive = alive_;
        loop_.asyncAfter(closeCheckInterval, [this, alive, w, check, generation] {
            if (alive.lock())
                checkClosed(w, check + 1, generation);
        });
        return;
    }
    // The checks are used up, so the entry leaves closing_ and can be asked to close again.
    std::erase_if(closing_, same);
    if (w.appOnly) {
        // The application did not quit (it may be asking about unsaved work): it stays listed.
        appendTrace("still running after the quit request: " + appName(w));
        return;
    }
    appendTrace("still open after closing (asking to save?): brought forward");
    // The index is looked up again, because typing or another closed window may have changed
    // windows_ since the request.
    auto it = std::find_if(windows_.begin(), windows_.end(), same);
    if (it != windows_.end())
        selected_ = static_cast<int>(it - windows_.begin());
    close(true);
}

void WindowSwitcher::close(bool switching) {
    if (!active_)
        return;
    // Cleared before anything else, so that a second queued close, such as Return followed by
    // releasing the trigger, returns at the test above.
    active_ = false;
    keysChanged();
    if (live_) {
        live_->stop();
        live_.reset();
    }
    panel_.hide();
    // The switch ended before open() had a list ready. It is read here and the pending steps are
    // applied, so that a very quick press still switches.
    if (!listReady_) {
        allWindows_ = WindowList::current(appOrder_);
        windows_ = switcherDrawnPart(allWindows_);
        listReady_ = true;
        if (!windows_.empty())
            selected_ = fold(pendingSteps_, windows_.size());
        markTiles();
    }
    if (switching && selected_ >= 0 && static_cast<size_t>(selected_) < windows_.size()) {
        // Refers into windows_, so the lists may be cleared only after bringForward() has
        // returned.
        const SwitchableWindow& w = windows_[selected_];
        appendTrace("bringing forward " + appName(w) + ": " + w.title);
        env_.used(Fix::altTab, loop_.now());
        raiser_.bringForward(w);
    } else {
        appendTrace(std::string("closed without switching (switching ") + text(switching) + ", selected " +
                    std::to_string(selected_) + " of " + std::to_string(windows_.size()) + ")");
    }
    windows_.clear();
    allWindows_.clear();
    query_.clear();
    panel_.clearTiles();
}

void WindowSwitcher::showPanel(std::optional<bool> forcePreviews) {
    // Pictures need the permission together with either the option or the break table's entry.
    // forcePreviews replaces that whole test for the panel, but capturing further down still
    // requires the permission.
    const bool pictures = forcePreviews ? *forcePreviews
                                        : (WindowPreviews::enabled() ||
                                           BreakTable::isBroken(FeatureBreak::switcherPicturesOff)) &&
                                              WindowPreviews::permitted();
    std::weak_ptr<bool> alive = alive_;
    SwitcherPanel::Callbacks callbacks;
    callbacks.choose = [this, alive](size_t i) {
        if (!alive.lock())
            return;
        // close() acts on selected_, so the clicked tile has to become the selection first.
        selected_ = static_cast<int>(i);
        close(true);
    };
    callbacks.close = [this, alive](size_t i) {
        if (alive.lock())
            closeWindow(i);
    };
    callbacks.trace = [this, alive](std::string line) {
        if (alive.lock())
            appendTrace(std::move(line));
    };
    callbacks.mayAnimate = [] { return animates() && !mac::System::reduceMotion(); };
    // selected_ takes whatever index show() returns, which keeps the switcher and the panel in
    // agreement.
    selected_ = panel_.show({&windows_, allWindows_.size(), query_, selected_, pictures}, callbacks);

    // The running previews deliver to the panel as it was before, so they are stopped even when
    // the new one shows no pictures.
    if (live_) {
        live_->stop();
        live_.reset();
    }
    if (!pictures || !WindowPreviews::permitted())
        return;
    const mac::Size tile = panel_.tileSize();
    const mac::Size size{2 * tile.width, 2 * tile.height};
    // Pictures for an earlier build of the panel, or after the switch ended, are dropped.
    const uint64_t showing = ++showing_;
    auto deliver = [this, alive, showing](size_t index, const WindowPicture& picture) {
        if (!alive.lock() || !active_ || showing != showing_ || index >= panel_.tiles().size() || !picture)
            return;
        panel_.tiles()[index]->showPreview(*picture);
    };
    // Stills and live pictures share one callback, so both pass the same test for stale
    // deliveries, and the picture that arrives last stays on the tile.
    previews_.capture(windows_, size, deliver);
    live_ = LivePreviews::make(loop_);
    live_->start(windows_, size, deliver);
}

// Gives the centres of a tile and of its close button on the screen, or nothing when the index is
// out of range or the tile is in no window.
std::optional<WindowSwitcher::TilePoints> WindowSwitcher::tilePoints(size_t index) const {
    const auto& tiles = panel_.tiles();
    if (index >= tiles.size())
        return std::nullopt;
    const SwitcherTile& tile = *tiles[index];
    mac::Window* window = tile.window();
    if (!window)
        return std::nullopt;
    // Goes from view to window coordinates, adds the screen origin of the window's content, then
    // flips the vertical axis. With the content at (300, 200), a centre at (60, 70) is (360, 270)
    // before the flip. The close button's frame is in the tile's coordinates, so the tile is the
    // view to convert from in both calls.
    auto centreOf = [&](const mac::View& view, const mac::Rect& r) {
        const mac::Rect inWindow = view.convertTo(r, nullptr);
        const mac::Rect content = window->contentRectForFrame(window->frame());
        const mac::Point onScreen{content.minX() + inWindow.midX(), content.minY() + inWindow.midY()};
        return Coordinates::flip(onScreen);
    };
    return TilePoints{centreOf(tile, tile.bounds()), centreOf(tile, tile.closeDot().frame())};
}

// Opens the panel directly on a given list, without the queue, the timers or the test for a held
// trigger.
void WindowSwitcher::openForChecks(std::vector<SwitchableWindow> list, bool previews) {
    allWindows_ = std::move(list);
    windows_ = switcherDrawnPart(allWindows_);
    active_ = true;
    keysChanged();
    listReady_ = true;
    pendingSteps_ = 0;
    showPanel(previews);
    if (!windows_.empty()) {
        // Set after showPanel(), which overwrites selected_ with the panel's answer.
        selected_ = 0;
        markTiles();
    }
}

}  // namespace cv
