#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "main/switcher/SwitcherCloseDot.h"
#include "main/windows/SwitchableWindow.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace cv {

// One entry of the switcher panel: the application's icon or the window's picture above its
// name, a rounded highlight when selected (drawn 25% larger about its centre), and a close
// button while the pointer rests on it.
class SwitcherTile : public mac::View {
  public:
    static constexpr double nameHeight = 26;
    static constexpr double selectedScale = 1.25;
    static constexpr double animationDuration = 0.14;

    // `icon`: the application's icon. `trace` receives the tile's lines; `mayAnimate` tells
    // whether a selection change may animate (option on, reduce motion off).
    SwitcherTile(mac::Rect frame, const SwitchableWindow& window, const std::string& name, bool preview,
                 std::function<void()> action, mac::Picture icon, std::function<void(std::string)> trace,
                 std::function<bool()> mayAnimate);

    // Run when the close button is pressed; absent means the tile offers none.
    std::function<void()> onClose;

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);

    // Shows a still or live picture of the window; each replaces the last.
    void showPreview(const mac::Picture& picture);

    const mac::Rect& baseFrame() const { return baseFrame_; }
    bool usesPreview() const { return usesPreview_; }
    bool nameEmphasised() const;
    std::optional<mac::RGBA> highlightColour() const;
    std::optional<mac::RGBA> rimColour() const;

    mac::View& highlight() const { return *highlight_; }
    mac::ImageView& icon() const { return *icon_; }
    mac::ImageView& preview() const { return *preview_; }
    mac::TextField& nameLabel() const { return *nameLabel_; }
    SwitcherCloseDot& closeDot() const { return *closeDot_; }

    void mouseEntered(const mac::MouseEvent& e) override;
    void mouseExited(const mac::MouseEvent& e) override;
    void mouseDown(const mac::MouseEvent& e) override;
    bool acceptsFirstMouse() const override { return true; }
    void updateTrackingAreas() override;
    std::string className() const override { return "SwitcherTile"; }

  private:
    void relayout();
    void layoutIcon(bool previewShown);
    void styleName();

    std::function<void()> action_;
    std::function<void(std::string)> trace_;
    std::function<bool()> mayAnimate_;
    std::shared_ptr<SwitcherCloseDot> closeDot_;
    std::shared_ptr<mac::View> highlight_;
    std::shared_ptr<mac::ImageView> icon_;
    std::shared_ptr<mac::ImageView> preview_;
    std::shared_ptr<mac::TextField> nameLabel_;
    mac::Rect baseFrame_;
    bool usesPreview_ = false;
    bool minimised_ = false;
    bool selected_ = false;
    // Whether the tile has been marked selected or not once.
    bool marked_ = false;
};

}  // namespace cv
