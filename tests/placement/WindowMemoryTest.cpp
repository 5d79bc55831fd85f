#include "tests/placement/PlacementScene.h"

namespace cv::test {
namespace {

class WindowMemoryScene : public PlacementScene {
  protected:
    mac::AXElement element(int32_t pid, size_t index = 0) {
        const auto list = mac::AXElement::application(pid).get<std::vector<mac::AXElement>>("AXWindows");
        return list && index < list->size() ? (*list)[index] : mac::AXElement();
    }
};

TEST_F(WindowMemoryScene, KeysNameOneWindowEachAndGoneWindowsAreDropped) {
    auto& other = scene->launch("com.example.other", "Other");
    const uint32_t numbered = open(other, "Numbered", {10, 40, 300, 200});
    mac::sim::WindowSpec hidden{.title = "Withheld", .frame = {20, 60, 300, 200}, .hidesWindowNumber = true};
    const uint32_t withheld = scene->openWindow(other, hidden);
    scene->settle();

    // Two references to the same window make the same key; other windows do not.
    const WindowKey a = WindowKey::of(element(editor->pid()));
    EXPECT_EQ(a, WindowKey::of(element(editor->pid())));
    EXPECT_EQ(a.number, document);
    std::vector<WindowKey> keys;
    const auto list = mac::AXElement::application(other.pid()).get<std::vector<mac::AXElement>>("AXWindows");
    ASSERT_TRUE(list);
    for (const mac::AXElement& e : *list)
        keys.push_back(WindowKey::of(e));
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_NE(keys[0], keys[1]);
    EXPECT_NE(keys[0], a);
    const WindowKey byElement = keys[0].number == 0 ? keys[0] : keys[1];
    EXPECT_EQ(byElement.number, 0u);

    WindowMemory& memory = placement().memory;
    memory.saveFrameOnce(a, {1, 2, 3, 4});
    memory.saveFrameOnce(a, {5, 6, 7, 8});
    memory.saveFrameOnce(byElement, {9, 9, 9, 9});
    memory.saveFrameOnce(WindowKey{other.pid(), numbered, {}}, {8, 8, 8, 8});
    EXPECT_EQ(memory.savedFrame(a), (mac::Rect{1, 2, 3, 4}));
    EXPECT_EQ(memory.savedCount(), 3u);

    // Closing windows drops their entries at the next write.
    windows().close(withheld);
    windows().close(numbered);
    memory.setLastSnap(a, {DragSnap::Zone::left, {0, 0, 1, 1}});
    EXPECT_EQ(memory.savedCount(), 1u);
    EXPECT_EQ(memory.savedFrame(a), (mac::Rect{1, 2, 3, 4}));
}

}  // namespace
}  // namespace cv::test
