/*
 * Keeps a menu's ordered list of items and the link from each item back to the menu that holds it.
 * The adding methods all end in insertItem, which sets that link, while the removing methods clear
 * it before they let go of an item. Nothing here opens a menu or runs an action.
 */
#include "platform/ui/Menu.h"

#include <algorithm>

namespace mac {

MenuItem::MenuItem(std::string title, Action action, std::string keyEquivalent)
    : title_(std::move(title)), action_(std::move(action)), keyEquivalent_(std::move(keyEquivalent)) {}

std::shared_ptr<MenuItem> MenuItem::separator() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> m) {
    submenu_ = std::move(m);
}

Menu::Menu(std::string title) : title_(std::move(title)) {}

MenuItem& Menu::addItem(std::shared_ptr<MenuItem> item) {
    return insertItem(std::move(item), items_.size());
}

MenuItem& Menu::addItem(std::string title, MenuItem::Action action, std::string keyEquivalent) {
    return addItem(std::make_shared<MenuItem>(std::move(title), std::move(action), std::move(keyEquivalent)));
}

void Menu::addSeparator() {
    addItem(MenuItem::separator());
}

MenuItem& Menu::insertItem(std::shared_ptr<MenuItem> item, size_t index) {
    item->menu_ = this;
    // An index past the end appends: with 3 items, index 9 becomes 3.
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + long(index), item);
    return *item;
}

void Menu::removeItem(size_t index) {
    if (index < items_.size()) {
        // Others may still share the item, so its plain pointer to this menu must not stay behind.
        items_[index]->menu_ = nullptr;
        items_.erase(items_.begin() + long(index));
    }
}

void Menu::removeAllItems() {
    for (auto& i : items_)
        i->menu_ = nullptr;
    items_.clear();
}

MenuItem* Menu::itemWithTitle(const std::string& title) const {
    for (auto& i : items_)
        if (i->title() == title)
            return i.get();
    return nullptr;
}

// Compares addresses, not titles, so two items with equal titles stay distinct.
int Menu::indexOfItem(const MenuItem& item) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item)
            return int(i);
    return -1;
}

}  // namespace mac
