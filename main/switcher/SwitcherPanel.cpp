/*
 * Works out the size and grid of the switcher's tiles and builds the panel around them. For each
 * showing, show() picks a screen, measures, builds a new container with tiles and search line,
 * marks the selection, and only then gives the result to the one window that is kept between
 * showings. The static layout functions touch no state, so the layout checks can call them without
 * a panel. Hiding takes the window off the screen but leaves the tiles in place until they are
 * cleared or the next show().
 */
#include "main/switcher/SwitcherPanel.h"

#include <algorithm>
#include <cmath>

#include "main/core/app/Coordinates.h"
#include "main/core/look/RoundedMask.h"
#include "platform/Cursor.h"
#include "platform/System.h"
#include "platform/Workspace.h"
#include "platform/ui/AttributedString.h"
#include "platform/ui/GlassEffectView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/VisualEffectView.h"

namespace cv {

namespace {

// Halves go away from zero: a gutter of 27.5 becomes 28.
double roundHalfAway(double v) {
    return std::round(v);
}

// The screen under the pointer, else the main screen, else the first one.
mac::ScreenInfo screenUnderPointer() {
    const auto screens = mac::Screens::all();
    const mac::Point pointer = Coordinates::flip(mac::Cursor::location());
    for (const mac::ScreenInfo& s : screens)
        if (s.frame.contains(pointer))
            return s;
    if (auto main = mac::Screens::main())
        return *main;
    return screens.empty() ? mac::ScreenInfo{} : screens.front();
}

}  // namespace

// Asks for the bundle's icon first; without a path or an icon it draws the initial instead. A
// missing or empty name gives "?".
mac::Picture SwitcherPanel::iconFor(const mac::RunningApplication& app) {
    if (const auto& path = app.bundlePath())
        if (auto image = mac::Workspace::icon(*path, 64))
            return mac::Picture(*image, mac::Size{32, 32});
    const std::string name = app.localizedName().value_or("?");
    const std::string initial = name.empty() ? "?" : name.substr(0, 1);
    // The initial is captured by copy, so the drawing code does not depend on this call's locals.
    return mac::Picture::drawn({64, 64}, [initial](mac::GraphicsContext& c, mac::Rect r) {
        // Drawn at the size it is shown at: everything scales with it, so a small tile's
        // letter is whole.
        const double k = r.width() / 64;
        c.setFillColor(mac::Color(0.36, 0.42, 0.55, 1));
        c.fillRoundedRect({r.minX() + 4 * k, r.minY() + 4 * k, r.width() - 8 * k, r.height() - 8 * k},
                          14 * k);
        mac::TextAttributes attributes;
        attributes.font = mac::Font::system(30 * k, mac::FontWeight::semibold);
        attributes.color = mac::Color::whiteColor();
        attributes.paragraph = mac::ParagraphStyle{mac::TextAlignment::center};
        mac::AttributedString text(initial, attributes);
        c.drawText(text, {r.minX(), r.minY() + 14 * k, r.width(), 36 * k});
    });
}

SwitcherPanel::~SwitcherPanel() {
    if (window_)
        window_->orderOut();
}

// Half of what a tile gains when selected, since the growth is shared between its two sides: 134
// gives 16.75, rounded to 17, and 240 gives 30.
double SwitcherPanel::gutter(double side) {
    return roundHalfAway(side * (SwitcherTile::selectedScale - 1) / 2);
}

// One gutter fewer than tiles, and never a negative number of them: 8 tiles of 240 take 1920 + 7 ×
// 30 = 2130.
double SwitcherPanel::rowWidth(int columns, double width) {
    return columns * width + std::max(0, columns - 1) * gutter(width);
}

// Adding one gutter to the space lets every tile be counted with its own: (2201.6 + 30) ÷ 270 is
// 8.27, so 8 fit. The answer can be 0 in a narrow space, so callers raise it to at least 1.
int SwitcherPanel::columnsFitting(double avail, double width) {
    const double g = gutter(width);
    return static_cast<int>((avail + g) / (width + g));
}

std::pair<double, int> SwitcherPanel::previewLayout(int count, const mac::Rect& screen) {
    // No windows are laid out like one, which keeps the divisions below valid.
    const int n = count >= 2 ? count : 1;
    const double avail = screen.width() * 0.86;
    // The widest tile that fits n to a row with its n - 1 gutters of an eighth of a tile each.
    const double oneRow = avail / (n + (n - 1) * (SwitcherTile::selectedScale - 1) / 2);
    double width;
    int columns;
    if (oneRow >= previewMinWidth) {
        width = std::floor(std::min(oneRow, previewMaxWidth));
        // Gutters are whole points: step back while their rounding overfills the row.
        while (rowWidth(n, width) > avail && width > previewMinWidth)
            width -= 1;
        columns = n;
    } else {
        width = previewMinWidth;
        columns = std::max(1, columnsFitting(avail, previewMinWidth));
    }
    // Shrinks the tiles until all rows fit in 90% of the height, here going below previewMinWidth
    // if need be. Columns are counted again each time, since narrower tiles may need fewer rows:
    // with 2201.6 points, 220 wide gives 8 columns and 210 gives 9. The search stops at a width of
    // 100 or less even if the rows are still too tall.
    while (true) {
        const int rows = (n + columns - 1) / columns;
        const double tileHeight = roundHalfAway(width * previewAspect) + SwitcherTile::nameHeight;
        const double needed = (width * previewAspect + SwitcherTile::nameHeight) * rows +
                              (rows - 1) * gutter(tileHeight) + (width * 0.15 + 26) * 2;
        if (needed <= screen.height() * 0.9)
            break;
        width -= 10;
        columns = std::clamp(columnsFitting(avail, width), 1, n);
        if (width <= 100)
            break;
    }
    return {width, columns};
}

// `content.windows` must not be null. The indices given to the callbacks are positions in that
// list.
int SwitcherPanel::show(const Content& content, const Callbacks& callbacks) {
    const std::vector<SwitchableWindow>& windows = *content.windows;
    screen_ = screenUnderPointer();
    const mac::Rect v = screen_.visibleFrame;
    const double searchExtra = content.query.empty() ? 0 : 46;
    const int n = static_cast<int>(windows.size());

    double tileWidth, tileHeight;
    int columns;
    if (content.previews) {
        auto [w, c] = previewLayout(n, v);
        tileWidth = w;
        tileHeight = roundHalfAway(previewAspect * w) + SwitcherTile::nameHeight;
        columns = c;
    } else {
        const double avail = v.width() * 0.9 - 52;
        // Icon tiles shrink from 134 towards 60% to fit one row, and wrap when that is not enough.
        // With 2560 points of width, 19 windows give a scale of 0.79 and tiles 106 wide. An empty
        // list is set apart because its divisor would be negative.
        const double scale =
            n == 0 ? 1
                   : std::clamp(avail / (134.0 * (n + (n - 1) * (SwitcherTile::selectedScale - 1) / 2)), 0.6,
                                1.0);
        tileWidth = roundHalfAway(134 * scale);
        tileHeight = roundHalfAway(154 * scale);
        // The upper bound is kept at 1 for an empty list, since std::clamp needs its bounds in
        // order.
        columns = std::clamp(columnsFitting(avail, tileWidth), 1, std::max(1, n));
    }
    tileSize_ = {tileWidth, tileHeight};
    const int rows = n == 0 ? 0 : (n + columns - 1) / columns;
    // An eighth of the tile is the room an edge tile needs to grow when selected; the 26 points
    // stay free beyond that.
    const double marginX = roundHalfAway(tileWidth * 0.125) + 26;
    const double marginY = roundHalfAway(tileHeight * 0.125) + 26;
    const double gutterX = gutter(tileWidth), gutterY = gutter(tileHeight);
    const double panelWidth = 2 * marginX + rowWidth(columns, tileWidth);
    const double panelHeight =
        2 * marginY + rows * tileHeight + std::max(0, rows - 1) * gutterY + searchExtra;

    // Made on the first showing and kept. The window must neither become key nor hide when the
    // application is inactive, because the switcher appears over whichever application is in use.
    if (!window_) {
        window_ = std::make_shared<mac::Window>(mac::Rect{}, mac::StyleMask::nonactivatingPanel, true);
        window_->setLevel(mac::WindowLevel::popUpMenu);
        window_->setOpaque(false);
        window_->setBackgroundColor(mac::Color::clear());
        window_->setAppearance(mac::Appearance::darkAqua);
        window_->setHasShadow(true);
        window_->setCollectionBehavior(mac::CollectionBehavior::canJoinAllSpaces |
                                       mac::CollectionBehavior::transient |
                                       mac::CollectionBehavior::fullScreenAuxiliary);
        window_->setHidesOnDeactivate(false);
        window_->setCanBecomeKey(false);
        window_->setReleasedWhenClosed(false);
    }
    // The radius follows the height of low panels and stops at 48, which is reached at about 185
    // points.
    const double cornerRadius = std::min(0.26 * panelHeight, 48.0);
    const mac::Rect panelRect{0, 0, panelWidth, panelHeight};
    auto container = std::make_shared<mac::View>(panelRect);
    std::shared_ptr<mac::View> background;
    // Both branches put the same container inside their background, so the tiles are built alike.
    // The older effect view gets its round corners from a mask image.
    if (mac::System::majorVersion() >= 26) {
        auto glass = std::make_shared<mac::GlassEffectView>(panelRect);
        glass->setStyle(0);
        glass->setTintColor(mac::RGBA{1, 1, 1, 0.12});
        glass->setCornerRadius(cornerRadius);
        glass->setContentView(container);
        background = glass;
    } else {
        auto effect = std::make_shared<mac::VisualEffectView>(panelRect);
        effect->setMaterial(mac::Material::hudWindow);
        effect->setBlendingMode(mac::BlendingMode::behindWindow);
        effect->setState(mac::VisualEffectState::active);
        effect->setMaskImage(roundedMask(cornerRadius));
        effect->addSubview(container);
        background = effect;
    }

    tiles_.clear();
    for (int i = 0; i < n; ++i) {
        const SwitchableWindow& w = windows[i];
        // The row counts from 1 because y grows upwards and the frame needs the tile's bottom
        // edge. With 8 columns, index 9 is column 1 of row 2, which lies two tile heights and one
        // gutter below the top margin.
        const int column = i % columns, row = i / columns + 1;
        const mac::Rect frame{column * (tileWidth + gutterX) + marginX,
                              panelHeight - marginY - searchExtra - row * tileHeight - (row - 1) * gutterY,
                              tileWidth, tileHeight};
        const size_t index = static_cast<size_t>(i);
        // The closures hold their own copies of the callback and the index, so they stay valid
        // after show() returns.
        auto tile = std::make_shared<SwitcherTile>(
            frame, w, w.app.localizedName().value_or(""), content.previews,
            [choose = callbacks.choose, index] { choose(index); }, iconFor(w.app), callbacks.trace,
            callbacks.mayAnimate);
        // An entry known only to the window server gets no close action.
        if (!w.windowServerOnly())
            tile->onClose = [close = callbacks.close, index] { close(index); };
        container->addSubview(tile);
        tiles_.push_back(tile);
    }

    searchLine_.reset();
    if (!content.query.empty()) {
        // A total of 0 means none was given, so the list's own size stands in.
        const size_t total = content.total ? content.total : windows.size();
        searchLine_ = mac::TextField::label("\u201C" + content.query + "\u201D  \u00B7  " +
                                            std::to_string(n) + " of " + std::to_string(total) + " windows");
        searchLine_->setFont(mac::Font::system(15, mac::FontWeight::semibold));
        searchLine_->setTextColor(mac::Color::whiteColor());
        searchLine_->setAlignment(mac::TextAlignment::center);
        // A query too long for the panel is cut in the middle, so both ends stay in view.
        searchLine_->setLineBreakMode(mac::LineBreakMode::byTruncatingMiddle);
        // The line ends 58 points below the panel's top edge. The tiles start at least 72 below
        // it, because the top margin was extended by `searchExtra`.
        searchLine_->setFrame({0, panelHeight - 58, panelWidth, 22});
        searchLine_->setAccessibilityIdentifier("altTabSearch");
        container->addSubview(searchLine_);
    }

    int selected = content.selected;
    if (n > 0) {
        // Wraps in both directions. In C++ the remainder of a negative number is negative, hence
        // the added n: with 5 windows, -1 becomes 4 and 5 becomes 0. An empty list returns the
        // selection unchanged.
        selected = ((selected % n) + n) % n;
        markSelected(selected);
    }

    window_->setContentView(background);
    window_->setContentSize({panelWidth, panelHeight});
    window_->setFrameOrigin({v.midX() - panelWidth * 0.5, v.midY() - panelHeight * 0.5});
    // Brings the panel to the front without making the application active.
    window_->orderFrontRegardless();
    return selected;
}

// Goes through every tile, so the previous selection is cleared in the same pass. An index outside
// the list leaves no tile selected.
void SwitcherPanel::markSelected(int selected) {
    for (size_t i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setSelected(static_cast<int>(i) == selected);
}

void SwitcherPanel::hide() {
    if (window_)
        window_->orderOut();
}

}  // namespace cv
