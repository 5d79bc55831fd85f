#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "main/core/keys/PostedEvents.h"
#include "main/selftest/TestOperations.h"
#include "platform/Events.h"
#include "platform/Preferences.h"
#include "platform/sim/HidSystem.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/app/AppScene.h"

namespace cv::test {

// One event that a test posted from Corvalen's own source.
struct Posted {
    mac::EventType type;
    uint16_t key;
    uint64_t flags;
    bool afterStop;

    // A key, mouse button or modifier let go: all that may go out after a stop.
    bool isRelease() const {
        return type == mac::EventType::keyUp || type == mac::EventType::leftMouseUp ||
               type == mac::EventType::rightMouseUp || type == mac::EventType::otherMouseUp ||
               (type == mac::EventType::flagsChanged && flags == 0);
    }
};

// A simulated Mac with Finder running and Screen Recording granted, in which the self-test's
// scripted parts run, with the lines they write and the events they post.
class ScriptedScene : public AppScene {
  protected:
    void SetUp() override {
        AppScene::SetUp();
        scene->desktop().permissions().screenRecording = true;
        // The system's own edge tiling is off, as in the runner's scene, so drag snap acts.
        mac::Preferences::domain(mac::Preferences::windowManagerDomain).set("EnableTilingByEdgeDrag", false);
        auto& workspace = scene->desktop().workspace();
        finder = dynamic_cast<mac::sim::Finder*>(
            workspace.open(*workspace.installed(mac::sim::Finder::bundleID), {}));
        scene->settle();
    }

    void secondScreen() { scene->addScreen(1440, 900, mac::sim::Scene::Side::right); }

    // TextEdit as the user opened it before a run, with a document of their own ("my own notes");
    // no application when it could not be opened.
    struct UsersDocument {
        mac::sim::TextEdit* app = nullptr;
        uint32_t window = 0;
    };
    UsersDocument usersTextEdit() {
        auto& workspace = scene->desktop().workspace();
        auto* textEdit = dynamic_cast<mac::sim::TextEdit*>(
            workspace.open(*workspace.installed(mac::sim::TextEdit::bundleID), {}));
        if (!textEdit)
            return {};
        const uint32_t window = textEdit->newDocument();
        textEdit->view(window)->setText("my own notes");
        return {textEdit, window};
    }

    // Records every event posted from Corvalen's own source, ahead of every tap.
    void recordPosted() {
        tap = scene->hid().addTap(
            mac::TapPlacement::headInsert, mac::TapKind::listenOnly, ~mac::EventMask{0},
            [this](mac::EventType type, const mac::Event& e) -> std::optional<mac::Event> {
                if (e.userData() == selfMadeMark)
                    posted.push_back({type, e.keyCode(), e.flags(), delegate->core.selfTest.stopped});
                return e;
            });
    }

    // After a stop only releases went out, and none of the `modifiers` is left held down.
    void expectOnlyReleasesAfterStop(uint64_t modifiers) const {
        for (const auto& event : posted)
            if (event.afterStop) {
                EXPECT_TRUE(event.isRelease()) << static_cast<int>(event.type) << " key " << event.key;
            }
        EXPECT_EQ(mac::EventSource::flagsState(mac::EventSourceState::combinedSession) & modifiers, 0u);
    }

    void TearDown() override {
        if (tap)
            scene->hid().removeTap(tap);
        AppScene::TearDown();
    }

    // The result and note lines of a run of `parts`.
    std::vector<std::string> run(const std::set<std::string>& parts) {
        delegate->selfTest.runSelfTest(parts);
        std::vector<std::string> out;
        for (const auto& line : delegate->selfTest.log().lines())
            if (line.starts_with("PASS  ") || line.starts_with("FAIL  ") || line.starts_with("SKIP  ") ||
                line.starts_with("      "))
                out.push_back(line);
        return out;
    }

    static std::vector<std::string> results(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& line : lines)
            if (!line.starts_with("      "))
                out.push_back(line);
        return out;
    }

    // The check names of result lines, and whether all passed.
    static std::vector<std::string> names(const std::vector<std::string>& lines, bool* allPassed = nullptr) {
        std::vector<std::string> out;
        for (const auto& line : results(lines)) {
            if (allPassed && !line.starts_with("PASS  "))
                *allPassed = false;
            std::string name = line.substr(6);
            if (auto detail = name.find("  ("); detail != std::string::npos && name.ends_with(")"))
                name.resize(detail);
            out.push_back(name);
        }
        return out;
    }

    static std::vector<std::string> notPassed(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& line : results(lines))
            if (!line.starts_with("PASS  "))
                out.push_back(line);
        return out;
    }

    static bool textEditRuns() { return TestOperations::runningApp(TestOperations::textEditID).has_value(); }

    uint64_t tap = 0;
    std::vector<Posted> posted;
    mac::sim::Finder* finder = nullptr;
};

}  // namespace cv::test
