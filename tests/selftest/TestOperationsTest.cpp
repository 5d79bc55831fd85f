// The test operations the scripted tests drive the Mac with, on a simulated Mac.
#include <gtest/gtest.h>

#include <fstream>

#include "main/selftest/SelfTestDriver.h"
#include "main/selftest/TestOperations.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/app/AppScene.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

// Calls the test operations directly and checks their effect on simulated applications, the loop's
// clock and the self-test log. Both accessors go through the delegate, so each test calls launch
// before anything else. Input and window changes take effect as the loop runs, which is why tests
// settle the scene between acting and checking. Times are read from the loop, not from a real
// clock, and can therefore be compared almost exactly.
class TestOperationsTest : public AppScene {
  protected:
    TestOperations& operations() { return delegate->selfTest.operations(); }
    const std::vector<std::string>& logLines() { return delegate->selfTest.log().lines(); }

    // TextEdit with one document window for each path (an untitled one for an empty path).
    mac::sim::TextEdit& textEditWith(const std::vector<fs::path>& documents) {
        auto& textEdit = scene->launch<mac::sim::TextEdit>();
        for (const auto& path : documents) {
            if (path.empty()) {
                textEdit.newDocument();
            } else {
                // The folder and the file are made first, so that openDocument gets a path that
                // exists.
                fs::create_directories(path.parent_path());
                std::ofstream(path) << "text";
                textEdit.openDocument(path.string());
            }
        }
        // Brings TextEdit to the front, since typeText is given no target application or window.
        scene->desktop().activate(textEdit.pid());
        scene->settle();
        return textEdit;
    }
};

TEST_F(TestOperationsTest, TypedTextReachesTextEditWholeCharacterByCharacter) {
    launch();
    auto& textEdit = textEditWith({});
    const uint32_t window = textEdit.newDocument();
    scene->settle();
    ASSERT_TRUE(textEdit.view(window));
    ASSERT_TRUE(operations().typeText("a😀é"));
    // The emoji takes two UTF-16 units, so text split between them would not come back equal.
    EXPECT_EQ(textEdit.view(window)->utf8(), "a😀é");
    // Text that is not UTF-8 is refused whole.
    EXPECT_FALSE(operations().typeText(std::string("b\xff", 2)));
    // The b before the bad byte is valid by itself, yet must not appear either. Settling first
    // gives any posted key time to arrive.
    scene->settle();
    EXPECT_EQ(textEdit.view(window)->utf8(), "a😀é");
    // An empty text posts nothing and pauses 0.3 seconds.
    const double before = mac::mainLoop().now().sinceEpoch;
    EXPECT_TRUE(operations().typeText(""));
    EXPECT_NEAR(mac::mainLoop().now().sinceEpoch - before, 0.3, 1e-6);
}

TEST_F(TestOperationsTest, WaitForAtOnceAtTheTimeOutAndAfterAStop) {
    launch();
    auto& state = delegate->core.selfTest;
    // Returns how far the loop's clock moved while the body ran, in seconds.
    auto elapsed = [](auto&& body) {
        const double before = mac::mainLoop().now().sinceEpoch;
        body();
        return mac::mainLoop().now().sinceEpoch - before;
    };
    int asked = 0;
    // The condition holds at the first call, so waitFor returns without letting any time pass.
    EXPECT_EQ(elapsed([&] { EXPECT_TRUE(operations().waitFor(5, [&] { return ++asked > 0; })); }), 0);
    EXPECT_EQ(asked, 1);

    asked = 0;
    // The count goes up from 0 and is never negative, so this condition stays false while counting
    // its calls. They fall at 0, 0.2, 0.4, 0.6 and 0.8 seconds, then at 1.0.
    EXPECT_NEAR(elapsed([&] { EXPECT_FALSE(operations().waitFor(1, [&] { return ++asked < 0; })); }), 1.0,
                1e-6);
    EXPECT_EQ(asked, 6) << "five polls 0.2 s apart, and once more at the end";

    asked = 0;
    // A time-out of 0 still asks once before giving up.
    EXPECT_EQ(elapsed([&] { EXPECT_FALSE(operations().waitFor(0, [&] { return ++asked < 0; })); }), 0);
    EXPECT_EQ(asked, 1);

    // With the stop already set, the condition is asked once and none of the 10 seconds are spent.
    state.stopped = true;
    asked = 0;
    EXPECT_EQ(elapsed([&] { EXPECT_FALSE(operations().waitFor(10, [&] { return ++asked < 0; })); }), 0);
    EXPECT_EQ(asked, 1);
    // After a stop nothing new is pressed or typed.
    auto& textEdit = textEditWith({});
    const uint32_t window = textEdit.newDocument();
    scene->settle();
    operations().press(0, 0);
    operations().typeText("x");
    scene->settle();
    EXPECT_EQ(textEdit.view(window)->utf8(), "");
    // The state is a reference into the delegate, so the flag is put back before the fixture is
    // torn down.
    state.stopped = false;
}

