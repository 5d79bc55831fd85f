// The close, minimise and zoom buttons of a titled window, as the simulated toolkit draws them: in
// their colours only where the window's style offers them (on the key window).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "platform/RunLoop.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

// A colour with a hue: red, yellow or green, never a grey.
bool coloured(const RGBA& p) {
    const double high = std::max({p.r, p.g, p.b}), low = std::min({p.r, p.g, p.b});
    return high - low > 0.3;
}

TEST(TitleBarButtons, OnlyTheButtonsAStyleOffersAreDrawnInColour) {
    RunLoop::resetMain(std::make_unique<VirtualClock>());
    using namespace StyleMask;
    struct Row {
        const char* what;
        uint64_t style;
        bool close, minimise, zoom;
    };
    const Row rows[] = {
        {"every button", titled | closable | miniaturizable | resizable, true, true, true},
        {"not resizable", titled | closable | miniaturizable, true, true, false},
        {"closable only", titled | closable, true, false, false},
        {"a panel with none", titled | utilityWindow | nonactivatingPanel | fullSizeContentView, false, false,
         false},
    };
    for (Appearance appearance : {Appearance::aqua, Appearance::darkAqua})
        for (const Row& row : rows) {
            auto window = std::make_shared<Window>(Rect{100, 100, 300, 200}, row.style, true);
            window->setAppearance(appearance);
            window->setContentView(make<View>());
            // The key window's buttons are lit; an inactive window's are grey whatever its style.
            window->makeKeyAndOrderFront();
            const Bitmap picture = renderWindow(*window, 2);
            const bool expected[3] = {row.close, row.minimise, row.zoom};
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(coloured(picture.pixel(2 * (14 + 20 * i), 28)), expected[i])
                    << row.what << ", button " << i
                    << (appearance == Appearance::aqua ? " in light" : " in dark");
        }
}

}  // namespace
}  // namespace mac
