/*
 * Checks a text box that ticks off End, Home and Shift+End by looking at the selection. One test
 * moves the selection in a real box and follows its count and `onProgress`; the other passes
 * ranges to the static `check` with tasks of its own. A finished task stays finished, and Home
 * counts only after End, so the order of the selections matters.
 */
#include <string>

#include <gtest/gtest.h>

#include "main/onboarding/PracticeBox.h"
#include "platform/RunLoop.h"

namespace cv::test {
namespace {

TEST(PracticeBox, ANewBoxHasTheCaretInsideTheLineAndNothingDone) {
    mac::RunLoop::resetMain(std::make_unique<mac::VirtualClock>());
    PracticeBox box;
    int progress = 0;
    box.onProgress = [&] { ++progress; };
    EXPECT_EQ(box.textView->string(), PracticeBox::line);
    EXPECT_EQ(box.textView->selectedRange(), (mac::TextEditing::Range{8, 0}));
    EXPECT_EQ(box.completed(), 0);
    EXPECT_EQ(box.textView->frame().size, (mac::Size{460, 36}));

    // Only a change of the count runs onProgress, once each.
    const size_t length = PracticeBox::line.size();
    box.textView->setSelectedRange({3, 0});
    EXPECT_EQ(progress, 0);
    box.textView->setSelectedRange({length, 0});
    EXPECT_EQ(progress, 1);
    box.textView->setSelectedRange({length - 1, 0});
    box.textView->setSelectedRange({length, 0});
    EXPECT_EQ(progress, 1);
    // With End done, the caret at 0 completes Home and the full selection completes the third
    // task, which takes `progress` from 1 to 3.
    box.textView->setSelectedRange({0, 0});
    box.textView->setSelectedRange({0, length});
    EXPECT_EQ(progress, 3);
    EXPECT_EQ(box.completed(), 3);
}

// The check of each selection, from a given start, as (end, home, select) done afterwards.
TEST(PracticeBox, CheckCompletesWhatTheSelectionShows) {
    // A range is a start and a length: {8, 43} reaches 51 and completes the selection task, while
    // {0, 50} stops one short and completes nothing.
    const int64_t n = 51;
    struct Row {
        const char* what;
        bool endBefore;
        mac::TextRange range;
        int64_t length;
        bool end, home, select;
    } rows[] = {
        {"caret at the end", false, {n, 0}, n, true, false, false},
        {"caret at the start before End", false, {0, 0}, n, false, false, false},
        {"caret at the start after End", true, {0, 0}, n, true, true, false},
        {"Shift+End from inside", false, {8, n - 8}, n, false, false, true},
        {"the whole line", false, {0, n}, n, false, false, true},
        {"a selection short of the end", false, {0, n - 1}, n, false, false, false},
        {"caret inside", false, {20, 0}, n, false, false, false},
        {"an empty text: End then Home at once", false, {0, 0}, 0, true, true, false},
        {"an edited, shorter line", false, {10, 0}, 10, true, false, false},
    };
    for (const auto& row : rows) {
        PracticeBox::Task end("end"), home("home"), select("select");
        if (row.endBefore)
            end.complete();
        // In an empty text the caret at 0 is at the end and at the start, so this one call has to
        // count End before it judges Home.
        PracticeBox::check(row.range, row.length, {&end, &home, &select});
        EXPECT_EQ(end.done(), row.end) << row.what;
        EXPECT_EQ(home.done(), row.home) << row.what;
        EXPECT_EQ(select.done(), row.select) << row.what;
    }

    // The feature checks' case: End, Home and Shift+End on a fresh box tick all three.
    PracticeBox::Task end("end"), home("home"), select("select");
    // Home has to follow End here: as the table's second row shows, {0, 0} on fresh tasks
    // completes nothing.
    for (mac::TextRange r : {mac::TextRange{n, 0}, mac::TextRange{0, 0}, mac::TextRange{0, n}})
        PracticeBox::check(r, n, {&end, &home, &select});
    EXPECT_TRUE(end.done() && home.done() && select.done());
    EXPECT_EQ(end.icon->image().symbolName(), "checkmark.circle.fill");
}

}  // namespace
}  // namespace cv::test