TEST_F(TestOperationsTest, ALeftoverTextEditGoesOnlyWhenItShowsTestDocuments) {
    launch();
    const fs::path testFolder = home->root() / "tmp" / "CorvalenTest.abc123";
    const fs::path userFolder = home->root() / "Documents";
    // In the second row both file names look like test documents but one lies in the user's
    // folder: the folder decides, and a single foreign window keeps TextEdit open. An empty list
    // means no window, while an empty path means an untitled one.
    struct Row {
        const char* what;
        std::vector<fs::path> documents;
        bool closed;
    } rows[] = {
        {"test documents", {testFolder / "window-a.txt", testFolder / "window-b.txt"}, true},
        {"a user's window-a.txt", {testFolder / "window-b.txt", userFolder / "window-a.txt"}, false},
        {"no window", {}, false},
        {"an untitled window", {""}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        auto& textEdit = textEditWith(row.documents);
        // The pid is copied now because the application may be gone after the call, and the
        // reference with it.
        const int32_t pid = textEdit.pid();
        const size_t linesBefore = logLines().size();
        operations().closeLeftoverTestTextEdit({testFolder});
        scene->settle();
        EXPECT_EQ(scene->desktop().app(pid) == nullptr, row.closed);
        if (row.closed)
            EXPECT_EQ(logLines().back(),
                      "      note: closed TextEdit left over from an earlier test run ([\"window-a.txt\", "
                      "\"window-b.txt\"])");
        else
            EXPECT_EQ(logLines().size(), linesBefore);
        // Rows that keep TextEdit leave it running, so it is removed here and the next row starts
        // with only its own.
        if (auto* app = scene->desktop().app(pid))
            scene->desktop().removeApp(app->pid());
        scene->settle();
    }
}

TEST_F(TestOperationsTest, NewWindowsAreTheOwnersThatGainedWindows) {
    launch();
    auto& one = scene->launch("com.example.one", "Beta");
    auto& two = scene->launch("com.example.two", "Alpha");
    scene->openWindow(one, "b1", {100, 100, 300, 200});
    scene->openWindow(two, "a1", {120, 120, 300, 200});
    // Maps each owner's name to its number of windows, the starting point for the comparison
    // below.
    const auto before = TestOperations::onScreenWindows();
    EXPECT_EQ(before.at("Beta"), 1);
    scene->openWindow(one, "b2", {140, 140, 300, 200});
    scene->openWindow(two, "a2", {160, 160, 300, 200});
    auto& three = scene->launch("com.example.three", "Gamma");
    scene->openWindow(three, "g1", {180, 180, 300, 200});
    // Alpha and Beta go from 1 window to 2, and Gamma from no entry to 1. The names come back in
    // alphabetical order, although Beta was launched first.
    EXPECT_EQ(TestOperations::newWindows(before), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    auto fewer = TestOperations::onScreenWindows();
    // Beta now has 2 windows against a recorded 5, and the other counts are unchanged. A loss is
    // not reported, so the result is empty.
    fewer["Beta"] = 5;
    EXPECT_EQ(TestOperations::newWindows(fewer), std::vector<std::string>{});
}

}  // namespace
}  // namespace cv::test
