/*
 * Keeps the badge's version and install action on one loop: the methods that change them only
 * queue a block, while `state` and `open` read what the blocks run so far have left.
 */
#include "main/onboarding/UpdateBadge.h"

namespace cv {

UpdateBadge::UpdateBadge(mac::RunLoop& loop, mac::NotificationCenter& center)
    : loop_(loop), center_(center) {}

UpdateBadge::~UpdateBadge() {
    *alive_ = false;
}

// An action without a version still counts as `none`.
UpdateBadge::State UpdateBadge::state() const {
    if (!version_)
        return State::none;
    return installNow_ ? State::ready : State::available;
}

void UpdateBadge::queue(std::function<void()> change) {
    std::weak_ptr<bool> alive = alive_;
    // Once the badge is destroyed the lock fails, and the block touches no member.
    loop_.async([this, alive, change = std::move(change)] {
        if (!alive.lock())
            return;
        change();
        center_.post(std::string(changed));
    });
}

void UpdateBadge::show(std::string version, Action installNow) {
    queue([this, version = std::move(version), installNow = std::move(installNow)]() mutable {
        version_ = std::move(version);
        if (installNow)
            installNow_ = std::move(installNow);
    });
}

void UpdateBadge::clear() {
    queue([this] {
        version_.reset();
        installNow_ = nullptr;
    });
}

void UpdateBadge::clearUnlessReady() {
    queue([this] {
        if (installNow_)
            return;
        version_.reset();
    });
}

void UpdateBadge::withdrawInstall() {
    queue([this] { installNow_ = nullptr; });
}

void UpdateBadge::open() {
    if (installNow_) {
        // A copy runs, so the callable outlives any change to the member during the call.
        Action install = installNow_;
        install();
    } else if (userCheck_) {
        userCheck_();
    }
}

}  // namespace cv
