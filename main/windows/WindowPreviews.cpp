/*
 * Turns switchable windows into still pictures and handles the permission those pictures need. A
 * capture starts on the main thread, goes through background callbacks that size, take and check
 * each picture, and returns through the run loop, where the cache is written and the caller's
 * callback runs. The cache sits in a shared state object, so pending callbacks can outlive the
 * instance, but not the run loop. Capturing checks neither the option nor the permission, which is
 * left to the caller.
 */
#include "main/windows/WindowPreviews.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "platform/Preferences.h"
#include "platform/WindowCapture.h"
#include "platform/WindowList.h"
#include "platform/ui/Alert.h"

namespace cv {

namespace {

// In seconds, the unit in which checkPermission compares two dates.
constexpr double day = 86400;

}  // namespace

WindowPreviews::WindowPreviews(mac::RunLoop& loop, std::function<bool()> selfTestRunning)
    : loop_(loop), selfTestRunning_(std::move(selfTestRunning)) {}

bool WindowPreviews::enabled() {
    return mac::Preferences::standard().boolean(enabledKey).value_or(false);
}

void WindowPreviews::setEnabled(bool on) {
    mac::Preferences::standard().set(enabledKey, mac::PrefValue(on));
}

bool WindowPreviews::permitted() {
    return mac::ScreenCaptureAccess::preflight();
}

void WindowPreviews::requestPermission() {
    if (!mac::ScreenCaptureAccess::request())
        mac::Workspace::openURL(screenRecordingPane);
}

// The order of the checks matters: the time of asking is stored only once a prompt is really due,
// so a call that stays silent doesn't use up the day's reminder.
void WindowPreviews::checkPermission() {
    if (!enabled() || permitted())
        return;
    if (selfTestRunning_ && selfTestRunning_())
        return;
    auto prefs = mac::Preferences::standard();
    const mac::Date now = loop_.now();
    // Asked 23 hours ago gives 82800 < 86400 and stays silent; at exactly 24 hours the question
    // comes again.
    if (auto asked = prefs.date(askedKey); asked && now - *asked < day)
        return;
    // Stored before the modal alert, whose answer can take long, so that another call meanwhile
    // finds a fresh date and returns. It counts whatever the answer, so "Later" needs no branch
    // below.
    prefs.set(askedKey, mac::PrefValue(now));

    mac::Alert alert = permissionAlert();
    mac::RunningApplication::current().activate();
    const int answer = alert.runModal();
    if (answer == mac::AlertResponse::firstButton)
        requestPermission();
    else if (answer == mac::AlertResponse::secondButton)
        setEnabled(false);
}

mac::Alert WindowPreviews::permissionAlert() {
    mac::Alert alert;
    alert.messageText = "Window previews need Screen Recording";
    alert.informativeText =
        "Show window previews is on, but macOS isn't letting Corvalen see your windows, so Alt-Tab and the "
        "Dock show app icons instead.\n\nIn System Settings, turn on Corvalen under Screen & System Audio "
        "Recording, then choose Quit & Reopen. The pictures are only shown, never saved or sent.";
    // The order of the buttons is what checkPermission relies on: the first opens the settings,
    // the second turns previews off.
    alert.addButton("Open System Settings");
    alert.addButton("Turn Off Previews");
    alert.addButton("Later");
    return alert;
}

// Fits the height first, then lets the width limit it. A 1600 × 1000 window in 320 × 180 has
// aspect 1.6 and becomes 288 × 180; a 2000 × 500 one has aspect 4, would be 720 wide, is cut to
// 320 and so gets height 80. A zero height counts as 1, and a zero width ends as 1 × 1.
std::pair<int, int> WindowPreviews::pictureSize(mac::Size frame, mac::Size wanted) {
    const double aspect = frame.width / std::max(1.0, frame.height);
    double width = std::min(wanted.height * aspect, wanted.width);
    double height = aspect > 0 ? width / aspect : 0;
    auto whole = [](double v) { return std::max(1, std::isfinite(v) ? static_cast<int>(v) : 1); };
    return {whole(width), whole(height)};
}

bool WindowPreviews::isBlank(const mac::Image& image) {
    if (image.isEmpty())
        return true;
    // Each of the 8 × 8 cells takes the mean of the pixels it covers, as a scaled drawing does.
    for (int cy = 0; cy < 8; ++cy) {
        for (int cx = 0; cx < 8; ++cx) {
            // The lower bound of one pixel keeps cells from being empty in images under 8 pixels:
            // at width 4, cell 0 would span 0 to 0 and takes pixel 0 instead.
            const int x0 = cx * image.width / 8, x1 = std::max(x0 + 1, (cx + 1) * image.width / 8);
            const int y0 = cy * image.height / 8, y1 = std::max(y0 + 1, (cy + 1) * image.height / 8);
            uint64_t sum[4] = {0, 0, 0, 0};
            uint64_t count = 0;
            for (int y = y0; y < y1 && y < image.height; ++y) {
                for (int x = x0; x < x1 && x < image.width; ++x) {
                    mac::Image::Pixel p = image.pixel(x, y);
                    sum[0] += p.r, sum[1] += p.g, sum[2] += p.b, sum[3] += p.a;
                    ++count;
                }
            }
            if (count == 0)
                continue;
            const uint64_t r = sum[0] / count, g = sum[1] / count, b = sum[2] / count, a = sum[3] / count;
            // One visible cell settles it. Since means are compared, a few bright pixels in a
            // large dark cell can still count as blank.
            if (a >= 11 && (r >= 11 || g >= 11 || b >= 11))
                return false;
        }
    }
    return true;
}

void WindowPreviews::capture(const std::vector<SwitchableWindow>& windows, mac::Size size, Delivery done) {
    struct Target {
        size_t index;
        uint32_t number;
    };
    std::vector<Target> targets;
    for (size_t i = 0; i < windows.size(); ++i)
        if (windows[i].windowID)
            targets.push_back({i, *windows[i].windowID});
    if (targets.empty())
        return;

    std::set<uint32_t> existing;
    for (const mac::WindowInfo& info : mac::copyWindowList(mac::WindowListOption::all))
        existing.insert(info.number);
    // Drops pictures of windows that are gone, so the cache doesn't grow without end. All windows
    // are asked for, not just those being captured, so that other windows keep their pictures.
    std::erase_if(state_->lastPicture, [&](const auto& entry) { return !existing.count(entry.first); });

    // These deliveries happen inside this call, before it returns. A capture is still tried
    // afterwards, so `done` can run twice for the same index.
    for (const Target& t : targets) {
        if (!windows[t.index].minimised)
            continue;
        if (auto it = state_->lastPicture.find(t.number); it != state_->lastPicture.end())
            done(t.index, it->second);
    }

    // The callbacks hold the state itself rather than `this`, and look into the map only from the
    // main thread, which is why even cached pictures go through loop->async.
    auto state = state_;
    mac::RunLoop* loop = &loop_;
    auto deliverCached = [state, done](size_t index, uint32_t number) {
        if (auto it = state->lastPicture.find(number); it != state->lastPicture.end())
            done(index, it->second);
    };
    mac::WindowCapture::shareableWindows(
        false, true,
        [targets, size, state, loop, done,
         deliverCached](std::optional<std::vector<mac::ShareableWindow>> content) {
            if (!content)
                return;
            for (const Target& t : targets) {
                auto found =
                    std::find_if(content->begin(), content->end(),
                                 [&](const mac::ShareableWindow& w) { return w.number == t.number; });
                if (found == content->end()) {
                    loop->async([deliverCached, t] { deliverCached(t.index, t.number); });
                    continue;
                }
                auto [width, height] = pictureSize(found->frame.size, size);
                mac::WindowCapture::still(
                    t.number, width, height,
                    [t, state, loop, done, deliverCached](std::optional<mac::Image> image) {
                        if (!image || isBlank(*image)) {
                            loop->async([deliverCached, t] { deliverCached(t.index, t.number); });
                            return;
                        }
                        // Built here, before the hop to the main thread, which then only stores
                        // and hands on a pointer.
                        auto picture = std::make_shared<const mac::Picture>(*image);
                        loop->async([t, state, done, picture] {
                            state->lastPicture[t.number] = picture;
                            done(t.index, picture);
                        });
                    });
            }
        });
}

}  // namespace cv
