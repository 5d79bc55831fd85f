#include "platform/sim/ui/MenuWindow.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "platform/ui/GraphicsContext.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"

namespace mac::sim {

namespace {

constexpr double itemHeight = 22;
constexpr double separatorHeight = 11;
constexpr double verticalPadding = 5;
// Room for the tick or image left of the title, and per indentation level.
constexpr double leadingColumn = 22;
constexpr double indentationWidth = 12;
constexpr double trailingMargin = 14;
constexpr double columnGap = 28;
constexpr double cornerRadius = 6;

Font menuFont() {
    return Font::system(Font::menuFontSize());
}

AttributedString titleOf(const MenuItem& item) {
    if (item.attributedTitle())
        return *item.attributedTitle();
    return AttributedString(item.title());
}

// The key equivalent as the menu shows it: the modifier symbols, then the key in capitals.
std::string keyText(const MenuItem& item) {
    const std::string& key = item.keyEquivalent();
    if (key.empty())
        return "";
    uint64_t mask = item.keyEquivalentModifierMask();
    bool shifted = key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]));
    std::string text;
    if (mask & ModifierFlag::control)
        text += "⌃";
    if (mask & ModifierFlag::option)
        text += "⌥";
    if ((mask & ModifierFlag::shift) || shifted)
        text += "⇧";
    if (mask & ModifierFlag::command)
        text += "⌘";
    for (char c : key)
        text += char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

double rowHeight(const MenuItem& item) {
    return item.isSeparatorItem() ? separatorHeight : itemHeight;
}

// Draws the items of a menu, top down.
class MenuView : public View {
  public:
    explicit MenuView(std::shared_ptr<Menu> menu) : menu_(std::move(menu)) { setFlipped(true); }

    void draw(GraphicsContext& context, const Rect&) override {
        Rect b = bounds();
        context.setFillColor(Color::lightDark({0.95, 0.95, 0.95, 0.98}, {0.16, 0.16, 0.17, 0.98}));
        context.fillRoundedRect(b, cornerRadius);
        context.setStrokeColor(Color::lightDark({0, 0, 0, 0.2}, {1, 1, 1, 0.2}));
        context.setLineWidth(1);
        context.strokeRoundedRect({b.minX() + 0.5, b.minY() + 0.5, b.width() - 1, b.height() - 1},
                                  cornerRadius);
        double y = verticalPadding;
        for (const auto& item : menu_->items()) {
            if (item->isHidden())
                continue;
            double h = rowHeight(*item);
            if (item->isSeparatorItem()) {
                context.setFillColor(Color::separator());
                context.fillRect({10, y + std::floor(h / 2), b.width() - 20, 1});
            } else {
                drawItem(context, *item, {0, y, b.width(), h});
            }
            y += h;
        }
    }

  private:
    void drawItem(GraphicsContext& context, const MenuItem& item, const Rect& row) {
        bool enabled = item.isEnabled() && (item.hasAction() || item.submenu());
        Color colour = enabled ? Color::label() : Color::tertiaryLabel();
        double left = leadingColumn + indentationWidth * item.indentationLevel();
        TextDrawOptions centred{LineBreakMode::byClipping, 1, true};
        if (item.state() != 0)
            context.drawText(AttributedString(item.state() > 0 ? "✓" : "–", {menuFont(), colour}),
                             {left - 16, row.minY(), 16, row.height()}, centred);
        if (!item.image().empty()) {
            Size s = item.image().size();
            context.drawImage(item.image(),
                              {left - s.width - 5, row.midY() - s.height / 2, s.width, s.height}, 1, colour);
        }
        AttributedString title = titleOf(item).withDefaults(menuFont(), colour);
        context.drawText(title, {left, row.minY(), row.width() - left - trailingMargin, row.height()},
                         centred);
        std::string trailing = item.submenu() ? "›" : keyText(item);
        if (!trailing.empty()) {
            AttributedString t(trailing, {menuFont(), item.submenu() ? colour : Color::secondaryLabel()});
            double w = std::ceil(t.size().width);
            context.drawText(t, {row.maxX() - trailingMargin - w, row.minY(), w + 2, row.height()}, centred);
        }
    }

    std::shared_ptr<Menu> menu_;
};

}  // namespace

Size MenuWindow::contentSize(const Menu& menu) {
    double titles = 0, keys = 0, height = 2 * verticalPadding;
    for (const auto& item : menu.items()) {
        if (item->isHidden())
            continue;
        height += rowHeight(*item);
        if (item->isSeparatorItem())
            continue;
        double left = leadingColumn + indentationWidth * item->indentationLevel();
        titles =
            std::max(titles, left + titleOf(*item).withDefaults(menuFont(), Color::label()).size().width);
        std::string trailing = item->submenu() ? "›" : keyText(*item);
        if (!trailing.empty())
            keys = std::max(keys, AttributedString(trailing, {menuFont()}).size().width);
    }
    double width = titles + (keys > 0 ? columnGap + keys : 0) + trailingMargin;
    return {std::ceil(std::max(width, 120.0)), height};
}

std::shared_ptr<Window> MenuWindow::show(Menu& menu, Point topLeft) {
    Size size = contentSize(menu);
    Rect usable = AppWindows::mainScreenVisibleFrame();
    double x = std::min(topLeft.x, usable.maxX() - size.width);
    double top = std::max(topLeft.y, usable.minY() + size.height);
    auto window =
        std::make_shared<Window>(Rect{x, top - size.height, size.width, size.height}, StyleMask::borderless);
    window->setLevel(WindowLevel::popUpMenu);
    window->setBackgroundColor(Color::clear());
    window->setOpaque(false);
    window->setReleasedWhenClosed(false);
    window->setContentView(make<MenuView>(menu.shared_from_this()));
    window->orderFrontRegardless();
    return window;
}

}  // namespace mac::sim
