/*
 * Renders the settings pages to PNG files in two ways: from a content view that needs no window,
 * and by capturing the real window under each appearance. Both routines borrow the controller's
 * live state, its selection or its window's frame and visibility, and put it back before
 * returning.
 */
#include "main/settings/SettingsPictures.h"

#include "main/core/app/Core.h"
#include "main/core/look/AppAppearance.h"
#include "main/settings/SettingsController.h"
#include "platform/WindowCapture.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Rendering.h"

namespace cv {

void renderToPNG(mac::View& view, mac::Size size, const std::filesystem::path& file) {
    view.setFrame({0, 0, size.width, size.height});
    mac::writeViewPNG(view, size, file.string(), 2);
}

// Spaces and signs in the title are kept: "My Usage" becomes "settings-my usage.png".
std::string settingsPictureName(std::string_view title) {
    return "settings-" + lowerCased(title) + ".png";
}

void SettingsController::snapshotAll(const std::filesystem::path& folder) {
    // With an error code passed, a failure to create the folder does not throw.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    const Section remembered = selected_;
    const double h = windowHeight();
    auto content = makeContent();
    for (Section::Value section : Section::allCases) {
        select(section);
        renderToPNG(*content, {windowWidth, h}, folder / settingsPictureName(Section(section).rawValue()));
    }
    // The selection is put back before makeContent(), which builds for the current selection. An
    // existing window then gets new content, because the loop ran select() on the content made for
    // the pictures.
    selected_ = remembered;
    if (window_)
        window_->setContentView(makeContent());
}

void SettingsController::appearanceCheck(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!window_)
        buildWindow();
    const bool wasVisible = window_->isVisible();
    const mac::Rect frame = window_->frame();
    // The window has to be on screen to be captured, so it is ordered front far outside the
    // visible area.
    window_->setFrameOrigin({-20000, -20000});
    window_->orderFrontRegardless();
    const struct {
        mac::Appearance appearance;
        const char* name;
    } steps[] = {{mac::Appearance::darkAqua, "1-dark.png"},
                 {mac::Appearance::aqua, "2-light-after-switch.png"}};
    for (const auto& step : steps) {
        mac::AppearanceCenter::setApplication(step.appearance);
        // The run loop turns between the switch and the capture so that the change can be handled
        // and drawn; layout is then settled and given a further 0.4 seconds.
        core_.selfTest.runLoopFor(1);
        window_->layoutIfNeeded();
        core_.selfTest.runLoopFor(0.4);
        if (auto image = mac::WindowCapture::ownWindowImage(static_cast<uint32_t>(window_->windowNumber())))
            mac::Bitmap::fromImage(*image).writePNG((folder / step.name).string());
    }
    // The user's own choice, not merely the system's: a chosen Light or Dark stays.
    AppAppearance::apply();
    core_.selfTest.runLoopFor(0.5);
    // Hidden first, so that the move back from the far origin is not seen.
    window_->orderOut();
    window_->setFrame(frame, false);
    if (wasVisible)
        window_->makeKeyAndOrderFront();
}

}  // namespace cv
