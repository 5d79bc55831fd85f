#pragma once

#include "main/core/keys/AddressBar.h"
#include "main/core/keys/KeyStep.h"

namespace cv {

// Control+L, Alt+D or F4 over another application's open or save panel shows the address bar
// over that panel.
class PanelAddressBar : public KeyStep {
  public:
    void setAddressBar(AddressBar* bar) { addressBar_ = bar; }
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    void markKeys(KeyInterest& keys, InputEnvironment& env) override;

  private:
    AddressBar* addressBar_ = nullptr;
};

}  // namespace cv
