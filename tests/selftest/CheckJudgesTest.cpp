// The judges of the feature checks that compare a list of answers with a table: one wrong row is
// counted and named, and the uninstaller's list is judged by whole path components.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "main/placement/KeepOnTop.h"
#include "main/placement/SnapMove.h"
#include "main/selftest/InputChecks.h"
#include "main/selftest/WindowFeatureChecks.h"

namespace cv {
namespace {

namespace fs = std::filesystem;
using Judgement = std::pair<bool, std::string>;
using namespace InputChecks;
using namespace WindowFeatureChecks;

TEST(CheckJudges, KeyboardSnappingCountsTheRowsThatGoAstray) {
    EXPECT_EQ(judgeSnapMoves(snapMoveTable(), SnapMove::next), Judgement(true, "9 moves"));

    auto oneWrong = snapMoveTable();
    oneWrong[3].expected = SnapMove::Result::go(DragSnap::Zone::topRight);
    EXPECT_EQ(judgeSnapMoves(oneWrong, SnapMove::next), Judgement(false, "1 wrong"));

    // An answer that always restores gets every "go" row wrong.
    const auto restoring = [](std::optional<DragSnap::Zone>, int64_t) { return SnapMove::Result::restore(); };
    EXPECT_EQ(judgeSnapMoves(snapMoveTable(), restoring), Judgement(false, "7 wrong"));
}

TEST(CheckJudges, TheUninstallerMayListOnlyCorvalensOwnFilesInsideLibrary) {
    const fs::path library = "/Users/ann/Library";
    const std::string id = "com.corvalen.mac";
    const fs::path settings = library / "Preferences" / (id + ".plist");
    struct Case {
        std::vector<fs::path> files;
        std::optional<fs::path> settingsFile;
        bool passed;
    } cases[] = {
        // An uninstaller that lists nothing removes nothing: always a failure.
        {{}, std::nullopt, false},
        {{}, settings, false},
        {{library / "Caches" / id, library / "Logs" / "Corvalen-selftest.log"}, std::nullopt, true},
        {{library / "Saved Application State" / (id + ".savedState")}, std::nullopt, true},
        // The settings file, where it exists, must be in the list.
        {{library / "Caches" / id, settings}, settings, true},
        {{library / "Caches" / id, library / "Logs" / "Corvalen-selftest.log"}, settings, false},
        // Beside Library, not inside it, although the characters begin the same.
        {{"/Users/ann/LibraryOld/Logs/Corvalen-selftest.log"}, std::nullopt, false},
        {{"/Users/ann/LibraryOld/Caches/com.corvalen.mac"}, std::nullopt, false},
        {{library / "Logs" / "Other.log"}, std::nullopt, false},
        {{library}, std::nullopt, false},
        {{"/Users/bob/Library/Logs/Corvalen-selftest.log"}, std::nullopt, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(judgeFilesToRemove(library, id, c.files, c.settingsFile).first, c.passed)
            << (c.files.empty() ? std::string("(none)") : c.files.front().string());

    EXPECT_EQ(judgeFilesToRemove(library, id, {}, std::nullopt).second, "0 files and folders, e.g. []");
    EXPECT_EQ(judgeFilesToRemove(library, id, {library / "Caches" / id}, settings).second,
              "leaves out com.corvalen.mac.plist");
    EXPECT_EQ(judgeFilesToRemove(library, id,
                                 {library / "Caches" / id, library / "HTTPStorages" / id,
                                  library / "Logs" / "Corvalen-crash.log"},
                                 std::nullopt)
                  .second,
              "3 files and folders, e.g. [\"com.corvalen.mac\", \"com.corvalen.mac\"]");
}

TEST(CheckJudges, KeepOnTopCoveringNeedsMoreThanATouch) {
    EXPECT_EQ(judgeCovering(coverTable(), KeepOnTop::isCovered), Judgement(true, "5 cases"));

    // A window 2 points over the right edge does not cover it; 50 by 50 points does.
    EXPECT_EQ(
        judgeCovering({{{{698, 100, 300, 300}}, true}, {{{650, 450, 300, 300}}, true}}, KeepOnTop::isCovered),
        Judgement(false, "1 wrong"));
    const auto coversEverything = [](const mac::Rect&, const std::vector<mac::Rect>&) { return true; };
    EXPECT_EQ(judgeCovering(coverTable(), coversEverything), Judgement(false, "3 wrong"));
}

}  // namespace
}  // namespace cv
