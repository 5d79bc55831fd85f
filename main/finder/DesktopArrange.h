#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "main/core/options/DesktopArranger.h"
#include "main/finder/DesktopLayout.h"
#include "main/finder/DesktopScripting.h"
#include "platform/DispatchQueue.h"
#include "platform/FileSystemWatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"

namespace cv {

// Keeps the desktop icons in order from the top left (the fix `desktopTopLeft`). It watches
// the Desktop folder, the screens, mounted volumes and Finder's launch, and with auto arrange
// it looks every two seconds for icons dragged out of order. Every trigger ends in one arrange
// on a serial queue, whose outcome becomes `status`. Without auto arrange, triggers only put
// new icons into the first free cells; a full A-to-Z arrange happens when the fix is switched
// on, on Sort Now, and while auto arrange is on. Main thread, except where said.
class DesktopArrange : public DesktopArranger {
  public:
    using Status = DesktopLayout::Status;
    using Mode = DesktopLayout::Mode;
    using Positions = DesktopLayout::Positions;
    using Permission = DesktopScripting::Permission;

    // What the owner hands in.
    struct Environment {
        // The application's own preferences: auto arrange and the known positions.
        mac::Preferences defaults;
        mac::RunLoop& loop;
        // The fix is switched on and no pause is in force.
        std::function<bool()> isActive;
        // Counts one use of the fix.
        std::function<void()> countUse;
    };

    // The queue every script and permission check runs on.
    static constexpr const char* queueLabel = "com.corvalen.desktoparrange";
    static constexpr const char* knownIconsKey = "desktopKnownIcons";

    explicit DesktopArrange(Environment environment);
    // Waits for a script under way, then stops everything.
    ~DesktopArrange();
    DesktopArrange(const DesktopArrange&) = delete;
    DesktopArrange& operator=(const DesktopArrange&) = delete;

    // The user's switch for auto arrange: stores it, starts or stops the drag check, and when on
    // arranges the whole desktop at once.
    void setAutoArrange(bool on) override;

    bool isActive() const { return env_.isActive(); }
    const Status& status() const override { return status_; }
    // Failed, not allowed or Stacks: the settings window marks the fix.
    bool needsAttention() const override;
    // Called after `status` changed; one slot, replaced by whoever sets it.
    std::function<void()> onStatusChange;
    void watchStatus(std::function<void()> changed) override { onStatusChange = std::move(changed); }
    // Icon moves Finder carried out since the process started.
    int64_t iconsMoved() const { return iconsMoved_; }

    // Starts or stops to match `isActive`.
    void refresh();
    // The fix has just been switched on: asks for the permission (the system may prompt), then
    // starts and arranges the whole desktop.
    void switchedOn() override;
    // A full arrange at once; also while the fix is off when a callback is given.
    void sortNow(std::function<void(const Status&)> completion = {}) override;
    // One arrange now: full, filling gaps, or (absent) as auto arrange says.
    void arrangeNow(std::optional<bool> full = std::nullopt,
                    std::function<void(const Status&)> completion = {});
    // One arrange after `delay` seconds, replacing any that is waiting.
    void arrangeSoon(double delay) override;

    // The positions remembered from the last arrange; `rememberDesktop` replaces them and
    // stores them (absent removes the stored key).
    const std::optional<Positions>& knownIcons() const { return known_; }
    void rememberDesktop(std::optional<Positions> positions);

    static std::filesystem::path desktopURL();

    // The arrange step: reads the desktop, plans and sends the moves; blocks its thread while
    // Finder answers. The positions are where the icons are afterwards, none on failure.
    struct Outcome {
        Status status;
        std::optional<Positions> positions;
    };
    static Outcome arrange(const mac::Rect& area, bool foldersFirst, const Mode& mode);
    static Status arrange(const mac::Rect& area, bool foldersFirst);

    // The stored known positions: a dictionary of [x, y] number pairs; absent when missing or
    // holding anything but arrays of numbers; entries that are not pairs are dropped.
    static std::optional<Positions> loadKnown(const mac::Preferences& defaults);
    static void saveKnown(mac::Preferences& defaults, const Positions& positions);

  private:
    void start();
    void stop();
    void watchDesktopFolder();
    void updateDragCheck();
    void publish(const Outcome& outcome, const std::function<void(const Status&)>& completion);
    void setStatus(const Status& status);
    void cancelPending();
    // Runs work on the script queue; its result comes back on the main thread while alive.
    void onScriptQueue(std::function<std::function<void()>()> work);

    Environment env_;
    Status status_;
    std::unique_ptr<mac::FileSystemWatch> desktopWatch_;
    mac::WorkItem pending_;
    std::vector<mac::NotificationObserver> observers_;
    std::optional<uint64_t> screenHandler_;
    bool started_ = false;
    mac::TimerRef dragCheck_;
    bool busy_ = false;
    std::optional<Positions> known_;
    int64_t iconsMoved_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    std::atomic<int> inFlight_{0};
    // Last, so that it goes first: its destructor waits for the queued work.
    mac::DispatchQueue scriptQueue_{queueLabel};
};

}  // namespace cv
