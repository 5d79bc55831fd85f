#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace mac {

class StatusItem;

// The button of a status item in the menu bar. It can look dimmed while staying clickable.
class StatusBarButton : public Button {
  public:
    explicit StatusBarButton(StatusItem& item);
    bool appearsDisabled() const { return appearsDisabled_; }
    void setAppearsDisabled(bool d) {
        appearsDisabled_ = d;
        setNeedsDisplay();
    }
    void draw(GraphicsContext& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& e) override;
    void mouseUp(const MouseEvent& e) override {}
    bool accessibilityPerformPress() override;
    std::string accessibilityRole() const override { return Role::menuButton; }
    std::string className() const override { return "StatusBarButton"; }
    StatusItem& item() { return item_; }

  private:
    StatusItem& item_;
    bool appearsDisabled_ = false;
};

// An item in the menu bar: a button with an image and a title, and optionally a menu that opens
// when the button is clicked.
class StatusItem : public std::enable_shared_from_this<StatusItem> {
  public:
    static constexpr double variableLength = -1;
    explicit StatusItem(double length);

    StatusBarButton* button() { return button_.get(); }
    const std::shared_ptr<Menu>& menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> m) { menu_ = std::move(m); }
    double length() const { return length_; }
    bool isVisible() const { return visible_; }
    void setVisible(bool v);
    // The little window in the menu bar that holds the button; popovers anchor to it.
    Window& window() { return *window_; }
    // As a click on the button: opens the menu, or runs the button's action.
    void click();
    // Sizes the item to its button and puts it in the menu bar.
    void update();

  private:
    double length_;
    bool visible_ = true;
    std::shared_ptr<StatusBarButton> button_;
    std::shared_ptr<Menu> menu_;
    std::shared_ptr<Window> window_;
};

// The menu bar's status area.
class StatusBar {
  public:
    static constexpr double thickness = 24;
    static std::shared_ptr<StatusItem> statusItem(double length = StatusItem::variableLength);
    static void removeStatusItem(StatusItem& item);
    static std::vector<std::shared_ptr<StatusItem>> items();
    // Lays the items out from the right edge of the main screen's menu bar.
    static void arrange();
};

}  // namespace mac
