#include "main/settings/SettingsController.h"

#include "main/core/LayerColours.h"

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

const std::vector<Fix>& SettingsController::Section::fixes() const {
    static const std::array<std::vector<Fix>, count> pages = {{
        {},
        {Fix::finderCutPaste, Fix::finderKeys, Fix::newItem, Fix::explorerWindows, Fix::foldersFirst,
         Fix::desktopTopLeft},
        {Fix::homeEnd, Fix::ctrlAsCommand, Fix::sectionDelete, Fix::mouseScroll, Fix::wheelVolume},
        {Fix::altTab, Fix::dockPreviews, Fix::dockNewWindow, Fix::snapping, Fix::dragSnap, Fix::grabMove,
         Fix::snapAssist, Fix::greenFills, Fix::keepOnTop, Fix::minimiseAll, Fix::closeQuits},
        {Fix::windowsShortcuts, Fix::startKey, Fix::taskManager, Fix::clipboardHistory, Fix::plainPaste},
        {},
        {},
        {},
        {},
    }};
    return pages[value_];
}

SettingsController& SettingsController::shared() {
    static SettingsController instance;
    return instance;
}

void SettingsController::show(std::optional<Section> section) {
    if (section)
        selected_ = *section;
    showing_ = true;
}

void SettingsController::showForReopen() {
    if (showing_)
        return;
    show(Section::general);
}

void SettingsController::refreshIfShowing(Section section) {
    if (showing_ && selected_ == section)
        ++refreshCalls;
}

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
