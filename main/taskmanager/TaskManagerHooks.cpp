/*
 * Runs the task manager's test actions when a named notification arrives: its text is parsed into
 * a number, the window is driven through TaskManager, and pictures or a log line are left behind.
 * snapshotAll finishes before it returns, turning the run loop itself, while testTextSize and
 * takePicture return at once and finish in main-loop callbacks. Those callbacks hold a weak
 * pointer to alive_ and do nothing once the hooks object is gone. pending_ keeps the state
 * takePicture has to put back, and bars a second picture until then.
 */
#include "main/taskmanager/TaskManagerHooks.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "main/taskmanager/TaskManager.h"
#include "platform/FileLocations.h"
#include "platform/LogFiles.h"
#include "platform/RunLoop.h"
#include "platform/Screens.h"
#include "platform/WindowCapture.h"
#include "platform/ui/Bitmap.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/SegmentedControl.h"

namespace cv {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Blank text gives an empty view, which both parsers below turn into their default.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string pageFileName(TaskPage page) {
    std::string name(title(page));
    // The character is taken as unsigned because tolower is undefined for negative values.
    // "Startup apps" becomes "taskmanager-startup-apps.png".
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return c == ' ' ? '-' : static_cast<char>(std::tolower(c)); });
    return "taskmanager-" + name + ".png";
}

}  // namespace

const std::vector<std::string_view>& TaskManagerHooks::names() {
    static const std::vector<std::string_view> hooks = {"taskmanagersnapshot", "taskmanagersize",
                                                        "tmpicture"};
    return hooks;
}

// A name that matches none of the hooks is ignored.
void TaskManagerHooks::handleHook(std::string_view name, const mac::DistributedNotification& notification) {
    if (name == "taskmanagersnapshot")
        snapshotAll(mac::FileLocations::logs() / "Corvalen-taskmanager");
    else if (name == "taskmanagersize")
        testTextSize(sizeIndex(notification.object));
    else if (name == "tmpicture")
        takePicture(pictureDelay(notification.object));
}

int TaskManagerHooks::sizeIndex(const std::optional<std::string>& object) {
    if (!object)
        return 1;
    const std::string_view text = trimmed(*object);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first character it can't use, so the end check is what rejects "2x".
    // " 3 " reads as 3 and "+2" as 1; "-1" passes as -1, which testTextSize treats as an index
    // outside the sizes.
    if (error != std::errc() || end != text.data() + text.size() || text.empty())
        return 1;
    return value;
}

double TaskManagerHooks::pictureDelay(const std::optional<std::string>& object) {
    constexpr double fallback = 70;
    if (!object)
        return fallback;
    const std::string_view text = trimmed(*object);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Leftover text is ruled out before the range error is looked at, so "1e999x" reads as 70 and
    // not as 600.
    if (text.empty() || end != text.data() + text.size())
        return fallback;
    // A number too large for a double leaves `value` at 0, so the sign in the text has to decide:
    // "1e999" gives 600, "-1e999" gives 70.
    if (error == std::errc::result_out_of_range)
        return text.front() == '-' ? fallback : 600;
    // from_chars also accepts "inf" and "nan", hence the finite check.
    if (error != std::errc() || !std::isfinite(value) || value < 0)
        return fallback;
    return std::min(value, 600.0);
}

std::string TaskManagerHooks::decimal(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // A whole number such as 1 is written "1" and gains ".0". Forms with an exponent ("1e+22")
    // stay as they are, and the "n" keeps "inf" and "nan" from gaining one.
    if (text.find_first_of(".eEn") == std::string::npos)
        text += ".0";
    return text;
}

void TaskManagerHooks::snapshotAll(const std::filesystem::path& folder) {
    std::error_code error;
    // The error code overload keeps a failure here from throwing; the run goes on regardless.
    std::filesystem::create_directories(folder, error);
    TaskManager& tm = taskManager_;
    tm.show();
    for (TaskPage page : allTaskPages) {
        tm.select(page);
        // Three ticks a second apart give each page fresh figures, and the turning loop lets the
        // window draw them. Four pages of three seconds make the twelve.
        for (int i = 0; i < 3; ++i) {
            tm.tick();
            mac::mainLoop().runFor(1.0);
        }
        // The window is fetched anew for each page, since the run loop has turned and it may be
        // gone.
        mac::Window* window = tm.window();
        if (!window)
            continue;
        window->layoutIfNeeded();
        auto picture = mac::WindowCapture::ownWindowImage(static_cast<uint32_t>(window->windowNumber()));
        if (picture && !picture->isEmpty())
            mac::Bitmap::fromImage(*picture).writePNG((folder / pageFileName(page)).string());
    }
    if (mac::Window* window = tm.window())
        window->close();
}

