#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

namespace cv {

// The update badge: the version of an update that waits for the user and, once the update is
// downloaded and set to install on quit, the action that installs it at once. Every change is
// made in a block on the main queue, in the order of the calls, and posts `changed`.
class UpdateBadge {
  public:
    using Action = std::function<void()>;
    enum class State { none, available, ready };

    // Posted on the local notification centre after every `show` and `clear`.
    static constexpr std::string_view changed = "CorvalenUpdateBadgeChanged";

    UpdateBadge(mac::RunLoop& loop, mac::NotificationCenter& center);
    ~UpdateBadge();
    UpdateBadge(const UpdateBadge&) = delete;
    UpdateBadge& operator=(const UpdateBadge&) = delete;

    // Queues: set the version, and the action when one is given (a show without one keeps the
    // action already there).
    void show(std::string version, Action installNow = nullptr);
    // Queues: remove the version and the action.
    void clear();
    // Queues: remove both unless an install-now action waits when the block runs.
    void clearUnlessReady();
    // Queues: drop the install-now action, whose update is gone; a badge with a version
    // becomes available, so that opening it starts a check again.
    void withdrawInstall();
    // Installs at once when ready; otherwise starts a check the user asked for.
    void open();

    const std::optional<std::string>& version() const { return version_; }
    bool hasInstallNow() const { return installNow_ != nullptr; }
    State state() const;
    // What `open` does when nothing is ready to install.
    void setUserCheck(Action check) { userCheck_ = std::move(check); }

  private:
    void queue(std::function<void()> change);

    mac::RunLoop& loop_;
    mac::NotificationCenter& center_;
    std::optional<std::string> version_;
    Action installNow_;
    Action userCheck_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
