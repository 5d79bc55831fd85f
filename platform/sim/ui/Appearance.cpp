#include "platform/ui/Appearance.h"

#include <vector>

#include "platform/WindowList.h"
#include "platform/sim/Desktop.h"
#include "platform/ui/Window.h"

namespace mac {

namespace {

struct State {
    Appearance system = Appearance::aqua;
    std::optional<Appearance> application;
    std::vector<std::weak_ptr<AppearanceCenter::Observer>> observers;
    std::optional<Appearance> drawing;
};

State& state() {
    static State s;
    return s;
}

void notifyIfChanged(Appearance before) {
    Appearance now = AppearanceCenter::effective();
    if (now == before)
        return;
    // Copy first: an observer may add or drop observers while it runs.
    auto observers = state().observers;
    for (auto& weak : observers)
        if (auto o = weak.lock())
            (*o)(now);
    std::erase_if(state().observers, [](auto& w) { return w.expired(); });
}

}  // namespace

Appearance AppearanceCenter::system() {
    return state().system;
}

void AppearanceCenter::setSystem(Appearance a) {
    Appearance before = effective();
    const bool changed = state().system != a;
    state().system = a;
    notifyIfChanged(before);
    if (!changed)
        return;
    // The menu bar and the windows that sit on it (status items) follow the system even when
    // the application keeps its own appearance.
    for (const auto& window : AppWindows::all())
        window->appearanceMayHaveChanged();
    if (!sim::Desktop::exists())
        return;
    // So do the system's own apps: their windows, title bars and all, are drawn again.
    auto& server = sim::Desktop::shared().windowServer();
    for (const auto& info : server.list(WindowListOption::all, 0))
        server.contentChanged(info.number);
}

std::optional<Appearance> AppearanceCenter::application() {
    return state().application;
}

void AppearanceCenter::setApplication(std::optional<Appearance> a) {
    Appearance before = effective();
    state().application = a;
    notifyIfChanged(before);
}

Appearance AppearanceCenter::effective() {
    return state().application.value_or(state().system);
}

AppearanceCenter::Token AppearanceCenter::observe(Observer observer) {
    auto holder = std::make_shared<Observer>(std::move(observer));
    state().observers.push_back(holder);
    return holder;
}

DrawingAppearance::DrawingAppearance(Appearance a) : previous_(state().drawing) {
    state().drawing = a;
}

DrawingAppearance::~DrawingAppearance() {
    state().drawing = previous_;
}

Appearance DrawingAppearance::current() {
    return state().drawing.value_or(AppearanceCenter::effective());
}

}  // namespace mac
