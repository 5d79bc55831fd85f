#pragma once

#include <string>

#include "platform/sim/SimApp.h"

namespace mac::sim {

// Applications with the few characters tests need. A GenericApp keeps running with no windows
// and quits when asked; these two do not.

// Refuses every quit request, as an application asking about unsaved work does.
class StubbornApp : public GenericApp {
  public:
    using GenericApp::GenericApp;
    bool shouldTerminate() override { return false; }
};

// Has stopped answering: Accessibility messages take `delay` seconds, a quit request is never
// answered and input is lost. Only a forced end removes it.
class HungApp : public GenericApp {
  public:
    HungApp(std::string bundleIdentifier, std::string name, double delay = 30)
        : GenericApp(std::move(bundleIdentifier), std::move(name)) {
        answerDelay = delay;
    }
    void keyEvent(const Event&) override {}
    void mouseEvent(uint32_t, Point, const Event&) override {}
};

}  // namespace mac::sim
