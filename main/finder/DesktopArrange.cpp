/*
 * Keeps the desktop icons arranged by reading them from Finder, planning moves and sending those
 * back. Triggers such as folder, screen and volume changes go through arrangeSoon, which gathers
 * them into one delayed arrangeNow. That reads the settings on the main thread, hands the Finder
 * work to the script queue and gets its outcome back on the main loop in publish, which updates
 * the remembered positions and the status. start and stop add and remove the triggers.
 */
#include "main/finder/DesktopArrange.h"

#include "main/core/app/BreakTable.h"
#include "main/finder/FoldersFirst.h"
#include "platform/FileLocations.h"
#include "platform/Screens.h"
#include "platform/Workspace.h"

namespace cv {

namespace {

constexpr const char* finderID = "com.apple.finder";
constexpr double startDelay = 1.0;
constexpr double folderDelay = 1.0;
constexpr double screenDelay = 1.5;
constexpr double volumeDelay = 1.5;
constexpr double finderLaunchDelay = 2.0;
constexpr double dragCheckInterval = 2.0;
constexpr double dragCheckTolerance = 0.5;

}  // namespace

DesktopArrange::DesktopArrange(Environment environment) : env_(std::move(environment)) {
    known_ = loadKnown(env_.defaults);
}

DesktopArrange::~DesktopArrange() {
    *alive_ = false;
    started_ = false;
    desktopWatch_.reset();
    cancelPending();
    if (dragCheck_)
        dragCheck_->invalidate();
    if (screenHandler_)
        mac::Screens::removeChangeHandler(*screenHandler_);
    // A script under way waits for Finder, which answers on the main thread: keep the loop
    // turning until the queue is done, so that destroying it cannot wait forever.
    if (inFlight_.load() > 0)
        env_.loop.runUntil([this] { return inFlight_.load() == 0; }, 60);
}

bool DesktopArrange::needsAttention() const {
    using Kind = Status::Kind;
    return status_.kind == Kind::failed || status_.kind == Kind::notAllowed || status_.kind == Kind::stacks;
}

std::filesystem::path DesktopArrange::desktopURL() {
    return mac::FileLocations::home() / "Desktop";
}

// ---- Known positions ---------------------------------------------------------------------

std::optional<DesktopArrange::Positions> DesktopArrange::loadKnown(const mac::Preferences& defaults) {
    // No stored value gives nothing, which differs from an empty set: with nothing known, a pass
    // that is not a full arrange just records where the icons are.
    auto value = defaults.value(knownIconsKey);
    if (!value || !value->asDictionary())
        return std::nullopt;
    Positions positions;
    for (const auto& [name, entry] : *value->asDictionary()) {
        const auto* pair = entry.asList();
        if (!pair)
            return std::nullopt;
        // One entry that is not a list of numbers discards the whole record. A list of numbers
        // with a length other than two loses just its own icon.
        for (const auto& n : *pair)
            if (!n.asNumber())
                return std::nullopt;
        if (pair->size() == 2)
            positions.emplace(name, mac::Point{*(*pair)[0].asNumber(), *(*pair)[1].asNumber()});
    }
    return positions;
}

void DesktopArrange::saveKnown(mac::Preferences& defaults, const Positions& positions) {
    mac::PrefValue::Dictionary stored;
    for (const auto& [name, p] : positions)
        stored.emplace(name, mac::PrefValue(mac::PrefValue::List{mac::PrefValue(p.x), mac::PrefValue(p.y)}));
    defaults.set(knownIconsKey, mac::PrefValue(std::move(stored)));
}

void DesktopArrange::rememberDesktop(std::optional<Positions> positions) {
    // Passing nothing also removes the stored key, so the next pass that is not a full arrange
    // records the desktop afresh without moving anything.
    known_ = std::move(positions);
    if (known_)
        saveKnown(env_.defaults, *known_);
    else
        env_.defaults.remove(knownIconsKey);
}

// ---- The arrange step --------------------------------------------------------------------

DesktopArrange::Outcome DesktopArrange::arrange(const mac::Rect& area, bool foldersFirst, const Mode& mode) {
    // Runs on the script queue when called from arrangeNow, so it works from its arguments and
    // leaves status_ and known_ to publish. A failure carries no positions, which keeps the
    // remembered ones as they were.
    auto desktop = DesktopScripting::readDesktop();
    if (!desktop)
        return {Status::failed("Couldn't read the desktop from Finder"), std::nullopt};
    const mac::Size cell = DesktopLayout::cellSize(desktop->iconSize, DesktopScripting::gridSpacing());
    DesktopLayout::Plan plan = DesktopLayout::plan(*desktop, area, foldersFirst, mode, cell);
    const int total = static_cast<int>(desktop->items.size());
    const bool recordOnly = !mode.full && !mode.known;
    // When Finder sorts the desktop itself, sendMoves is called even with an empty list of moves,
    // because it is also told about the sorting.
    if (recordOnly || (plan.moves.empty() && !desktop->sortedByFinder))
        return {Status::arranged(total, 0), plan.positions};
    DesktopScripting::MoveOutcome sent = DesktopScripting::sendMoves(plan.moves, desktop->sortedByFinder);
    if (sent.error)
        return {Status::failed(*sent.error), std::nullopt};
    // Reports and remembers the moves that were done, not those planned: with 40 icons, 3 moves
    // planned and 2 done, the status says 40 in all and 2 moved.
    return {Status::arranged(total, static_cast<int>(sent.done.size())),
            DesktopLayout::afterMoves(plan, sent.done)};
}

DesktopArrange::Status DesktopArrange::arrange(const mac::Rect& area, bool foldersFirst) {
    // Does a full arrange on the calling thread and returns when Finder has answered. The
    // positions are dropped, so known_ does not learn of the moves.
    return arrange(area, foldersFirst, Mode::fullArrange()).status;
}

// ---- Starting and stopping ---------------------------------------------------------------

void DesktopArrange::refresh() {
    if (isActive())
        start();
    else if (started_)
        stop();
}

void DesktopArrange::start() {
    // Both refresh and switchedOn may call this while already started; without the check the
    // observers would be added twice.
    if (started_)
        return;
    started_ = true;
    watchDesktopFolder();
    std::weak_ptr<bool> alive = alive_;
    // Makes a notification handler with its own delay. The handler holds a weak pointer, so one
    // that arrives after this object is gone does nothing.
    auto soon = [this, alive](double delay) {
        return [this, alive, delay](const mac::Notification&) {
            if (alive.lock())
                arrangeSoon(delay);
        };
    };
    screenHandler_ = mac::Screens::addChangeHandler([this, alive] {
        if (alive.lock())
            arrangeSoon(screenDelay);
    });
    auto& workspace = mac::Workspace::notificationCenter();
    observers_.push_back(workspace.addObserver(mac::Workspace::didMount, soon(volumeDelay)));
    observers_.push_back(workspace.addObserver(mac::Workspace::didUnmount, soon(volumeDelay)));
    observers_.push_back(workspace.addObserver(
        mac::Workspace::didLaunchApplication, [this, alive](const mac::Notification& n) {
            const auto* app = n.value<mac::RunningApplication>(mac::Workspace::applicationKey);
            if (alive.lock() && app && app->bundleIdentifier() == finderID)
                arrangeSoon(finderLaunchDelay);
        }));
    updateDragCheck();
    arrangeSoon(startDelay);
}

void DesktopArrange::stop() {
    started_ = false;
    if (BreakTable::isBroken(FeatureBreak::desktopSwitchOff))
        started_ = true;
    if (desktopWatch_)
        desktopWatch_->cancel();
    desktopWatch_.reset();
    cancelPending();
    // Comes after started_ is cleared, as that is what makes updateDragCheck drop the timer.
    updateDragCheck();
    if (screenHandler_)
        mac::Screens::removeChangeHandler(*screenHandler_);
    screenHandler_.reset();
    observers_.clear();
    setStatus(Status::idle());
}

void DesktopArrange::watchDesktopFolder() {
    std::weak_ptr<bool> alive = alive_;
    using Watch = mac::FileSystemWatch;
    desktopWatch_ =
        Watch::open(desktopURL(), Watch::write | Watch::rename | Watch::remove | Watch::link, [this, alive] {
            if (alive.lock())
                arrangeSoon(folderDelay);
        });
}

void DesktopArrange::updateDragCheck() {
    // Called whenever one of the two conditions may have changed. A valid timer is kept, so
    // repeated calls neither add a second one nor restart its interval.
    if (started_ && autoArrange()) {
        if (dragCheck_ && dragCheck_->isValid())
            return;
        std::weak_ptr<bool> alive = alive_;
        dragCheck_ = env_.loop.scheduleTimer(
            dragCheckInterval, true,
            [this, alive](mac::Timer&) {
                // Skips its turn while a pass is under way or already waiting, so slow answers
                // from Finder do not pile up passes on the queue.
                if (alive.lock() && !busy_ && !pending_)
                    arrangeNow();
            },
            mac::RunLoopMode::common, dragCheckTolerance);
    } else if (dragCheck_) {
        dragCheck_->invalidate();
        dragCheck_.reset();
    }
}

// ---- Arranging ---------------------------------------------------------------------------

void DesktopArrange::cancelPending() {
    if (pending_)
        pending_.cancel();
    // Emptied as well as cancelled, because the drag check reads a set pending_ as a pass still to
    // come.
    pending_ = {};
}

void DesktopArrange::arrangeSoon(double delay) {
    // The newest request replaces the waiting one, delay included. A burst of file changes gives
    // one pass a second after the last; a Finder launch (2 seconds) followed 0.5 seconds later by
    // a folder change runs at 1.5 seconds.
    cancelPending();
    std::weak_ptr<bool> alive = alive_;
    pending_ = env_.loop.asyncAfter(delay, [this, alive] {
        if (!alive.lock())
            return;
        // Cleared before the pass starts, since this item has done its waiting and would otherwise
        // hold the drag check off.
        pending_ = {};
        arrangeNow();
    });
}

void DesktopArrange::sortNow(std::function<void(const Status&)> completion) {
    cancelPending();
    // A completion lets arrangeNow run even when the feature is not active.
    arrangeNow(true, std::move(completion));
}

void DesktopArrange::setAutoArrange(bool on) {
    env_.defaults.set(autoArrangeKey, on);
    updateDragCheck();
    // Turning it on arranges the whole desktop at once, in place of any waiting pass. Turning it
    // off moves nothing.
    if (on) {
        cancelPending();
        arrangeNow(true);
    }
}

void DesktopArrange::onScriptQueue(std::function<std::function<void()>()> work) {
    // Counted up before queueing and down at the end of the queued block, which still uses this
    // object; the destructor waits on the count for that reason.
    ++inFlight_;
    std::weak_ptr<bool> alive = alive_;
    mac::RunLoop* loop = &env_.loop;
    scriptQueue_.async([this, alive, loop, work = std::move(work)] {
        // `work` runs on the script queue and returns the second half, which runs on the main loop
        // and may touch members. That half is skipped if the object has gone by then.
        std::function<void()> back = work();
        loop->async([alive, back = std::move(back)] {
            if (alive.lock())
                back();
        });
        --inFlight_;
    });
}

void DesktopArrange::arrangeNow(std::optional<bool> full, std::function<void(const Status&)> completion) {
    if (!completion && !isActive())
        return;
    if (DesktopScripting::stacksOn()) {
        setStatus(Status::stacks());
        if (completion)
            completion(status_);
        return;
    }
    auto screens = mac::Screens::all();
    if (screens.empty())
        return;
    // Screen, folder order and known positions are read here and captured by value, so the queued
    // work does not read members that the main thread may change meanwhile.
    const mac::Rect area = DesktopLayout::usableArea(screens.front());
    const bool foldersFirst = FoldersFirst::isOn();
    // An explicit `full` wins; without one the auto-arrange setting chooses between a full arrange
    // and filling gaps around the known positions.
    const bool wholeDesktop = full.value_or(autoArrange());
    Mode mode = wholeDesktop ? Mode::fullArrange() : Mode::fillGaps(known_);
    // Stays set until publish, which is where both the queue's success and its failures end up.
    busy_ = true;
    onScriptQueue([this, area, foldersFirst, mode = std::move(mode), completion = std::move(completion)] {
        Outcome outcome;
        switch (DesktopScripting::permission(false)) {
            case Permission::allowed:
                outcome = arrange(area, foldersFirst, mode);
                break;
            case Permission::finderNotRunning:
                outcome = {Status::idle(), std::nullopt};
                break;
            default:
                outcome = {Status::notAllowed(), std::nullopt};
                break;
        }
        return [this, outcome = std::move(outcome), completion] { publish(outcome, completion); };
    });
}

void DesktopArrange::publish(const Outcome& outcome, const std::function<void(const Status&)>& completion) {
    busy_ = false;
    // Saves only on a difference, so the repeated drag check does not rewrite the preferences each
    // time. An empty set still differs from nothing known and is saved, which ends the record-only
    // state.
    if (outcome.positions && outcome.positions != known_) {
        known_ = outcome.positions;
        saveKnown(env_.defaults, *known_);
    }
    setStatus(outcome.status);
    if (outcome.status.kind == Status::Kind::arranged && outcome.status.moved > 0) {
        // Five icons moved in one pass add five here but count as one use.
        iconsMoved_ += outcome.status.moved;
        if (env_.countUse)
            env_.countUse();
    }
    if (completion)
        completion(outcome.status);
}

void DesktopArrange::setStatus(const Status& status) {
    if (status == status_)
        return;
    // Stored before the callback, so a listener that asks for the status gets the new one. An
    // equal status returns above without a call.
    status_ = status;
    if (onStatusChange)
        onStatusChange();
}

void DesktopArrange::switchedOn() {
    onScriptQueue([this] {
        // Asked on the script queue, so the main thread does not wait for the answer. Anything but
        // allowed leaves the feature unstarted.
        const Permission answer = DesktopScripting::permission(true);
        return [this, answer] {
            if (answer != Permission::allowed) {
                setStatus(Status::notAllowed());
                return;
            }
            start();
            // start has just scheduled a pass one second ahead; it is dropped because the full
            // arrange below takes its place.
            cancelPending();
            arrangeNow(true);
        };
    });
}

}  // namespace cv
