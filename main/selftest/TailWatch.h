#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/EventTap.h"
#include "platform/Events.h"

namespace cv {

// The self-test's own events as they arrive behind Corvalen's tap, where applications take them:
// a listen-only tap at the tail of the session's stream, for as long as this lives. A check sees
// with it whether a key, click or scroll went on to the application, and as what.
class TailWatch {
  public:
    struct Seen {
        mac::EventType type;
        int64_t keyCode = 0;
        uint64_t flags = 0;
        int64_t scrollDelta = 0;
    };

    explicit TailWatch(mac::EventMask mask);
    ~TailWatch();
    TailWatch(const TailWatch&) = delete;
    TailWatch& operator=(const TailWatch&) = delete;

    // False when no tap could be made (no Accessibility permission).
    bool watching() const { return tap_ != nullptr; }
    const std::vector<Seen>& seen() const { return *seen_; }
    size_t count(mac::EventType type) const;
    void clear() { seen_->clear(); }

  private:
    std::shared_ptr<std::vector<Seen>> seen_ = std::make_shared<std::vector<Seen>>();
    std::shared_ptr<mac::EventTap> tap_;
};

}  // namespace cv
