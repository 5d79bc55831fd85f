// The Accessibility helpers: one attribute, a window's frame, and comparing frames.
#include <gtest/gtest.h>

#include "main/core/app/AXHelpers.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimApp.h"
#include "platform/sim/WindowServer.h"

namespace cv {
namespace {

// Checks the helpers against a simulated desktop, so no real window or permission is involved.
// Frame comparison is tried on plain rectangles; the other tests launch an app in a scene, reach
// its window through the application element, and read attributes one at a time or several in one
// message.
TEST(NearTest, EachEdgeAndSizeWithinTheToleranceInclusive) {
    const mac::Rect base{100, 100, 400, 300};
    struct Row {
        mac::Rect other;
        double tolerance;
        bool near;
    };
    // The fifth row shows that origin and size are compared, not the far edges: x, y, width and
    // height differ by 3, 3, 2 and 2, while the right edge moves by 5 (505 against 500) and the
    // result is still near.
    const std::vector<Row> rows = {
        {{140, 100, 400, 300}, 40, true},  {{140.5, 100, 400, 300}, 40, false},
        {{100, 100, 400, 341}, 40, false}, {{100, 60, 400, 300}, 40, true},
        {{103, 97, 402, 298}, 3, true},    {{104, 100, 400, 300}, 3, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(near(base, r.other, r.tolerance), r.near) << r.other.minX() << "," << r.other.height();
    EXPECT_TRUE(near(base, {130, 70, 420, 330})) << "40 when not given";
}

TEST(AXHelpersTest, AWindowHasAFrameAndAnApplicationHasNone) {
    mac::sim::Scene scene;
    scene.addScreen(1440, 900);
    auto& app = scene.launch("com.example.doc", "Doc");
    const uint32_t n = scene.openWindow(app, "Window", {120, 80, 500, 300});
    auto windows = attribute(mac::AXElement::application(app.pid()), "AXWindows");
    ASSERT_TRUE(windows);
    const auto& list = std::get<std::vector<mac::AXElement>>(*windows);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].windowNumber().value(), n);
    EXPECT_EQ(axFrame(list[0]), (mac::Rect{120, 80, 500, 300}));
    EXPECT_FALSE(axFrame(mac::AXElement::application(app.pid())));
    EXPECT_FALSE(attribute(list[0], "AXNoSuchThing"));
    EXPECT_FALSE(attribute(mac::AXElement(), "AXRole"));
}

TEST(AXHelpersTest, SeveralAttributesTravelInOneMessage) {
    mac::sim::Scene scene;
    scene.addScreen(1440, 900);
    auto& app = scene.launch("com.example.doc", "Doc");
    scene.openWindow(app, "Window", {120, 80, 500, 300});
    auto window =
        mac::AXElement::application(app.pid()).get<std::vector<mac::AXElement>>("AXWindows")->front();
    // Read after the window list has been fetched, so that only the call below is counted.
    const uint64_t before = app.axMessages;
    auto values = window.attributes({"AXTitle", "AXNoSuchThing", "AXSize"});
    EXPECT_EQ(app.axMessages, before + 1);
    ASSERT_TRUE(values);
    EXPECT_EQ(std::get<std::string>(*(*values)[0]), "Window");
    // A missing attribute keeps its place as an empty entry, so the size stays at index 2.
    EXPECT_FALSE((*values)[1]);
    EXPECT_EQ(std::get<mac::Size>(*(*values)[2]), (mac::Size{500, 300}));
}

}  // namespace
}  // namespace cv
