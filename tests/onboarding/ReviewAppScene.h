#pragma once

#include <string>

#include "main/core/app/ProductSite.h"
#include "platform/sim/SiteStandIn.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "tests/app/AppScene.h"

namespace cv::test {

// Corvalen launched on a simulated Mac with the product site's stand-in.
class ReviewAppScene : public AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        site.emplace(std::string(ProductSite::host), home->root() / ".site");
        ASSERT_TRUE(site->running());
    }
    void TearDown() override {
        AppScene::TearDown();
        site.reset();
    }

    // Clicks the middle of one of our windows' views through the event stream, as the user does.
    void clickView(mac::View& view) {
        mac::Rect inWindow = view.convertTo(view.bounds(), nullptr);
        mac::Rect frame = view.window()->frame();
        // Window coordinates run up from the frame's bottom left; the screen's down from the top.
        scene->click({frame.minX() + inWindow.midX(), 900 - (frame.minY() + inWindow.midY())});
    }

    // The first view of `root`'s tree of type T whose `title()` is `title`.
    template <class T>
    static T* find(mac::View* root, const std::string& title) {
        for (mac::View* view : mac::allViews(root))
            if (auto* found = dynamic_cast<T*>(view); found && found->title() == title)
                return found;
        return nullptr;
    }

    // Whether a label under `root` shows exactly `text`.
    static bool showsText(mac::View* root, const std::string& text) {
        for (mac::View* view : mac::allViews(root))
            if (auto* label = dynamic_cast<mac::TextField*>(view); label && label->stringValue() == text)
                return true;
        return false;
    }

    void settleRequests() {
        mac::mainLoop().runUntil([] { return !mac::mainLoop().pendingRealWork(); }, 30);
    }

    std::optional<mac::sim::SiteStandIn> site;
};

}  // namespace cv::test
