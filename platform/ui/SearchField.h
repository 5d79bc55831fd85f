#pragma once

#include <memory>

#include "platform/ui/TextField.h"

namespace mac {

// A rounded field with a magnifying glass that runs its action after every keystroke (and on
// Return), with "Search" as its placeholder.
class SearchField : public TextField {
  public:
    explicit SearchField(Rect frame = {});
    static std::shared_ptr<SearchField> make(Action action = nullptr);

    std::string accessibilityRole() const override { return Role::textField; }
    std::string className() const override { return "SearchField"; }

  protected:
    void textDidChange() override;
    Rect textRect() const override;
    void drawBezel(GraphicsContext& context) override;
};

}  // namespace mac
