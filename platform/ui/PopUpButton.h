#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"
#include "platform/ui/Menu.h"

namespace mac {

// A button that shows the chosen item of its menu and opens the menu when clicked. Choosing an
// item selects it and runs the button's action.
class PopUpButton : public Control {
  public:
    explicit PopUpButton(Rect frame = {});
    static std::shared_ptr<PopUpButton> make(const std::vector<std::string>& titles, Action action = nullptr);

    Menu& menu() { return *menu_; }
    const Menu& menu() const { return *menu_; }
    void addItem(const std::string& title);
    void addItems(const std::vector<std::string>& titles);
    void removeAllItems();
    size_t numberOfItems() const { return menu_->numberOfItems(); }
    MenuItem* item(size_t index) const { return menu_->item(index); }
    std::vector<std::string> itemTitles() const;

    int indexOfSelectedItem() const { return selected_; }
    MenuItem* selectedItem() const;
    std::string titleOfSelectedItem() const;
    void selectItem(int index);
    bool selectItem(const std::string& title);
    bool pullsDown() const { return pullsDown_; }
    void setPullsDown(bool p) {
        pullsDown_ = p;
        setNeedsDisplay();
    }

    // As a click: opens the menu.
    void performClick();

    Size intrinsicContentSize() const override;
    void draw(GraphicsContext& context, const Rect& dirty) override;
    void mouseDown(const MouseEvent& e) override;

    std::string accessibilityRole() const override { return Role::popUpButton; }
    std::string accessibilityValue() const override { return titleOfSelectedItem(); }
    bool accessibilityPerformPress() override;
    std::string className() const override { return "PopUpButton"; }

  private:
    void wireItems();
    std::shared_ptr<Menu> menu_;
    int selected_ = -1;
    bool pullsDown_ = false;
};

}  // namespace mac
