#include "platform/ui/Menu.h"

#include <cctype>

#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/Window.h"

// Menus in use: performing an item, opening and tracking, key equivalents and the main menu.
// The items themselves (Menu.cpp) draw and track nothing, so a process without windows (the
// Finder Sync extension) builds menus without linking the toolkit.

namespace mac {

namespace {

struct MenuState {
    std::weak_ptr<Menu> open;
    std::shared_ptr<Menu> main;
    Menu::OpenObserver observer;
};

MenuState& menuState() {
    static MenuState s;
    return s;
}

}  // namespace

bool MenuItem::perform() {
    if (!enabled_ || separator_ || hidden_)
        return false;
    if (action_) {
        auto action = action_;
        action(*this);
        return true;
    }
    if (standardAction_ == StandardAction::performClose ||
        standardAction_ == StandardAction::performMiniaturize) {
        // The key window closes (its delegate may refuse) or goes to the Dock, as its buttons do.
        Window* key = AppWindows::keyWindow();
        const bool close = standardAction_ == StandardAction::performClose;
        if (!key || !key->hasStyle(close ? StyleMask::closable : StyleMask::miniaturizable)) {
            AppWindows::beep();
            return false;
        }
        auto keep = key->weak_from_this().lock();
        if (close)
            key->performClose();
        else
            key->miniaturize();
        return true;
    }
    if (standardAction_) {
        Window* key = AppWindows::keyWindow();
        for (View* v = key ? key->firstResponder() : nullptr; v; v = v->superview())
            if (auto* control = dynamic_cast<Control*>(v);
                control && control->performStandardAction(*standardAction_))
                return true;
        AppWindows::beep();
        return false;
    }
    return false;
}

Menu* Menu::openMenu() {
    auto m = menuState().open.lock();
    return m && m->open_ ? m.get() : nullptr;
}

bool Menu::popUp(const MenuItem*, Point location, View* view) {
    if (auto other = menuState().open.lock(); other && other.get() != this)
        other->cancelTracking();
    if (delegate_.needsUpdate)
        delegate_.needsUpdate(*this);
    if (delegate_.willOpen)
        delegate_.willOpen(*this);
    open_ = true;
    menuState().open = weak_from_this();
    auto chosen = std::make_shared<bool>(false);
    chosen_ = chosen;
    if (menuState().observer)
        menuState().observer(*this, true, view, location);
    if (auto answer = sim::ModalScript::takeMenuAnswer()) {
        auto keep = weak_from_this().lock();
        if (MenuItem* item = (*answer)(*this))
            choose(*item);
        else
            cancelTracking();
    }
    return *chosen;
}

bool Menu::choose(MenuItem& item) {
    if (!open_)
        return false;
    auto keep = weak_from_this().lock();
    auto chosen = chosen_;
    close();
    // The action runs after the menu has closed, as on the platform.
    bool ran = item.perform();
    if (chosen)
        *chosen = ran;
    return ran;
}

void Menu::cancelTracking() {
    if (open_)
        close();
}

void Menu::close() {
    open_ = false;
    // A status item is highlighted while its menu is open.
    for (const auto& item : StatusBar::items())
        if (item->menu().get() == this)
            item->button()->setNeedsDisplay();
    if (menuState().open.lock().get() == this)
        menuState().open.reset();
    if (menuState().observer)
        menuState().observer(*this, false, nullptr, {});
    if (delegate_.didClose)
        delegate_.didClose(*this);
}

bool Menu::performKeyEquivalent(const KeyEvent& e) {
    uint64_t mods = e.modifierFlags & (ModifierFlag::shift | ModifierFlag::control | ModifierFlag::option |
                                       ModifierFlag::command);
    for (auto& item : std::vector<std::shared_ptr<MenuItem>>(items_)) {
        if (item->submenu() && item->submenu()->performKeyEquivalent(e))
            return true;
        if (item->keyEquivalent().empty() || !item->isEnabled() || item->isHidden())
            continue;
        // A capital letter as key equivalent stands for that key with Shift.
        const std::string& key = item->keyEquivalent();
        uint64_t mask = item->keyEquivalentModifierMask();
        std::string lower = key;
        if (key.size() == 1 && std::isupper(static_cast<unsigned char>(key[0]))) {
            mask |= ModifierFlag::shift;
            lower[0] = char(std::tolower(static_cast<unsigned char>(key[0])));
        }
        std::string pressed = e.charactersIgnoringModifiers;
        for (char& c : pressed)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        // The matching item takes the key, whether or not its action could act (it beeps then).
        if (pressed == lower && mask == mods) {
            item->perform();
            return true;
        }
    }
    return false;
}

std::shared_ptr<Menu> Menu::mainMenu() {
    return menuState().main;
}

void Menu::setMainMenu(std::shared_ptr<Menu> menu) {
    menuState().main = std::move(menu);
}

void Menu::setOpenObserver(OpenObserver observer) {
    menuState().observer = std::move(observer);
}

namespace sim {

void ModalScript::chooseMenuItem(const std::string& title) {
    answerMenu([title](mac::Menu& menu) -> mac::MenuItem* {
        // Depth first through submenus, as the user would follow them.
        std::vector<mac::Menu*> stack{&menu};
        while (!stack.empty()) {
            mac::Menu* m = stack.back();
            stack.pop_back();
            for (auto& item : m->items()) {
                if (item->title() == title && !item->submenu())
                    return item.get();
                if (item->submenu())
                    stack.push_back(item->submenu().get());
            }
        }
        return nullptr;
    });
}

}  // namespace sim

}  // namespace mac
