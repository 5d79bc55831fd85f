#pragma once

#include "main/onboarding/UpdateController.h"

namespace cv {

class UpdateBadge;

// The delegate of the framework's windows: gentle reminders. A scheduled update found while
// Corvalen is not in immediate focus raises the badge instead of a window.
class UpdateDriverDelegate : public UpdateUserDriverDelegate {
  public:
    explicit UpdateDriverDelegate(UpdateBadge& badge) : badge_(badge) {}

    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool shouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus) override {
        return immediateFocus;
    }
    void willHandleShowingUpdate(bool handleShowing, const UpdateItem& item) override;
    void willFinishUpdateSession() override;

  private:
    UpdateBadge& badge_;
};

}  // namespace cv
