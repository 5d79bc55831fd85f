#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/apps/SystemApps.h"

namespace mac::sim {

// Spotlight: a search field over the screen. What is typed finds the installed applications and
// the files and folders of the home folder whose names hold it, listed under the field with the
// first chosen. Up and Down choose, Return or a click opens the chosen one and closes Spotlight,
// Escape clears the field and then closes it, and a click anywhere else closes it.
class Spotlight : public SystemPanel {
  public:
    static constexpr double fieldHeight = 56;
    static constexpr double rowHeight = 36;
    static constexpr size_t mostResults = 8;

    struct Result {
        std::string name;
        std::string detail;  // "Application", or the folder the item is in ("~/Documents")
        std::string path;
        std::string bundleIdentifier;  // for an application
        bool isFolder = false;
    };

    Spotlight();
    const std::vector<Result>& results() const { return results_; }
    size_t chosen() const { return chosen_; }

    void keyEvent(const Event& event) override;
    void mouseEvent(uint32_t window, Point local, const Event& event) override;

  protected:
    void paint(cairo_t* cr, double width, double height) const override;
    void fieldChanged() override;

  private:
    void open(size_t index);

    std::vector<Result> results_;
    size_t chosen_ = 0;
};

}  // namespace mac::sim
