#pragma once

#include <functional>
#include <memory>

#include "main/settings/SettingsSection.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

// One row of the settings sidebar: the page's symbol on a small tile and its title. A press
// anywhere on the row runs its action; the selected row is filled blue.
class NavRow : public mac::View {
  public:
    static constexpr double width = 190;
    static constexpr double height = 32;

    NavRow(SettingsSection section, std::function<void()> action);

    SettingsSection section() const { return section_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    mac::View& tile() const { return *tile_; }
    mac::ImageView& icon() const { return *icon_; }
    mac::TextField& label() const { return *label_; }

    void layout() override;
    void mouseDown(const mac::MouseEvent& e) override;
    bool acceptsFirstMouse() const override { return true; }
    bool accessibilityPerformPress() override;
    std::string className() const override { return "NavRow"; }

  private:
    void style();

    SettingsSection section_;
    std::function<void()> action_;
    std::shared_ptr<mac::View> tile_;
    std::shared_ptr<mac::ImageView> icon_;
    std::shared_ptr<mac::TextField> label_;
    bool selected_ = false;
};

}  // namespace cv
