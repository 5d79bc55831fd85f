// The simulated Mac as a person uses it: the runner's window on a virtual X server (Xvfb), driven
// with real X input (xdotool) and read back through the runner's report and the event record.
// Skips when Xvfb or xdotool is missing.
#include <gtest/gtest.h>

#include <cairo.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/PrefValue.h"
#include "platform/sim/NotificationDatagram.h"
#include "platform/sim/NotificationSocket.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/SimHome.h"
#include "tests/support/FileText.h"
#include "tests/support/WaitUntil.h"
#include "tests/support/Xdotool.h"

// Last: the X11 headers define macros that clash with other names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using cv::test::fileText;

// `seconds` bounds only a failure: the limit is tripled because the sanitizer build on a loaded
// machine runs several times slower than a plain one.
bool waitFor(const std::function<bool()>& done, double seconds) {
    return cv::test::waitUntil(done, seconds * 3);
}

// A child process with its output in files; killed when still running at the end.
class Process {
  public:
    Process(std::vector<std::string> argv, std::vector<std::string> env, const fs::path& out) {
        pid_ = ::fork();
        if (pid_ == 0) {
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            for (const auto& e : env)
                ::putenv(const_cast<char*>(e.c_str()));
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
    }
    ~Process() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    void signal(int s) { ::kill(pid_, s); }
    // The exit status once it ended within `seconds`; -1 otherwise.
    int wait(double seconds) {
        waitFor(
            [&] {
                int st = 0;
                if (!status_ && ::waitpid(pid_, &st, WNOHANG) == pid_)
                    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
                return status_.has_value();
            },
            seconds);
        return status_.value_or(-1);
    }

  private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// How many pixels of the window's picture differ from what the X server shows by more than a
// few levels in any channel.
long differingPixels(cairo_surface_t* picture, XImage* shown, int width, int height) {
    const unsigned char* data = cairo_image_surface_get_data(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    long off = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t a = reinterpret_cast<const uint32_t*>(data + y * stride)[x] & 0xFFFFFF;
            const uint32_t b = XGetPixel(shown, x, y) & 0xFFFFFF;
            int diff = 0;
            for (int shift : {0, 8, 16})
                diff = std::max(diff, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
            off += diff > 8;
        }
    return off;
}

bool onPath(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

class LiveWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!onPath("Xvfb") || !onPath("xdotool"))
            GTEST_SKIP() << "Xvfb or xdotool is not installed";
        // Xvfb picks a free display number and writes it to the file given.
        const fs::path number = temp_.root() / "display";
        xvfb_ = std::make_unique<Process>(
            std::vector<std::string>{"sh", "-c",
                                     "exec Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>\"$0\"",
                                     number.string()},
            std::vector<std::string>{}, temp_.root() / "xvfb.log");
        if (!waitFor([&] { return fileText(number).find('\n') != std::string::npos; }, 10))
            GTEST_SKIP() << "Xvfb did not start: " << fileText(temp_.root() / "xvfb.log");
        display_ = ":" + fileText(number).substr(0, fileText(number).find('\n'));
        if (!waitFor([&] { return (x_ = XOpenDisplay(display_.c_str())) != nullptr; }, 10))
            GTEST_SKIP() << "cannot reach Xvfb on " << display_;
    }
    void TearDown() override {
        if (x_)
            XCloseDisplay(x_);
        runner_.reset();
        xvfb_.reset();
    }

    // Starts the runner on the test's home; a first boot opens System Settings at the
    // Accessibility switch.
    void startRunner(bool firstBoot = true, std::vector<std::string> more = {}) {
        home_ = temp_.root() / "home";
        std::vector<std::string> arguments{std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim", "--home",
                                           home_.string(), "--record-input",
                                           (temp_.root() / "input.log").string()};
        arguments.insert(arguments.end(), more.begin(), more.end());
        runner_ = std::make_unique<Process>(arguments, std::vector<std::string>{"DISPLAY=" + display_},
                                            temp_.root() / "runner.log");
        std::string found;
        ASSERT_TRUE(waitFor(
            [&] {
                found = xdotool({"search", "--onlyvisible", "--name", "simulated Mac"});
                return !found.empty() && std::isdigit(static_cast<unsigned char>(found[0]));
            },
            60))
            << found << fileText(temp_.root() / "runner.log");
        window_ = std::stoul(found);
        // The window opens before the simulated Mac listens for notifications: a report asked for
        // earlier would never come.
        ASSERT_TRUE(waitFor(
            [&] { return fileText(temp_.root() / "runner.log").find("booted") != std::string::npos; }, 60));
        if (firstBoot)
            ASSERT_TRUE(waitFor([&] { return report().value("frontmost", "") == "System Settings"; }, 20));
    }

    std::string xdotool(const std::vector<std::string>& args) { return test::xdotool(display_, args); }

    // Asks the running simulated Mac for a report and reads it.
    json report() {
        const fs::path path = temp_.root() / "report.json";
        fs::remove(path);
        post("com.corvalen.sim.report", path.string());
        if (!waitFor([&] { return fs::exists(path); }, 10))
            return json::object();
        json parsed = json::parse(fileText(path), nullptr, false);
        return parsed.is_object() ? parsed : json::object();
    }
    // Sends the notification as the post tool does, from this process: the tests ask for
    // hundreds of reports, and a tool started for each (a sanitizer build's process start costs
    // most of a CPU-second) made up most of their time.
    void post(const std::string& name, const std::string& text) {
        const auto bytes = mac::sim::NotificationDatagram{name, text}.encode();
        ASSERT_TRUE(bytes);
        // A notification nobody received is lost, as with the tool: the caller's wait for the
        // answer tells.
        if (auto folder =
                mac::sim::NotificationFolder::open((home_ / ".session" / "notifications").string(), false))
            folder->sendToAll(*bytes);
    }
    // The viewer's scale and the simulated screen's origin in the window, asked once: the window
    // keeps its size (there is no window manager on the server).
    const json& viewerGeometry() {
        if (geometry_.is_null())
            geometry_ = report()["viewer"];
        return geometry_;
    }
    // Clicks at a point of the simulated screen (points) through the X server.
    void click(double x, double y, int button = 1) {
        const json& geometry = viewerGeometry();
        const double scale = geometry[0], ox = geometry[1], oy = geometry[2];
        xdotool({"mousemove", "--window", std::to_string(window_),
                 std::to_string(std::lround(ox + x * scale)), std::to_string(std::lround(oy + y * scale))});
        xdotool({"click", std::to_string(button)});
    }
    std::string inputLog() { return fileText(temp_.root() / "input.log"); }

    // Grants Accessibility with the switch in System Settings and waits for Corvalen's taps.
    void grantAccessibility() {
        json r = report();
        ASSERT_EQ(r["privacySwitches"].size(), 1u) << r.dump();
        const int tapsBefore = r.value("eventTaps", 0);
        const json frame = r["privacySwitches"][0]["frame"];
        click(frame[0].get<double>() + frame[2].get<double>() / 2,
              frame[1].get<double>() + frame[3].get<double>() / 2);
        ASSERT_TRUE(waitFor([&] { return report().value("accessibilityTrusted", false); }, 10));
        ASSERT_TRUE(waitFor([&] { return report().value("eventTaps", 0) > tapsBefore; }, 20))
            << report().dump();
    }
    // Clicks the Dock's last tile: the window minimised last.
    void clickLastDockTile() {
        json dock;
        const json r = report();
        for (const auto& w : r["windows"])
            if (w["owner"] == "Dock" && w["title"] == "Dock")
                dock = w["frame"];
        ASSERT_TRUE(dock.is_array()) << r.dump();
        click(dock[0].get<double>() + dock[2].get<double>() - 35,
              dock[1].get<double>() + dock[3].get<double>() / 2);
    }
    // Closes the runner's window as the window manager's close button does.
    void closeWindow() {
        XEvent close{};
        close.xclient.type = ClientMessage;
        close.xclient.window = window_;
        close.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = static_cast<long>(XInternAtom(x_, "WM_DELETE_WINDOW", False));
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, window_, False, NoEventMask, &close);
        XSync(x_, False);
    }
    // Whether one of Corvalen's windows with this title is on the screen.
    bool ownWindowShown(const std::string& title) {
        const json r = report();
        for (const auto& w : r["ownWindows"])
            if (w.value("title", "") == title)
                return true;
        return false;
    }
    // A labelled element of Corvalen's windows on the screen, found by label or identifier; null
    // when none shows.
    json element(const std::string& key, const std::string& value) {
        const json r = report();
        for (const auto& w : r["ownWindows"])
            for (const auto& e : w["elements"])
                if (e[key] == value)
                    return e;
        return json();
    }
    void clickElement(const json& e) {
        const json f = e["frame"];
        click(f[0].get<double>() + f[2].get<double>() / 2, f[1].get<double>() + f[3].get<double>() / 2);
    }
    // Waits for the element labelled `label` and clicks it.
    void clickLabelled(const std::string& label) {
        json e;
        ASSERT_TRUE(waitFor([&] { return !(e = element("label", label)).is_null(); }, 10)) << label << "\n"
                                                                                           << report().dump();
        clickElement(e);
    }
    // The frame (points) of the frontmost window an application owns; empty when it has none.
    json frameOf(const std::string& owner) {
        const json r = report();
        for (const auto& w : r["windows"])
            if (w["owner"] == owner && w["layer"] == 0)
                return w["frame"];
        return json();
    }
    // Moves the pointer to a point of the simulated screen (points).
    void moveTo(double x, double y) {
        const json& geometry = viewerGeometry();
        const double scale = geometry[0], ox = geometry[1], oy = geometry[2];
        xdotool({"mousemove", "--window", std::to_string(window_),
                 std::to_string(std::lround(ox + x * scale)), std::to_string(std::lround(oy + y * scale))});
    }
    // The renderer's picture of this moment, as the window should show it; null when it could not
    // be had. The caller destroys it.
    cairo_surface_t* picture() {
        const fs::path expected = temp_.root() / "expected.png";
        fs::remove(expected);
        post("com.corvalen.sim.picture", expected.string());
        if (!waitFor([&] { return fs::exists(expected); }, 10))
            return nullptr;
        cairo_surface_t* p = cairo_image_surface_create_from_png(expected.c_str());
        if (cairo_surface_status(p) != CAIRO_STATUS_SUCCESS) {
            cairo_surface_destroy(p);
            return nullptr;
        }
        return p;
    }
    // Whether the window shows the renderer's picture, but for a few pixels (the caret's blink).
    bool windowShowsPicture() {
        cairo_surface_t* p = picture();
        if (!p)
            return false;
        const int width = cairo_image_surface_get_width(p), height = cairo_image_surface_get_height(p);
        XImage* shown = XGetImage(x_, window_, 0, 0, width, height, AllPlanes, ZPixmap);
        long off = 0;
        if (shown) {
            off = differingPixels(p, shown, width, height);
            XDestroyImage(shown);
        }
        cairo_surface_destroy(p);
        return shown && off < 200;
    }
    // A pixel of a picture at a point of the simulated screen, as 0xRRGGBB.
    uint32_t pixelAt(cairo_surface_t* p, double x, double y) {
        const json& geometry = viewerGeometry();
        const double scale = geometry[0], ox = geometry[1], oy = geometry[2];
        const int px = int(std::lround(ox + x * scale)), py = int(std::lround(oy + y * scale));
        const unsigned char* data = cairo_image_surface_get_data(p);
        return reinterpret_cast<const uint32_t*>(data + py * cairo_image_surface_get_stride(p))[px] &
               0xFFFFFF;
    }
    // The selection's location (0) or length (1) in a report; -1 when it has none.
    static long selectionPart(const json& r, int i) {
        if (!r.contains("selection") || !r["selection"].is_array() || r["selection"].size() != 2)
            return -1;
        return r["selection"][i].get<long>();
    }
    // The selected text, as the report gives the focused text and its selection.
    static std::string selectedText(const json& r) {
        if (!r.contains("selection") || !r.contains("focusedText"))
            return "";
        const std::string text = r["focusedText"];
        const long from = selectionPart(r, 0), length = selectionPart(r, 1);
        return from >= 0 && length >= 0 && size_t(from + length) <= text.size()
                   ? text.substr(size_t(from), size_t(length))
                   : "";
    }

