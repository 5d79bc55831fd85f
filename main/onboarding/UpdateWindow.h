#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Window.h"

namespace cv {

// The update framework's own window, one at a time, showing one stage of an update run: the
// check in progress, "up to date", the offer, the download, ready to install, or an error.
class UpdateWindow {
  public:
    enum class Stage { checking, upToDate, offer, downloading, ready, error };

    UpdateWindow() = default;
    ~UpdateWindow();
    UpdateWindow(const UpdateWindow&) = delete;
    UpdateWindow& operator=(const UpdateWindow&) = delete;

    void showChecking(std::function<void()> cancel);
    void showUpToDate(const std::string& version);
    // An offer or a ready update the user did not ask for (`asked` false: a scheduled check
    // found it) comes up without the keys while another of Corvalen's windows has them.
    void showOffer(const std::string& version, const std::string& current,
                   const std::vector<std::string>& notes, std::function<void()> install,
                   std::function<void()> later, bool asked = true);
    void showDownloading(std::function<void()> cancel);
    void setProgress(uint64_t received, uint64_t expected);
    void showReady(const std::string& version, std::function<void()> install, bool asked = true);
    void showError(const std::string& message);
    void close();

    bool isVisible() const { return window_ && window_->isVisible(); }
    Stage stage() const { return stage_; }
    const std::string& message() const { return message_; }
    mac::Window* window() const { return window_.get(); }

  private:
    struct Button {
        std::string title;
        std::function<void()> action;
        bool isDefault = false;
    };
    void present(Stage stage, const std::string& title, const std::string& message,
                 const std::vector<std::string>& notes, bool progress, std::vector<Button> buttons,
                 bool asked = true);

    std::shared_ptr<mac::Window> window_;
    std::shared_ptr<mac::ProgressIndicator> progress_;
    Stage stage_ = Stage::checking;
    std::string message_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
