#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "platform/RunLoop.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace cv {

class SelfTestState;

// The small red panel in the bottom-right corner of the main screen while the self-test runs:
// the current step, the counts of results, a bar, the time left and how to stop. It learns how
// long each step took in the last complete run, so the estimate improves from run to run, and
// ends with a summary that goes away by itself. It ignores the mouse and never takes the keys.
class ProgressPanel {
  public:
    static constexpr double width = 380;
    static constexpr double height = 150;
    static constexpr std::string_view timelineKey = "selfTestTimeline";
    static constexpr std::string_view durationKey = "selfTestDuration";

    ProgressPanel(const SelfTestState& state, mac::Preferences defaults);
    ~ProgressPanel();
    ProgressPanel(const ProgressPanel&) = delete;
    ProgressPanel& operator=(const ProgressPanel&) = delete;

    // Resets and shows the panel at the start of a run that expects `expected` results, of
    // which `atEnd` come from the quick feature checks at its end.
    void show(int expected, int atEnd);
    // Counts down in the step line, one second a number; ends early after a stop.
    void countdown(int seconds);
    // The count-down's line at `n` seconds, shown without waiting.
    void showCountdown(int n);
    void step(const std::string& text);
    // Counts one result: "PASS", "FAIL" or any other word (skipped).
    void record(std::string_view word, std::string_view name);
    void inputNote(const std::string& text);
    // Shows the summary, keeps the timeline of a complete run and hides the panel a little later.
    // `learn` is false for a run whose timeline must not teach the estimate.
    void finish(bool learn);
    void close();

    // The estimate of the seconds left, or nothing while nothing can be said yet.
    std::optional<double> secondsLeft(mac::Date now) const;
    static std::string describe(double seconds);

    // What the panel shows, for checks and pictures.
    mac::Window* window() const { return panel_.get(); }
    std::string titleText() const { return title_->stringValue(); }
    std::string stepText() const { return stepLabel_->stringValue(); }
    std::string countsText() const { return counts_->stringValue(); }
    std::string etaText() const { return eta_->stringValue(); }
    std::string hintText() const { return hint_->stringValue(); }
    double barValue() const { return bar_->doubleValue(); }
    double barMaximum() const { return bar_->maxValue(); }

  private:
    void build();
    void layOut();
    void updateETA();
    void updateCounts();
    void redraw();
    void hideAfter(double seconds);

    const SelfTestState& state_;
    mac::Preferences defaults_;
    std::shared_ptr<mac::Window> panel_;
    std::shared_ptr<mac::View> icon_;
    std::shared_ptr<mac::TextField> title_ = mac::TextField::label("");
    std::shared_ptr<mac::TextField> stepLabel_ = mac::TextField::label("");
    std::shared_ptr<mac::TextField> counts_ = mac::TextField::label("");
    std::shared_ptr<mac::TextField> eta_ = mac::TextField::label("");
    std::shared_ptr<mac::TextField> hint_ = mac::TextField::label("");
    std::shared_ptr<mac::ProgressIndicator> bar_;

    mac::Date startTime_;
    std::string currentStep_;
    mac::Date currentStepStart_;
    std::map<std::string, double> timeline_;
    std::map<std::string, double> lastTimeline_;
    std::optional<double> lastTotal_;
    mac::TimerRef etaTimer_;
    mac::TimerRef hideTimer_;
    int expected_ = 0;
    int atEnd_ = 0;
    int passed_ = 0;
    int failed_ = 0;
    int skipped_ = 0;
    std::vector<std::string> failures_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace cv
