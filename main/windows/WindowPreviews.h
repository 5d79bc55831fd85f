#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "main/windows/SwitchableWindow.h"
#include "platform/Image.h"
#include "platform/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Picture.h"

namespace cv {

// A still or live picture of a window, made off the main thread and shared between the cache
// and the tile that shows it.
using WindowPicture = std::shared_ptr<const mac::Picture>;

// Window pictures: whether they are wanted and allowed, the Screen Recording permission and its
// daily reminder, and still captures of windows. Pictures are only held in memory and shown.
// Made once by the application's owner; main thread only, captures run in the background and
// deliver on the main thread.
class WindowPreviews {
  public:
    static constexpr std::string_view enabledKey = "altTabPreviews";
    static constexpr std::string_view askedKey = "previewPermissionAsked";
    static constexpr const char* screenRecordingPane =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture";

    // `selfTestRunning` tells when prompts must stay silent.
    WindowPreviews(mac::RunLoop& loop, std::function<bool()> selfTestRunning);

    // The option "altTabPreviews"; missing reads as false.
    static bool enabled();
    static void setEnabled(bool on);
    // Whether Screen Recording is granted right now; never prompts.
    static bool permitted();
    // Asks for the permission; when the system does not grant it at once, opens the Screen
    // Recording pane of System Settings.
    static void requestPermission();

    // The reminder when pictures are on but not allowed: at most once in 24 hours, never while
    // the self-test runs. "Turn Off Previews" switches pictures off.
    void checkPermission();
    // The reminder's question: Open System Settings, Turn Off Previews or Later.
    static mac::Alert permissionAlert();

    // Pictures of the windows of `windows` that have a number, at most `size` pixels, each
    // delivered on the main thread as done(index, picture), in completion order. A minimised
    // window's cached picture comes at once; a failed or blank capture gives the cached picture
    // or nothing.
    using Delivery = std::function<void(size_t index, const WindowPicture& picture)>;
    void capture(const std::vector<SwitchableWindow>& windows, mac::Size size, Delivery done);

    // The last good picture of each window still known to the window server.
    const std::map<uint32_t, WindowPicture>& lastPicture() const { return state_->lastPicture; }

    // The pixel size of a picture of a window `frame` (points) that fits inside `wanted`
    // pixels with the window's proportions; never below 1 × 1.
    static std::pair<int, int> pictureSize(mac::Size frame, mac::Size wanted);
    // Whether a picture shows nothing: reduced to 8 × 8 pixels, no pixel has both alpha and a
    // colour component of at least 11.
    static bool isBlank(const mac::Image& image);

  private:
    struct State {
        std::map<uint32_t, WindowPicture> lastPicture;
    };

    mac::RunLoop& loop_;
    std::function<bool()> selfTestRunning_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace cv
