#include "main/core/look/LayerColours.h"

#include <vector>

#include "platform/RunLoop.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Window.h"

namespace cv::LayerColours {

namespace {

struct Entry {
    std::weak_ptr<mac::View> view;
    std::optional<mac::Color> fill;
    std::optional<mac::Color> border;
};

struct State {
    std::vector<Entry> entries;
    mac::AppearanceCenter::Token watch;
};

State& state() {
    static State s;
    return s;
}

// Resolves the entry's colours under its view's window's appearance, or the application's when
// the view has no window.
void apply(const Entry& entry) {
    auto view = entry.view.lock();
    if (!view)
        return;
    mac::Window* window = view->window();
    mac::Appearance appearance = window ? window->effectiveAppearance() : mac::AppearanceCenter::effective();
    mac::DrawingAppearance drawing(appearance);
    mac::Layer* layer = view->layer();
    if (!layer)
        return;
    if (entry.fill)
        layer->backgroundColor = entry.fill->resolved(appearance);
    if (entry.border)
        layer->borderColor = entry.border->resolved(appearance);
    view->setNeedsDisplay();
}

void dropReleased() {
    std::erase_if(state().entries, [](const Entry& e) { return e.view.expired(); });
}

}  // namespace

void paint(const std::shared_ptr<mac::View>& view, std::optional<mac::Color> fill,
           std::optional<mac::Color> border) {
    if (!view)
        return;
    view->setWantsLayer(true);
    Entry entry{view, std::move(fill), std::move(border)};
    apply(entry);
    dropReleased();
    state().entries.push_back(std::move(entry));
    if (!state().watch) {
        state().watch = mac::AppearanceCenter::observe([](mac::Appearance) {
            mac::mainLoop().async([] {
                dropReleased();
                for (const Entry& e : state().entries)
                    apply(e);
            });
        });
    }
}

}  // namespace cv::LayerColours