    mac::sim::TemporaryHome temp_;
    std::string display_;
    std::unique_ptr<Process> xvfb_, runner_;
    Display* x_ = nullptr;
    unsigned long window_ = 0;
    fs::path home_;
    json geometry_;
};

TEST_F(LiveWindowTest, APersonGrantsTypesUsesTheFixesAndQuits) {
    startRunner();
    // Accessibility is granted with the switch in System Settings.
    json r = report();
    ASSERT_EQ(r["privacySwitches"].size(), 1u) << r.dump();
    EXPECT_FALSE(r["accessibilityTrusted"].get<bool>());
    // The simulated Mac's own input recorder is a tap too: Corvalen's are the ones added later.
    const int tapsBefore = r.value("eventTaps", 0);
    const json frame = r["privacySwitches"][0]["frame"];
    click(frame[0].get<double>() + frame[2].get<double>() / 2,
          frame[1].get<double>() + frame[3].get<double>() / 2);
    ASSERT_TRUE(waitFor([&] { return report().value("accessibilityTrusted", false); }, 10));
    // Corvalen notices on its own; its taps start within its retry.
    ASSERT_TRUE(waitFor([&] { return report().value("eventTaps", 0) > tapsBefore; }, 20)) << report().dump();

    // Typing into TextEdit, then Home: TextEdit alone only scrolls, Corvalen moves the caret.
    // Activates TextEdit, and the click puts the caret where it lands: left of the first line's
    // text, so at the start of the document.
    click(124, 102);
    xdotool({"type", "--delay", "15", "Hello there. "});
    ASSERT_TRUE(
        waitFor([&] { return report().value("focusedText", "").starts_with("Hello there. This is"); }, 10))
        << report().dump();
    EXPECT_EQ(report()["selection"], json({13, 0}));
    xdotool({"key", "Home"});
    EXPECT_TRUE(waitFor(
        [&] {
            return report()["selection"] == json({0, 0});
        },
        10))
        << report().dump() << "\n"
        << inputLog() << "\n"
        << fileText(temp_.root() / "runner.log");

    // The status item opens Corvalen's menu.
    r = report();
    json item;
    for (const auto& w : r["windows"])
        if (w["owner"] == "Corvalen" && w["layer"] == 25)
            item = w["frame"];
    ASSERT_FALSE(item.is_null()) << r.dump();
    click(item[0].get<double>() + item[2].get<double>() / 2,
          item[1].get<double>() + item[3].get<double>() / 2);
    EXPECT_TRUE(waitFor(
        [&] {
            json now = report();
            for (const auto& w : now["windows"])
                if (w["owner"] == "Corvalen" && w["layer"].get<int>() > 25)
                    return true;
            return false;
        },
        10))
        << report().dump();
    xdotool({"key", "Escape"});

    // A wheel notch arrives as a line-based scroll (in whichever direction Corvalen's wheel fix
    // leaves it).
    click(400, 400, 4);
    EXPECT_TRUE(waitFor(
        [&] {
            const std::string log = inputLog();
            return log.find("scrollWheel lines=1 continuous=0") != std::string::npos ||
                   log.find("scrollWheel lines=-1 continuous=0") != std::string::npos;
        },
        10))
        << inputLog();

    // A key held while the window loses the focus is released in the simulated Mac.
    xdotool({"keydown", "x"});
    ASSERT_TRUE(waitFor([&] { return inputLog().find("keyDown key=7") != std::string::npos; }, 10));
    Window other = XCreateSimpleWindow(x_, DefaultRootWindow(x_), 0, 0, 50, 50, 0, 0, 0);
    XMapWindow(x_, other);
    XSync(x_, False);
    XSetInputFocus(x_, other, RevertToParent, CurrentTime);
    XSync(x_, False);
    EXPECT_TRUE(waitFor([&] { return inputLog().find("keyUp key=7") != std::string::npos; }, 10))
        << inputLog();
    xdotool({"keyup", "x"});

    // The window's pixels are the renderer's picture of the same moment, also after a window was
    // dragged by its title bar (its old place and shadow redrawn).
    XSetInputFocus(x_, window_, RevertToParent, CurrentTime);
    XSync(x_, False);
    xdotool({"mousemove", "--window", std::to_string(window_), "300", "94"});
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 5; ++step)
        xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(300 + 20 * step),
                 std::to_string(94 + 12 * step)});
    xdotool({"mouseup", "1"});
    EXPECT_TRUE(waitFor(
        [&] {
            json now = report();
            for (const auto& w : now["windows"])
                if (w["owner"] == "TextEdit")
                    return w["frame"][0] == 190.0;
            return false;
        },
        10));
    // The viewer draws on its own schedule: the renderer's picture is taken again until the
    // window shows it (a loaded machine can be slow to repaint).
    long off = -1, pixels = 0;
    EXPECT_TRUE(waitFor(
        [&] {
            const fs::path expected = temp_.root() / "expected.png";
            fs::remove(expected);
            post("com.corvalen.sim.picture", expected.string());
            if (!waitFor([&] { return fs::exists(expected); }, 10))
                return false;
            cairo_surface_t* picture = cairo_image_surface_create_from_png(expected.c_str());
            if (cairo_surface_status(picture) != CAIRO_STATUS_SUCCESS) {
                cairo_surface_destroy(picture);
                return false;  // read while it was still being written
            }
            const int width = cairo_image_surface_get_width(picture),
                      height = cairo_image_surface_get_height(picture);
            XImage* shown = XGetImage(x_, window_, 0, 0, width, height, AllPlanes, ZPixmap);
            if (!shown) {
                cairo_surface_destroy(picture);
                return false;
            }
            pixels = long(width) * height;
            off = differingPixels(picture, shown, width, height);
            XDestroyImage(shown);
            cairo_surface_destroy(picture);
            return off < pixels / 200;
        },
        20))
        << off << " of " << pixels << " pixels differ";

    // Closing the window quits cleanly, with the usage counts saved.
    closeWindow();
    EXPECT_EQ(runner_->wait(30), 0) << fileText(temp_.root() / "runner.log");
    auto prefs =
        mac::sim::decodePlist(fileText(home_ / "Library" / "Preferences" / "com.corvalen.mac.plist"));
    ASSERT_TRUE(prefs);
    auto dict = prefs->asDictionary();
    ASSERT_TRUE(dict && dict->count("usageTotals"));
    EXPECT_FALSE(dict->at("usageTotals").asDictionary()->empty());
}

