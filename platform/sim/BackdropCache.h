#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/Geometry.h"
#include "platform/sim/BackdropBlur.h"

namespace mac::sim {

// The blurred backdrops of the windows whose material blurs what lies beneath them, kept from
// frame to frame so that a frame blurs again only what changed beneath. What changed is known
// two ways: the areas the window server reports changed, and a summary of the windows beneath
// (which, where, in what order, their change counters) compared with the last frame's, which
// catches what nobody reported.
class BackdropCache {
  public:
    // A window beneath a blurring one, as far as its pixels go.
    struct Beneath {
        uint32_t number = 0;
        Rect extent;  // everything it draws: its frame and shadow
        uint64_t contentVersion = 0;
        uint64_t backdropVersion = 0;  // its own blurred backdrop's, when it blurs
        double alpha = 1;
        bool lit = false;
        bool blurs = false;
        bool operator==(const Beneath&) const = default;
    };
    // Everything beneath a blurring window that its pixels depend on, front to back.
    struct Summary {
        int appearance = 0;  // the system's and the application's, as one number
        std::vector<Beneath> windows;
        bool operator==(const Summary&) const = default;
    };
    // What a frame drawing window `number` brings its kept backdrop up to date with: the areas
    // (window-server coordinates) beneath that changed since it was last brought up to date.
    struct Changes {
        BackdropBlur::Kept* kept = nullptr;
        std::vector<Rect> areas;
    };

    // An area (window-server coordinates) whose pixels may have changed: those of window `from`,
    // or of anything (0).
    void damaged(const Rect& area, uint32_t from = 0);
    // What changed beneath window `number` since its backdrop was last brought up to date,
    // given what lies beneath it now.
    Changes changesBeneath(uint32_t number, const Summary& now);
    // The frame drew window `number`: `use` tells what it did with the kept backdrop. A kept
    // backdrop brought up to date takes `now` as what it was made from.
    void drawn(uint32_t number, const Summary& now, BackdropBlur::Use use);
    // Moves on whenever window `number`'s blurred backdrop may look different.
    uint64_t backdropVersion(uint32_t number) const;
    // The window closed. What was kept for it is kept a while longer, still told of what changes:
    // a window shown again under the same number (a panel shown at every use) blurs again only
    // what changed beneath it meanwhile, into the memory it had.
    void forget(uint32_t number);
    // Every kept backdrop is dropped: the next frame blurs everything afresh.
    void clear();

  private:
    struct Entry {
        BackdropBlur::Kept kept;
        Summary summary;                                // what the kept backdrop was made from
        std::vector<std::pair<Rect, uint32_t>> damage;  // reported since, with who reported it
        bool damagedEverywhere = false;
        uint64_t version = 0;
    };
    // Entries of windows open, and of the last few closed, most recent last.
    std::map<uint32_t, Entry> entries_;
    std::vector<uint32_t> closed_;
};

}  // namespace mac::sim
