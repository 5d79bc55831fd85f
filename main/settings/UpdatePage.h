#pragma once

#include <memory>

#include "platform/Clock.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

namespace cv {

class SettingsController;

// The Software Update page: the update card (up to date, or an update waiting), the notes of
// the running version, and the two automatic-update switches. It reads everything afresh on
// each build and keeps nothing.
class UpdatePage {
  public:
    explicit UpdatePage(SettingsController& controller) : controller_(controller) {}

    void build(mac::StackView& stack);
    // The update status card.
    std::shared_ptr<mac::View> updateCard();
    // The text of a last check made at `checked`, seen at `now`.
    static std::string checkTime(mac::Date checked, mac::Date now);

  private:
    std::shared_ptr<mac::View> versionNotesCard();
    std::shared_ptr<mac::View> automaticGroup();

    SettingsController& controller_;
};

}  // namespace cv
