// Every symbol image the application asks for is one the simulated Mac can draw: a name it lacks
// leaves an empty square where an icon belongs.
#include <functional>
#include <string>
#include <vector>

#include "main/onboarding/FeedbackKind.h"
#include "main/onboarding/UpdatedWindow.h"
#include "main/onboarding/WelcomeController.h"
#include "main/settings/SettingsSection.h"
#include "main/taskmanager/TaskManagerSettings.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Rendering.h"
#include "tests/app/AppScene.h"

namespace cv::test {
namespace {

// Whether `picture` leaves some pixels when drawn by an image view at 16 points.
bool drawsSomething(const mac::Picture& picture) {
    auto view = mac::ImageView::make(picture);
    const mac::Bitmap bitmap = mac::renderViewClear(*view, {16, 16});
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.pixel(x, y).a > 0)
                return true;
    return false;
}

TEST(ApplicationSymbols, EverySymbolTheApplicationNamesIsDrawn) {
    std::vector<std::string> names;
    for (SettingsSection::Value section : SettingsSection::allCases)
        names.emplace_back(SettingsSection(section).symbol());
    for (FeedbackKind::Value kind : FeedbackKind::allCases)
        names.emplace_back(FeedbackKind(kind).symbol());
    for (TaskPage page : allTaskPages)
        names.emplace_back(symbol(page));
    for (const char* note : {"Grab and move", "Close the last window", "Task Manager", "Alt-Tab", "Finder",
                             "Plain paste", "Small fixes", "Snap Assist"})
        names.push_back(UpdatedWindow::symbol(note));
    for (const std::string& name : names) {
        auto picture = mac::Picture::symbol(name);
        EXPECT_TRUE(picture && drawsSomething(*picture)) << name;
    }
}

class WelcomeSymbols : public AppScene {};

// The welcome guide names its symbols where it builds its pages: every image on every page is
// a picture that draws.
TEST_F(WelcomeSymbols, EveryImageOnThePagesIsDrawn) {
    using Page = WelcomeController::Page;
    WelcomeController welcome([](Fix, bool) {});
    int images = 0;
    for (Page page : {Page::welcome, Page::permission, Page::done, Page::tryIt}) {
        welcome.show(page);
        ASSERT_TRUE(welcome.window() && welcome.window()->contentView());
        std::function<void(mac::View&)> visit = [&](mac::View& view) {
            if (auto* image = dynamic_cast<mac::ImageView*>(&view)) {
                ++images;
                EXPECT_TRUE(!image->image().empty() && drawsSomething(image->image()))
                    << "page " << int(page) << ", image " << images;
            }
            for (const auto& child : view.subviews())
                visit(*child);
        };
        visit(*welcome.window()->contentView());
    }
    EXPECT_GE(images, 6) << "the rows of tiles have an image each";
}

}  // namespace
}  // namespace cv::test
