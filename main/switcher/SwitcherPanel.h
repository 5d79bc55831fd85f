#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "main/switcher/SwitcherTile.h"
#include "main/windows/SwitchableWindow.h"
#include "platform/Screens.h"
#include "platform/ui/Picture.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace cv {

// The switcher's floating, non-activating dark panel on the screen under the pointer: one tile
// per entry, the search line while a query is typed. The panel is made once and reused; its
// content is built afresh for every showing.
class SwitcherPanel {
  public:
    static constexpr double previewMaxWidth = 620;
    static constexpr double previewMinWidth = 240;
    static constexpr double previewAspect = 0.7288135593220338;  // 43 ÷ 59

    struct Content {
        const std::vector<SwitchableWindow>* windows = nullptr;
        // Entries before the query narrowed them.
        size_t total = 0;
        std::string query;
        int selected = 0;
        bool previews = false;
    };
    struct Callbacks {
        std::function<void(size_t)> choose;
        std::function<void(size_t)> close;
        std::function<void(std::string)> trace;
        std::function<bool()> mayAnimate;
    };

    SwitcherPanel() = default;
    ~SwitcherPanel();
    SwitcherPanel(const SwitcherPanel&) = delete;
    SwitcherPanel& operator=(const SwitcherPanel&) = delete;

    // Builds the content and shows the panel; answers the selection folded into the list.
    int show(const Content& content, const Callbacks& callbacks);
    void hide();
    bool isShowing() const { return window_ && window_->isVisible(); }

    // The application's icon, or a plain rounded square with its initial when it has none.
    static mac::Picture iconFor(const mac::RunningApplication& app);

    // The width and the number of columns of picture tiles for `count` tiles on a usable area,
    // gutters between the tiles counted.
    static std::pair<double, int> previewLayout(int count, const mac::Rect& screen);
    // The gap kept free beside a tile of the given side: the selected tile grows into it, so
    // the enlarged tile never covers its neighbours' pictures or names.
    static double gutter(double side);
    // The width a row of `columns` tiles of `width` takes with the gutters between them.
    static double rowWidth(int columns, double width);
    // How many tiles of `width` fit side by side, gutters between them, in `avail`.
    static int columnsFitting(double avail, double width);

    const std::vector<std::shared_ptr<SwitcherTile>>& tiles() const { return tiles_; }
    void clearTiles() { tiles_.clear(); }
    void markSelected(int selected);
    mac::Window* window() const { return window_.get(); }
    // The screen the panel was last shown on.
    const mac::ScreenInfo& screen() const { return screen_; }
    mac::TextField* searchLine() const { return searchLine_.get(); }
    mac::Size tileSize() const { return tileSize_; }

  private:
    std::shared_ptr<mac::Window> window_;
    std::vector<std::shared_ptr<SwitcherTile>> tiles_;
    std::shared_ptr<mac::TextField> searchLine_;
    mac::ScreenInfo screen_;
    mac::Size tileSize_;
};

}  // namespace cv