// README's steps with the person's own mouse and keys: a click puts the insertion point at the
// clicked character and a drag selects, a double click selects a word, Command+V shows at once,
// and Alt+F4 quits System Settings.
TEST_F(LiveWindowTest, APersonPlacesTheCaretSelectsPastesAndQuitsSystemSettings) {
    startRunner();
    grantAccessibility();
    // TextEdit comes forward with a click left of its first line, where nothing covers it.
    click(124, 102);
    ASSERT_TRUE(waitFor([&] { return report().value("frontmost", "") == "TextEdit"; }, 10));
    const json frame = frameOf("TextEdit");
    ASSERT_TRUE(frame.is_array()) << report().dump();
    // The middle of the document's first line, and a point further right on it.
    const double left = frame[0].get<double>() + 8, lineY = frame[1].get<double>() + 28 + 8 + 8;
    const double x1 = left + 120, x2 = left + 200;

    click(x1, lineY);
    ASSERT_TRUE(waitFor([&] { return report().value("frontmost", "") == "TextEdit"; }, 10));
    ASSERT_TRUE(waitFor(
        [&] {
            const json r = report();
            return selectionPart(r, 1) == 0 && selectionPart(r, 0) > 0;
        },
        10))
        << report().dump();
    const long first = selectionPart(report(), 0);
    cairo_surface_t* before = picture();
    ASSERT_NE(before, nullptr);
    click(x2, lineY);
    ASSERT_TRUE(waitFor([&] { return selectionPart(report(), 0) != first; }, 10));
    const long second = selectionPart(report(), 0);
    cairo_surface_t* after = picture();
    ASSERT_NE(after, nullptr);
    // Eighty points further right is about a dozen characters further on.
    EXPECT_GT(second, first + 6);
    EXPECT_LT(second, first + 20);
    // The insertion point showed where the first click landed: a dark column there that went
    // with the second click (looked at above the pointer's tip, which the picture shows too).
    bool caretAtClick = false;
    for (double dx = -4; dx <= 4 && !caretAtClick; dx += 0.5) {
        const uint32_t was = pixelAt(before, x1 + dx, lineY - 5), now = pixelAt(after, x1 + dx, lineY - 5);
        caretAtClick = (was & 0xFF) < 80 && was != now;
    }
    EXPECT_TRUE(caretAtClick);
    cairo_surface_destroy(before);
    cairo_surface_destroy(after);

    // A drag along the line selects what it passes, shown in the selection colour.
    moveTo(x1, lineY);
    xdotool({"mousedown", "1"});
    for (int step = 1; step <= 6; ++step)
        moveTo(x1 + 10 * step, lineY);
    xdotool({"mouseup", "1"});
    ASSERT_TRUE(waitFor([&] { return selectionPart(report(), 1) >= 5; }, 10)) << report().dump();
    EXPECT_EQ(selectionPart(report(), 0), first);
    cairo_surface_t* dragged = picture();
    ASSERT_NE(dragged, nullptr);
    int bluish = 0;
    for (double dx = 4; dx <= 50; dx += 2) {
        const uint32_t p = pixelAt(dragged, x1 + dx, lineY - 6);
        bluish += (p & 0xFF) > ((p >> 16) & 0xFF) + 40;
    }
    EXPECT_GT(bluish, 5);
    cairo_surface_destroy(dragged);

    // A double click selects the word under the pointer: first a point inside a word is found
    // with single clicks.
    double inWord = x2;
    const std::string text = report().value("focusedText", "");
    for (int k = 0; k < 8; ++k) {
        const long before = selectionPart(report(), 0);
        click(x2 + 3 * k, lineY);
        waitFor([&] { return selectionPart(report(), 0) != before || selectionPart(report(), 1) == 0; }, 10);
        const long c = selectionPart(report(), 0);
        if (c > 0 && size_t(c) < text.size() &&
            std::isalpha(static_cast<unsigned char>(text[size_t(c) - 1])) &&
            std::isalpha(static_cast<unsigned char>(text[size_t(c)]))) {
            inWord = x2 + 3 * k;
            break;
        }
    }
    // A click well away first, so that the double click does not count on from the last search
    // click.
    click(left + 5, lineY + 16 * 5);
    moveTo(inWord, lineY);
    xdotool({"click", "--repeat", "2", "--delay", "40", "1"});
    std::string word;
    EXPECT_TRUE(waitFor(
        [&] {
            word = selectedText(report());
            return word.size() > 1 &&
                   std::all_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); });
        },
        10))
        << report().dump();

    // Command+C copies it; after Right, Command+V pastes it and the window shows it with no other
    // key.
    xdotool({"key", "super+c"});
    ASSERT_TRUE(waitFor([&] { return report().value("pasteboardText", "") == word; }, 10)) << report().dump();
    xdotool({"key", "Right"});
    const std::string textBefore = report().value("focusedText", "");
    xdotool({"key", "super+v"});
    ASSERT_TRUE(waitFor(
        [&] { return report().value("focusedText", "").size() == textBefore.size() + word.size(); }, 10));
    EXPECT_TRUE(waitFor([&] { return windowShowsPicture(); }, 20));

    // Alt+F4 quits System Settings.
    const json settings = frameOf("System Settings");
    ASSERT_TRUE(settings.is_array()) << report().dump();
    // Its title bar's right end, beside TextEdit.
    click(settings[0].get<double>() + settings[2].get<double>() - 60, settings[1].get<double>() + 10);
    ASSERT_TRUE(waitFor([&] { return report().value("frontmost", "") == "System Settings"; }, 10));
    xdotool({"key", "alt+F4"});
    EXPECT_TRUE(waitFor([&] { return frameOf("System Settings").is_null(); }, 10)) << report().dump();
    EXPECT_TRUE(waitFor([&] { return windowShowsPicture(); }, 20));
}

