#pragma once

#include "main/onboarding/UpdateController.h"

namespace cv {

class UpdateBadge;

// The updater's delegate: gives the feed its parameters and raises the ready badge when the
// framework will install a downloaded update on quit.
class UpdaterDelegate : public UpdateControllerDelegate {
  public:
    explicit UpdaterDelegate(UpdateBadge& badge) : badge_(badge) {}

    // ("v", the running short version), the same whatever `sendingSystemProfile` says.
    std::vector<FeedParameter> feedParameters(bool sendingSystemProfile) override;
    void didNotFindUpdate() override;
    bool willInstallUpdateOnQuit(const UpdateItem& item, std::function<void()> installNow) override;
    // The badge keeps the version and starts a check the user asked for instead.
    void preparedUpdateDiscarded() override;

  private:
    UpdateBadge& badge_;
};

}  // namespace cv
