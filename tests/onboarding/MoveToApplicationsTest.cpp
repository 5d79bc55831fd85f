/*
 * Plays the offer to move the app into the Applications folder on a simulated Mac and judges it by
 * what is left on disk, in the preferences and in the log of open requests. The fixture lays out
 * two bundles told apart by version, 0.9 installed and 1.0 downloaded, and makes the downloaded
 * one the running app. Answers to alerts have to be queued before offer() is called, because they
 * are used up while it runs. The texts they read and the number of termination calls gather in the
 * fixture for the checks that follow.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "main/onboarding/MoveToApplications.h"
#include "platform/Bundle.h"
#include "platform/Preferences.h"
#include "platform/sim/PreferenceStore.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Button.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "tests/onboarding/LockedFiles.h"
#include "tests/onboarding/ViewTree.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;

// A simulated Mac on which Corvalen runs from a copy in Downloads, with an older copy installed.
class MoveToApplicationsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes first so that a stored "declinedMoveToApplications" is read from and written to
        // this test's own temporary home.
        mac::sim::setPreferencesFolder(home.home().preferences());
        setVersion(installed(), "0.9");
        // A recursive copy creates the bundle folder itself but not missing parents, so Downloads
        // has to exist first.
        fs::create_directories(downloaded().parent_path());
        fs::copy(installed(), downloaded(), fs::copy_options::recursive);
        setVersion(downloaded(), "1.0");
        mac::sim::setMainBundlePath(downloaded());
    }
    // The alert script and the main bundle path are set through static calls and outlive the
    // fixture; an answer left unused would otherwise be played to an alert of a later test.
    void TearDown() override {
        mac::sim::ModalScript::reset();
        mac::sim::setMainBundlePath(installed());
    }

    fs::path installed() const { return home.home().appBundle(); }
    fs::path downloaded() const { return home.home().downloads() / "Corvalen.app"; }
    static void setVersion(const fs::path& bundle, const std::string& version) {
        mac::sim::writeBundleInfo(bundle, {{"CFBundleIdentifier", "com.corvalen.mac"},
                                           {"CFBundleExecutable", "Corvalen"},
                                           {"CFBundleShortVersionString", version}});
    }
    // A bundle that yields no version reads as "none", which makes a comparison fail with a
    // readable value.
    static std::string versionOf(const fs::path& bundle) {
        return mac::Bundle(bundle).shortVersion().value_or("none");
    }

    // Answers the next alert: collects its texts, ticks "Don't ask again" when asked, presses.
    void answer(const std::string& button, bool dontAsk = false) {
        // The handler runs later, inside offer(), so it takes the button title and the tick by
        // value. Calling answer() twice queues answers for two alerts in turn.
        mac::sim::ModalScript::answerWindow([this, button, dontAsk](mac::Window& window) {
            forEachView(*window.contentView(), [&](mac::View& v) {
                if (auto* field = dynamic_cast<mac::TextField*>(&v))
                    texts.push_back(field->stringValue());
                if (auto* b = dynamic_cast<mac::Button*>(&v); b && b->title() == "Don't ask again" && dontAsk)
                    b->performClick();
            });
            // The button is pressed in a second walk because the press may end the alert: by then
            // every text is collected and the box is ticked, wherever the button stands in the
            // tree.
            forEachView(*window.contentView(), [&](mac::View& v) {
                if (auto* b = dynamic_cast<mac::Button*>(&v); b && b->title() == button)
                    b->performClick();
            });
        });
    }

    // Termination is only counted, so the test process lives on to check the result.
    bool offer() {
        return MoveToApplications::offerIfNeeded([this] { ++terminations; });
    }

    // A log that does not exist yet reads as an empty string, the same as no requests.
    std::string openRequests() const {
        std::ifstream in(home.home().session() / "open-requests.log");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    bool shown(const std::string& text) const {
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // Declared before the home, so it is set up first and torn down last.
    mac::sim::Scene scene{{.accessibilityTrusted = true}};
    mac::sim::TemporaryHome home;
    std::vector<std::string> texts;
    int terminations = 0;
};

// A build folder counts as in place although it is no Applications folder, while a mounted volume
// does not. The last two bundles are only paths here; the test puts nothing there.
TEST_F(MoveToApplicationsTest, OnlyABundleOutsideTheApplicationsFoldersIsOffered) {
    struct Row {
        fs::path bundle;
        bool inPlace;
    } rows[] = {{installed(), true},
                {downloaded(), false},
                {home.root() / "work" / "build" / "Corvalen.app", true},
                {home.root() / "Volumes" / "Corvalen" / "Corvalen.app", false}};
    for (const auto& row : rows) {
        mac::sim::setMainBundlePath(row.bundle);
        EXPECT_EQ(MoveToApplications::isInPlace(), row.inPlace) << row.bundle;
    }
    mac::sim::setMainBundlePath(installed());
    EXPECT_FALSE(offer());
    EXPECT_TRUE(texts.empty());
}

TEST_F(MoveToApplicationsTest, MovingCopiesTheBundleBinsTheOldOneAndOpensTheCopyASecondLater) {
    answer("Move to Applications");
    EXPECT_TRUE(offer());
    EXPECT_TRUE(shown("Move Corvalen to your Applications folder?"));
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(versionOf(installed()), "1.0");
    EXPECT_EQ(versionOf(home.root() / ".Trash" / "Corvalen.app"), "0.9");
    EXPECT_TRUE(fs::exists(downloaded())) << "the running bundle stays";
    // A leftover beside the bundle, under whatever name, fails this loop.
    for (const auto& entry : fs::directory_iterator(home.home().applications()))
        EXPECT_EQ(entry.path().filename(), "Corvalen.app") << "no temporary copy is left";

    // The shell opens the copy after a second.
    EXPECT_EQ(openRequests(), "");
    // Polls in real time for at most 100 times 50 ms, about 5 seconds, and stops at the first
    // entry, which leaves ample room for the one-second delay.
    for (int i = 0; i < 100 && openRequests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Compares the whole log, so a second open request would fail as well.
    EXPECT_EQ(openRequests(), "open\t" + installed().string() + "\n");
}

TEST_F(MoveToApplicationsTest, NotNowWithDontAskAgainIsRemembered) {
    answer("Not now", true);
    EXPECT_FALSE(offer());
    EXPECT_EQ(mac::Preferences::standard().boolean("declinedMoveToApplications"), true);
    EXPECT_EQ(versionOf(installed()), "0.9");
    texts.clear();
    EXPECT_FALSE(offer());
    EXPECT_TRUE(texts.empty()) << "no second offer";
    EXPECT_EQ(terminations, 0);
}

// An offer ended by a quit (its modal run aborted) is no answer: even with "Don't ask again"
// ticked nothing is stored, nothing moves, and the offer comes again at the next launch.
TEST_F(MoveToApplicationsTest, AnAbortedOfferStoresNothing) {
    // Written out instead of using answer(), because this run has to end through abortModal() and
    // not through a button. The box is ticked first, so there is a choice that could wrongly be
    // stored.
    mac::sim::ModalScript::answerWindow([](mac::Window& window) {
        forEachView(*window.contentView(), [&](mac::View& v) {
            if (auto* b = dynamic_cast<mac::Button*>(&v); b && b->title() == "Don't ask again")
                b->performClick();
        });
        mac::AppWindows::abortModal();
    });
    EXPECT_FALSE(offer());
    EXPECT_FALSE(mac::Preferences::standard().boolean("declinedMoveToApplications"));
    EXPECT_EQ(versionOf(installed()), "0.9");
    EXPECT_EQ(terminations, 0);
    // The aborted run collected no texts, so the title found below can only come from this second
    // offer.
    answer("Not now");
    EXPECT_FALSE(offer());
    EXPECT_TRUE(shown("Move Corvalen to your Applications folder?")) << "offered again";
}

// Two answers are needed: the user agrees to the move, then confirms the alert that refuses it,
// since 2.0 is newer than the running 1.0. The absent Trash shows that nothing was binned along
// the way.
TEST_F(MoveToApplicationsTest, ANewerInstalledCopyIsNeverReplaced) {
    setVersion(installed(), "2.0");
    answer("Move to Applications");
    answer("OK");
    EXPECT_FALSE(offer());
    EXPECT_TRUE(shown("Corvalen couldn't move itself"));
    EXPECT_EQ(versionOf(installed()), "2.0");
    EXPECT_FALSE(fs::exists(home.root() / ".Trash"));
    EXPECT_EQ(terminations, 0);
}

TEST_F(MoveToApplicationsTest, AFailedCopyLeavesTheInstalledAppInPlace) {
    // A local of the test, so the folder is unlocked before the fixture's temporary home is
    // destroyed.
    LockedFiles locked;
    if (!locked.lock(home.home().applications()))
        GTEST_SKIP() << "no way to make a folder read-only here";
    answer("Move to Applications");
    answer("OK");
    EXPECT_FALSE(offer());
    EXPECT_TRUE(shown("Corvalen couldn't move itself"));
    bool described = false;
    // One matching text is enough. It must begin with the advice to drag the app and end with a
    // remark in parentheses, whose wording is left open.
    for (const auto& text : texts)
        described =
            described || (text.starts_with("Please drag Corvalen into your Applications folder in Finder, "
                                           "then open it from there.\n\n(") &&
                          text.ends_with(")"));
    EXPECT_TRUE(described);
    EXPECT_EQ(versionOf(installed()), "0.9");
    EXPECT_EQ(terminations, 0);
}

}  // namespace
}  // namespace cv::test