// Minimised with its yellow button and restored from the Dock with real clicks, TextEdit's and
// Finder's windows show the pixels they showed before, and the window shows the renderer's full
// picture of the Dock and the desktop.
TEST_F(LiveWindowTest, MinimisedWindowsComeBackFromTheDockAsTheyWent) {
    startRunner();
    struct Case {
        const char* owner;
        double titleX;  // where along its title bar nothing covers it
    };
    const json textEdit = frameOf("TextEdit"), finder = frameOf("Finder");
    ASSERT_TRUE(textEdit.is_array() && finder.is_array()) << report().dump();
    const Case cases[] = {{"TextEdit", textEdit[0].get<double>() + 150},
                          {"Finder", finder[0].get<double>() + finder[2].get<double>() - 100}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner);
        const json frame = frameOf(c.owner);
        ASSERT_TRUE(frame.is_array());
        click(c.titleX, frame[1].get<double>() + 14);
        ASSERT_TRUE(waitFor([&] { return report().value("frontmost", "") == c.owner; }, 10))
            << report().dump();
        moveTo(20, 700);
        ASSERT_TRUE(waitFor([&] { return windowShowsPicture(); }, 20));
        cairo_surface_t* before = picture();
        ASSERT_NE(before, nullptr);

        // The yellow button, then the Dock's last tile: the minimised window.
        click(frame[0].get<double>() + 33, frame[1].get<double>() + 14);
        ASSERT_TRUE(waitFor([&] { return frameOf(c.owner).is_null(); }, 10)) << report().dump();
        clickLastDockTile();
        ASSERT_TRUE(waitFor([&] { return frameOf(c.owner) == frame; }, 10)) << report().dump();
        moveTo(20, 700);
        EXPECT_TRUE(waitFor([&] { return windowShowsPicture(); }, 20));
        cairo_surface_t* after = picture();
        ASSERT_NE(after, nullptr);
        int differing = 0;
        for (double y = frame[1].get<double>(); y < frame[1].get<double>() + frame[3].get<double>(); y += 1)
            for (double x = frame[0].get<double>(); x < frame[0].get<double>() + frame[2].get<double>();
                 x += 1)
                differing += pixelAt(before, x, y) != pixelAt(after, x, y);
        EXPECT_LT(differing, 40);
        cairo_surface_destroy(before);
        cairo_surface_destroy(after);
    }
}

