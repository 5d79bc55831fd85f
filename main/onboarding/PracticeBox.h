#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Accessibility.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextView.h"

namespace cv {

// The welcome guide's Home and End practice: a one-line field and three tasks that tick
// themselves off as the caret reaches the end, comes back to the start and selects to the end.
// It only watches the selection; the Home and End fix moves the caret.
class PracticeBox {
  public:
    static constexpr std::string_view line = "Put the cursor in this line, then try Home and End.";

    class Task {
      public:
        explicit Task(const std::string& text);
        // Marks the task done, once; it never goes back.
        void complete();
        bool done() const { return done_; }

        std::shared_ptr<mac::StackView> row;
        std::shared_ptr<mac::ImageView> icon;

      private:
        bool done_ = false;
    };
    using Tasks = std::array<Task*, 3>;

    PracticeBox();
    ~PracticeBox();
    PracticeBox(const PracticeBox&) = delete;
    PracticeBox& operator=(const PracticeBox&) = delete;

    // Completes the tasks that a selection (in UTF-16 units) satisfies in a text of `length`.
    static void check(mac::TextRange range, int64_t length, const Tasks& tasks);

    // The field's selection changed.
    void textViewDidChangeSelection();
    Tasks tasks() { return {&end, &home, &select}; }
    int completed() const;

    std::shared_ptr<mac::TextView> textView;
    // The bordered container to place on a page.
    std::shared_ptr<mac::View> view;
    Task end{"Press End: the cursor jumps to the end of the line"};
    Task home{"Press Home: it jumps back to the start"};
    Task select{"Hold Shift and press End: the line is selected"};
    // Runs whenever the number of completed tasks changes.
    std::function<void()> onProgress;
};

}  // namespace cv
