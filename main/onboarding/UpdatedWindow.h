#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/onboarding/WhatsNewController.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv {

// The compact window that greets the user once after an update: the new version and one card
// per note of the releases installed since the last launch. One window at a time.
class UpdatedWindow {
  public:
    struct CardSize {
        double wanted = 0;
        std::shared_ptr<mac::View> text;
        std::shared_ptr<mac::View> card;
    };

    // `seeAllChanges` opens the full "What's New" window.
    explicit UpdatedWindow(std::function<void()> seeAllChanges);
    ~UpdatedWindow();
    UpdatedWindow(const UpdatedWindow&) = delete;
    UpdatedWindow& operator=(const UpdatedWindow&) = delete;

    // Closes the window shown before and shows a new one for `releases`.
    void show(const std::vector<WhatsNewController::Release>& releases, const std::string& version);
    // What `show` puts in its window: the heading, a card per note (the first `maxShownNotes`)
    // and the buttons, laid out 440 points wide, its height the window's. Needs no window.
    std::shared_ptr<mac::View> content(const std::vector<WhatsNewController::Release>& releases,
                                       const std::string& version);
    // The most notes the window lays out (a card each), newest first.
    static constexpr size_t maxShownNotes = 20;
    // The system symbol for a note's name (or the whole note), from its keywords.
    static std::string symbol(const std::string& note);

    const std::vector<std::string>& shownItems() const { return shownItems_; }
    const std::vector<CardSize>& cardSizes() const { return cardSizes_; }
    mac::Window* window() const { return window_.get(); }
    // The whole window's view (with its title bar area) for a picture; null before the first show.
    mac::View* contentViewForChecks() const;
    // The scroll area of the cards, for checks of its height.
    mac::View* scrollArea() const { return scroll_.get(); }
    // Expires when this object goes, for work that comes back to it later.
    std::weak_ptr<bool> lifetime() const { return alive_; }

  private:
    void close();

    std::function<void()> seeAllChanges_;
    std::shared_ptr<mac::Window> window_;
    std::shared_ptr<mac::View> scroll_;
    std::vector<std::string> shownItems_;
    std::vector<CardSize> cardSizes_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