// A right click in Finder's window opens its context menu; resting the real pointer on "New ›"
// opens the submenu beside it, and a click on its first item makes a file in the folder shown.
TEST_F(LiveWindowTest, NewOpensOnHoverAndMakesTheFile) {
    startRunner();
    const json frame = frameOf("Finder");
    ASSERT_TRUE(frame.is_array()) << report().dump();
    const fs::path folder = home_ / "Documents";
    auto entries = [&] {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            names.push_back(e.path().filename().string());
        return names;
    };
    const size_t before = entries().size();
    // Finder's menus: its windows above the normal layer, front first.
    auto menus = [&] {
        std::vector<json> out;
        const json r = report();
        for (const auto& w : r["windows"])
            if (w["owner"] == "Finder" && w["layer"].get<int>() > 0)
                out.push_back(w["frame"]);
        return out;
    };
    // The empty lower right of its content area, where nothing covers it. Corvalen's items join
    // the menu once its Finder extension runs: until then the menu is opened again.
    json rows;
    auto hasNew = [&] {
        return std::any_of(rows.begin(), rows.end(),
                           [](const json& r) { return r.value("title", "") == "New"; });
    };
    ASSERT_TRUE(waitFor(
        [&] {
            if (!menus().empty()) {
                xdotool({"key", "Escape"});
                waitFor([&] { return menus().empty(); }, 5);
            }
            click(frame[0].get<double>() + frame[2].get<double>() - 60,
                  frame[1].get<double>() + frame[3].get<double>() - 60, 3);
            if (!waitFor([&] { return menus().size() == 1; }, 5))
                return false;
            rows = report()["contextMenu"];
            return hasNew();
        },
        60))
        << rows.dump();
    const json menu = menus().front();
    // Rows are 22 points high below a 4-point margin; the pointer rests on "New".
    const auto at =
        std::find_if(rows.begin(), rows.end(), [](const json& r) { return r.value("title", "") == "New"; });
    const double row = double(at - rows.begin());
    ASSERT_FALSE((*at)["submenu"].empty()) << rows.dump();
    moveTo(menu[0].get<double>() + 60, menu[1].get<double>() + 4 + 22 * row + 11);
    ASSERT_TRUE(waitFor([&] { return menus().size() == 2; }, 10)) << report().dump();
    json submenu;
    for (const json& m : menus())
        if (m != menu)
            submenu = m;
    ASSERT_TRUE(submenu.is_array());
    // Both on the screen, the submenu beside the menu: on its left here at the screen's right edge.
    EXPECT_LE(menu[0].get<double>() + menu[2].get<double>(), 1440);
    EXPECT_LE(submenu[0].get<double>() + submenu[2].get<double>(), menu[0].get<double>() + 1);
    click(submenu[0].get<double>() + 60, submenu[1].get<double>() + 4 + 11);
    EXPECT_TRUE(waitFor([&] { return entries().size() == before + 1; }, 10))
        << rows.dump() << "\n"
        << report().dump() << "\n"
        << fileText(temp_.root() / "runner.log");
    EXPECT_TRUE(waitFor([&] { return menus().empty(); }, 10));
}