std::string TaskManagerHooks::textSizeLine(int index) const {
    const mac::Window* window = taskManager_.window();
    std::string line = "size " + std::to_string(index) + " scale " + decimal(taskManager_.fonts().scale()) +
                       ": window " + (window ? "set" : "nil");
    // Without a window the line keeps the same fields in the same order, filled with fixed values.
    if (!window)
        return line + " visible false frame - screen none onScreen false alpha -1.0 level -1\n";
    const mac::Rect frame = window->frame();
    std::string screen = "none";
    // The window counts as being on the first screen that contains its centre; "none" means the
    // centre lies on no screen.
    for (const auto& s : mac::Screens::all())
        if (s.frame.contains(mac::Point{frame.midX(), frame.midY()})) {
            screen = mac::rectText(s.frame);
            break;
        }
    const bool visible = window->isVisible();
    line += std::string(" visible ") + (visible ? "true" : "false") + " frame " + mac::rectText(frame) +
            " screen " + screen + " onScreen " + (visible && !window->isMiniaturized() ? "true" : "false") +
            " alpha " + decimal(window->alphaValue()) + " level " + std::to_string(window->level()) + "\n";
    return line;
}

void TaskManagerHooks::testTextSize(int index) {
    TaskManager& tm = taskManager_;
    tm.show(TaskPage::settings);
    // An index outside the sizes touches no control: the page shows and the current scale is
    // logged.
    if (index >= 0 && index < static_cast<int>(TMFont::sizes().size())) {
        std::vector<std::string> names;
        for (const auto& size : TMFont::sizes())
            names.emplace_back(size.name);
        // A throwaway control with the sizes in table order carries the index, so the change goes
        // through the same action as a click on the page.
        auto control = mac::SegmentedControl::make(names);
        control->setTrackingMode(mac::SegmentTracking::selectOne);
        control->setSelectedSegment(index);
        tm.textSizeChanged(*control);
    }
    // The weak pointer is checked before `this` is used, as the object may be destroyed within the
    // second.
    mac::mainLoop().asyncAfter(1.0, [this, alive = std::weak_ptr<bool>(alive_), index] {
        if (!alive.lock())
            return;
        mac::LogFiles::appendText("tmsize", textSizeLine(index));
    });
}

bool TaskManagerHooks::takePicture(double delay) {
    if (pending_)
        return false;
    TaskManager& tm = taskManager_;
    // The old state must be noted before the next lines overwrite it.
    pending_ = Noted{tm.tipDone(), mac::AppearanceCenter::application()};
    tm.setTipDone(true);
    mac::AppearanceCenter::setApplication(mac::Appearance::aqua);
    tm.show(TaskPage::performance);
    tm.updateTip();
    std::weak_ptr<bool> alive = alive_;
    // This selection doesn't depend on the picture: with a delay of 0.5 it runs after the picture
    // is taken.
    mac::mainLoop().asyncAfter(1.0, [this, alive] {
        if (alive.lock())
            taskManager_.select(TaskPage::performance);
    });
    mac::mainLoop().asyncAfter(delay, [this, alive] {
        if (!alive.lock())
            return;
        TaskManager& tm = taskManager_;
        // Only the picture needs the window; the restore below runs without one too.
        if (mac::Window* window = tm.window()) {
            window->layoutIfNeeded();
            mac::writeWindowPNG(*window, mac::LogFiles::path("taskmanager", ".png").string());
        }
        // pending_ is sure to hold a value: only this callback clears it, and takePicture
        // schedules no other while it is set.
        const Noted noted = *pending_;
        pending_.reset();
        mac::AppearanceCenter::setApplication(noted.appearance);
        tm.setTipDone(noted.tipDone);
        tm.updateTip();
    });
    return true;
}

}  // namespace cv
