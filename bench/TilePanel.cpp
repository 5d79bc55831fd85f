/*
 * Times how long a borderless, non-opaque panel of 30 layered tiles takes to draw into a bitmap,
 * at scale 1 and at scale 2. The panel is built once before the timed loop, so building views, the
 * mask and the icon stays out of the result, and each pass redraws the same unchanged window.
 */
#include <benchmark/benchmark.h>

#include "platform/RunLoop.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"

namespace {

using namespace mac;

// A switcher-like panel: a rounded HUD background and 30 tiles of 200 x 150 points, each with a
// highlight layer, an icon and a name.
std::shared_ptr<Window> makePanel() {
    const int columns = 6, rows = 5;
    const double tileW = 200, tileH = 150, margin = 40;
    // 2 * 40 + 6 * 200 = 1280 points wide and 2 * 40 + 5 * 150 = 830 high.
    double width = 2 * margin + columns * tileW, height = 2 * margin + rows * tileH;
    auto panel = std::make_shared<Window>(Rect{0, 0, width, height},
                                          StyleMask::borderless | StyleMask::nonactivatingPanel, true);
    panel->setLevel(WindowLevel::popUpMenu);
    panel->setOpaque(false);
    panel->setBackgroundColor(Color::clear());
    panel->setAppearance(Appearance::darkAqua);
    auto effect = make<VisualEffectView>(Rect{0, 0, width, height});
    effect->setMaterial(Material::hudWindow);
    double r = 48;
    // The mask is 97 x 97 points: two 48-point corners and one point between them. The insets of
    // 48 keep the corners' shape, and only that middle point repeats to fill the panel's size.
    Picture mask = Picture::drawn({2 * r + 1, 2 * r + 1}, [r](GraphicsContext& g, Rect rect) {
        g.setFillColor(Color::black());
        g.fillRoundedRect(rect, r);
    });
    effect->setMaskImage(mask.resizable({r, r, r, r}, Picture::ResizingMode::tile));
    Picture icon = *Picture::symbol("folder.fill");
    icon.setSize({64, 64});
    for (int i = 0; i < columns * rows; ++i) {
        // Tiles fill row by row: i = 8 is column 2, row 1, so its origin is (440, 190).
        auto tile =
            make<View>(Rect{margin + (i % columns) * tileW, margin + (i / columns) * tileH, tileW, tileH});
        tile->setWantsLayer(true);
        auto highlight = make<View>(Rect{4, 26, tileW - 8, tileH - 26});
        highlight->setWantsLayer(true);
        highlight->layer()->cornerRadius = 28;
        // Only the first tile has a visible fill and border, as one selected tile would; the
        // others keep a transparent layer.
        highlight->layer()->backgroundColor = i == 0 ? RGBA{0.22, 0.22, 0.22, 1} : RGBA{0, 0, 0, 0};
        highlight->layer()->borderWidth = i == 0 ? 1.5 : 0;
        highlight->layer()->borderColor = RGBA{1, 1, 1, 0.45};
        tile->addSubview(highlight);
        auto iconView = ImageView::make(icon);
        iconView->setImageScaling(ImageScaling::proportionallyUpOrDown);
        iconView->setFrame({tileW / 2 - 40, 45, 80, 80});
        tile->addSubview(iconView);
        auto name = TextField::label("Application " + std::to_string(i + 1));
        name->setTextColor(Color::white(1, 0.72));
        name->setFont(Font::system(12));
        name->setAlignment(TextAlignment::center);
        name->setLineBreakMode(LineBreakMode::byTruncatingMiddle);
        // The name spans y 2 to 22, clear of the highlight, which starts at 26.
        name->setFrame({4, 2, tileW - 8, 20});
        tile->addSubview(name);
        effect->addSubview(tile);
    }
    panel->setContentView(effect);
    return panel;
}

void BM_RenderTilePanel(benchmark::State& state) {
    RunLoop::resetMain(std::make_unique<VirtualClock>());
    auto panel = makePanel();
    double scale = double(state.range(0));
    for (auto _ : state) {
        Bitmap b = renderWindow(*panel, scale);
        benchmark::DoNotOptimize(b.data());
    }
    // Scale counts on both sides: 1,062,400 pixels at 1, four times that at 2.
    state.counters["pixels"] = panel->frame().width() * scale * panel->frame().height() * scale;
}
BENCHMARK(BM_RenderTilePanel)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