TEST_F(LiveWindowTest, ADisplayThatGoesAwayEndsTheRunnerWithItsSettingsIntact) {
    startRunner();
    xvfb_.reset();  // the X server is killed
    EXPECT_EQ(runner_->wait(30), 0);
    EXPECT_NE(fileText(temp_.root() / "runner.log").find("display went away"), std::string::npos)
        << fileText(temp_.root() / "runner.log");
    EXPECT_TRUE(
        mac::sim::decodePlist(fileText(home_ / "Library" / "Preferences" / "com.corvalen.mac.plist")));
    x_ = nullptr;  // its connection went with the server
}

// Corvalen's Settings › Windows under a real wheel. The page is opened with real clicks from the
// status menu; then, for each of natural scrolling on and off and Corvalen's wheel fix on and off,
// the wheel turned one way scrolls the page to its last row and the other way back to its top:
// toward you shows what is below unless natural scrolling is on and the fix is off.
TEST_F(LiveWindowTest, TheWheelScrollsSettingsWindowsAsNaturalScrollingAndTheFixSay) {
    startRunner();
    grantAccessibility();
    // The status item opens Corvalen's menu.
    const json statusItem = element("role", "AXMenuButton");
    ASSERT_FALSE(statusItem.is_null()) << report().dump();
    clickElement(statusItem);
    json chosen;
    ASSERT_TRUE(waitFor([&] { return !(chosen = element("label", "Settings…")).is_null(); }, 10))
        << report().dump();
    clickElement(chosen);
    // A section is opened by its row in the sidebar; its page shows once one of its switches does.
    auto openSection = [&](const std::string& title, const std::string& aSwitch) {
        json row;
        ASSERT_TRUE(waitFor([&] { return !(row = element("label", title)).is_null(); }, 10))
            << report().dump();
        clickElement(row);
        ASSERT_TRUE(waitFor([&] { return !element("identifier", aSwitch).is_null(); }, 10))
            << report().dump();
    };
    openSection("Windows", "closeQuits");
    // The page is the scroll area that holds the section's switch.
    auto page = [&]() -> json {
        const json r = report();
        json inside;
        for (const auto& w : r["ownWindows"])
            for (const auto& e : w["elements"])
                if (e["identifier"] == "closeQuits")
                    inside = e["frame"];
        if (inside.is_null())
            return json();
        const double x = inside[0].get<double>() + 1;
        for (const auto& w : r["ownWindows"])
            for (const auto& a : w["scrollAreas"])
                if (a["limit"].get<double>() > 40 && a["frame"][0].get<double>() <= x &&
                    x <= a["frame"][0].get<double>() + a["frame"][2].get<double>())
                    return a;
        return json();
    };
    const json first = page();
    ASSERT_FALSE(first.is_null()) << report().dump();
    const json pageFrame = first["frame"];
    const double limit = first["limit"];
    const double midX = pageFrame[0].get<double>() + pageFrame[2].get<double>() / 2,
                 midY = pageFrame[1].get<double>() + pageFrame[3].get<double>() / 2;
    auto position = [&] {
        const json p = page();
        return p.is_null() ? -1.0 : p["position"].get<double>();
    };
    // Turns the wheel a few notches at a time over the page until it is at `to`. X's button 5 is
    // the wheel turned toward you, 4 away from you.
    auto rollUntil = [&](bool toward, double to) {
        return waitFor(
            [&] {
                moveTo(midX, midY);
                xdotool({"click", "--repeat", "4", "--delay", "20", toward ? "5" : "4"});
                return std::abs(position() - to) < 0.5;
            },
            30);
    };
    auto tool = [&](const std::string& args) {
        const std::string command = "CORVALEN_HOME='" + home_.string() + "' '" + CORVALEN_TOOLS_DIR +
                                    "/defaults' " + args + " >/dev/null 2>&1";
        return std::system(command.c_str());
    };
    const struct { bool natural, fix; } rows[] = {{true, true}, {false, true}, {false, false}, {true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.natural ? "natural" : "classic") + (row.fix ? ", fix on" : ", fix off"));
        ASSERT_EQ(tool(std::string("write -g com.apple.swipescrolldirection -bool ") +
                       (row.natural ? "true" : "false")),
                  0);
        ASSERT_TRUE(
            waitFor([&] { return report().value("naturalScrolling", !row.natural) == row.natural; }, 10));
        // The fix's switch sits on the Keyboard & Mouse page: a click there turns it.
        if (element("identifier", "mouseScroll").is_null())
            openSection("Keyboard & Mouse", "mouseScroll");
        if ((element("identifier", "mouseScroll").value("value", "") == "1") != row.fix) {
            clickElement(element("identifier", "mouseScroll"));
            ASSERT_TRUE(waitFor(
                [&] {
                    return element("identifier", "mouseScroll").value("value", "") == (row.fix ? "1" : "0");
                },
                10));
        }
        openSection("Windows", "closeQuits");
        const bool towardShowsBelow = row.fix || !row.natural;
        EXPECT_TRUE(rollUntil(towardShowsBelow, limit)) << position() << " of " << limit;
        EXPECT_TRUE(rollUntil(!towardShowsBelow, 0)) << position() << " of " << limit;
    }
}

