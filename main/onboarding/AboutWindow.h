#pragma once

#include <memory>
#include <string>

#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv {

class WhatsNewController;

// The About window: icon, wordmark, version and build, links to What's New and the web site's
// pages, and the footer. One window, made by the first `show` and kept.
class AboutWindow {
  public:
    static constexpr double width = 340;

    explicit AboutWindow(WhatsNewController& whatsNew);
    ~AboutWindow();
    AboutWindow(const AboutWindow&) = delete;
    AboutWindow& operator=(const AboutWindow&) = delete;

    // Shows the window with freshly built content, centred and in front.
    void show();
    std::shared_ptr<mac::View> content();
    mac::Window* window() const { return window_.get(); }

    // "Version x (build y)", each value "?" when the bundle lacks it.
    static std::string versionLine();
    // Opens a web address in the browser when it is an absolute https address; nothing else.
    static void open(const std::string& address);

  private:
    WhatsNewController& whatsNew_;
    std::shared_ptr<mac::Window> window_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
