#include "main/settings/SettingsController.h"

#include "main/core/look/LayerColours.h"

namespace cv {

namespace {

// A container that takes the size of its one subview and keeps it pinned to all four edges.
class Card : public mac::View {
  public:
    mac::Size fittingSize() const override {
        return subviews().empty() ? mac::Size{0, 0} : subviews().front()->fittingSize();
    }
    double heightForWidth(double width) const override {
        return subviews().empty() ? 0 : subviews().front()->heightForWidth(width);
    }
    void layout() override {
        if (!subviews().empty())
            subviews().front()->setFrame(bounds());
        mac::View::layout();
    }
    std::string className() const override { return "Card"; }
};

mac::RGBA srgb(double r, double g, double b, double a = 1) {
    return {r, g, b, a};
}

constexpr std::array<std::string_view, SettingsController::Section::count> titles = {
    "General",         "Finder", "Keyboard & Mouse", "Windows", "Shortcuts", "My Usage",
    "Software Update", "Help",   "Feedback"};
}  // namespace

std::string_view SettingsController::Section::rawValue() const {
    return titles[value_];
}

std::vector<Fix> SettingsController::Section::fixes() const {
    switch (value_) {
        case finder:
            return fixesOn(FixPage::finder);
        case typing:
            return fixesOn(FixPage::typing);
        case windows:
            return fixesOn(FixPage::windows);
        case shortcuts:
            return fixesOn(FixPage::shortcuts);
        default:
            return {};
    }
}

void SettingsController::show(std::optional<Section>) {}

void SettingsController::showForReopen() {}

void SettingsController::refreshIfShowing(Section) {}

std::shared_ptr<mac::View> SettingsController::cardBox(std::shared_ptr<mac::View> view) {
    auto card = std::make_shared<Card>();
    card->setWantsLayer(true);
    card->layer()->cornerRadius = 10;
    card->layer()->borderWidth = 1;
    LayerColours::paint(card, cardColour(), cardBorder());
    card->addSubview(std::move(view));
    card->setFrameSize(card->fittingSize());
    return card;
}

const mac::Color& cardColour() {
    static const mac::Color colour = mac::Color::dynamic([](mac::Appearance a) {
        if (a != mac::Appearance::darkAqua)
            return srgb(1, 1, 1);
        mac::RGBA q = mac::Color::quaternaryLabel().resolved(a);
        q.a = 0.18;
        return q;
    });
    return colour;
}

const mac::Color& cardBorder() {
    static const mac::Color colour = mac::Color::dynamic([](mac::Appearance a) {
        return a == mac::Appearance::darkAqua ? mac::Color::separator().resolved(a)
                                              : srgb(0.878, 0.878, 0.894);
    });
    return colour;
}

const mac::Color& headingOrange() {
    static const mac::Color colour = mac::Color::lightDark(srgb(0.761, 0.369, 0.0), srgb(1.0, 0.624, 0.039));
    return colour;
}

}  // namespace cv