// A person's walk: Fixes › Folders first asks to restart Finder in an alert that the screen shows
// and a click answers; ⌘W closes Corvalen's settings window and the status menu opens it again;
// ⌘M sends it to the Dock, whose tile brings it back; text typed into TextEdit survives the
// simulated Mac's shut-down by its window's close button, found again after the next start.
TEST_F(LiveWindowTest, APersonsWalkThroughAnAlertCorvalensWindowsAndTextEdit) {
    startRunner();
    grantAccessibility();
    clickElement(element("role", "AXMenuButton"));
    clickLabelled("Fixes");
    clickLabelled("Folders first");
    json later;
    ASSERT_TRUE(waitFor([&] { return !(later = element("label", "Later")).is_null(); }, 10))
        << report().dump() << fileText(temp_.root() / "runner.log");
    // The screen shows the alert and keeps taking input: the pointer moves over it.
    moveTo(20, 700);
    EXPECT_TRUE(waitFor([&] { return windowShowsPicture(); }, 20));
    clickElement(later);
    EXPECT_TRUE(waitFor([&] { return element("label", "Later").is_null(); }, 10)) << report().dump();
    auto finder =
        mac::sim::decodePlist(fileText(home_ / "Library" / "Preferences" / "com.apple.finder.plist"));
    ASSERT_TRUE(finder && finder->asDictionary());
    EXPECT_EQ(finder->asDictionary()->at("_FXSortFoldersFirst").asBool(), true);

    // The settings window: ⌘W closes it, the status menu opens it again, ⌘M minimises it and
    // the Dock's last tile brings it back.
    const std::string settings = "Corvalen Settings";
    auto openSettings = [&] {
        clickElement(element("role", "AXMenuButton"));
        clickLabelled("Settings…");
        ASSERT_TRUE(waitFor([&] { return ownWindowShown(settings); }, 10)) << report().dump();
    };
    openSettings();
    xdotool({"key", "super+w"});
    EXPECT_TRUE(waitFor([&] { return !ownWindowShown(settings); }, 10)) << inputLog();
    openSettings();
    xdotool({"key", "super+m"});
    ASSERT_TRUE(waitFor([&] { return !ownWindowShown(settings); }, 10)) << inputLog();
    clickLastDockTile();
    EXPECT_TRUE(waitFor([&] { return ownWindowShown(settings); }, 10)) << report().dump();

    // Text typed at the start of TextEdit's document, then the simulated Mac's window closed.
    const json text = frameOf("TextEdit");
    ASSERT_TRUE(text.is_array()) << report().dump();
    click(text[0].get<double>() + 4, text[1].get<double>() + 28 + 10);
    ASSERT_TRUE(waitFor([&] { return report().value("frontmost", "") == "TextEdit"; }, 10));
    xdotool({"type", "--delay", "15", "Kept words. "});
    ASSERT_TRUE(waitFor([&] { return report().value("focusedText", "").starts_with("Kept words. "); }, 10))
        << report().dump();
    closeWindow();
    ASSERT_EQ(runner_->wait(30), 0) << fileText(temp_.root() / "runner.log");
    EXPECT_TRUE(fileText(home_ / "Documents" / "Try Corvalen.txt").starts_with("Kept words. "))
        << fileText(home_ / "Documents" / "Try Corvalen.txt");

    // After the next start the document, found with Spotlight, opens in TextEdit with the words.
    startRunner(false);
    xdotool({"key", "super+space"});
    xdotool({"type", "--delay", "15", "Try Corvalen"});
    xdotool({"key", "Return"});
    EXPECT_TRUE(waitFor(
        [&] {
            const json r = report();
            return r.value("frontmost", "") == "TextEdit" &&
                   r.value("focusedText", "").starts_with("Kept words. ");
        },
        10))
        << report().dump();
    closeWindow();
    EXPECT_EQ(runner_->wait(30), 0);
}

