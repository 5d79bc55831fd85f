#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "main/core/app/HookHandler.h"

namespace cv {

class WelcomeController;

// The welcome guide's and the newsletter's hooks: "welcomesnapshot" writes the guide's pages
// into "Corvalen-welcome"; "newssendcheck" signs a test address up for the newsletter and off
// again and writes the result to "Corvalen-newssend.log".
class OnboardingHooks : public HookHandler {
  public:
    static constexpr const char* testAddress = "newsletter-check@corvalen.app";

    explicit OnboardingHooks(WelcomeController& welcome) : welcome_(welcome) {}
    ~OnboardingHooks() override { *alive_ = false; }
    OnboardingHooks(const OnboardingHooks&) = delete;
    OnboardingHooks& operator=(const OnboardingHooks&) = delete;

    static const std::vector<std::string_view>& names();
    void handleHook(std::string_view name, const mac::DistributedNotification& notification) override;

    void welcomeSnapshot();
    void newsSendCheck();

  private:
    WelcomeController& welcome_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