// "Move to Applications" clicked in the offer Corvalen shows when opened from Downloads: Corvalen
// starts again from Applications inside the same simulated Mac, whose window stays and still
// closes it.
TEST_F(LiveWindowTest, CorvalenMovedToApplicationsStartsAgainInTheSameSimulatedMac) {
    startRunner(false, {"--from-downloads", "--grant", "accessibility"});
    clickLabelled("Move to Applications");
    const fs::path moved = home_ / "Applications" / "Corvalen.app";
    // Corvalen is back, with its status item, and no longer offers the move.
    EXPECT_TRUE(waitFor(
        [&] {
            return fs::exists(moved) && element("label", "Move to Applications").is_null() &&
                   !element("role", "AXMenuButton").is_null();
        },
        30))
        << report().dump() << fileText(temp_.root() / "runner.log");
    EXPECT_EQ(runner_->wait(0), -1) << "the simulated Mac ended with Corvalen's quit";
    closeWindow();
    EXPECT_EQ(runner_->wait(30), 0) << fileText(temp_.root() / "runner.log");
}

// The stand-in tools reach a running simulated Mac: "open" finds its applications and brings a
// running one forward instead of starting a second, "tccutil reset" takes a permission back.
TEST(RunningMac, OpenAndTccutilReachIt) {
    mac::sim::TemporaryHome temp;
    const fs::path home = temp.root() / "home", log = temp.root() / "runner.log";
    Process runner({std::string(CORVALEN_BUILD_DIR) + "/corvalen-sim", "--home", home.string(), "--headless",
                    "--grant", "accessibility"},
                   {}, log);
    ASSERT_TRUE(waitFor([&] { return fileText(log).find("booted") != std::string::npos; }, 60))
        << fileText(log);
    auto tool = [&](const std::string& name, const std::string& args) {
        const std::string command = "CORVALEN_HOME='" + home.string() + "' '" + CORVALEN_TOOLS_DIR + "/" +
                                    name + "' " + args + " >/dev/null 2>&1";
        return std::system(command.c_str());
    };
    auto report = [&] {
        const fs::path path = temp.root() / "report.json";
        fs::remove(path);
        tool("post", "com.corvalen.sim.report '" + path.string() + "'");
        waitFor([&] { return fs::exists(path); }, 5);
        return json::parse(fileText(path), nullptr, false);
    };
    auto count = [](const json& r, const std::string& owner) {
        int n = 0;
        for (const auto& w : r["windows"])
            n += w["owner"] == owner;
        return n;
    };
    ASSERT_TRUE(waitFor([&] { return report().value("accessibilityTrusted", false); }, 10));
    const int textEditWindows = count(report(), "TextEdit");

    EXPECT_EQ(tool("open", "-a Finder"), 0);
    EXPECT_TRUE(waitFor([&] { return report().value("frontmost", "") == "Finder"; }, 10));
    EXPECT_EQ(tool("open", "-b com.apple.TextEdit"), 0);
    EXPECT_TRUE(waitFor([&] { return report().value("frontmost", "") == "TextEdit"; }, 10));
    EXPECT_EQ(count(report(), "TextEdit"), textEditWindows);
    EXPECT_NE(tool("open", "-a Nothing"), 0);

    EXPECT_EQ(tool("tccutil", "reset Accessibility com.corvalen.mac"), 0);
    EXPECT_TRUE(waitFor([&] { return !report().value("accessibilityTrusted", true); }, 10));
    runner.signal(SIGINT);
    EXPECT_EQ(runner.wait(30), 0) << fileText(log);
}

}  // namespace
