#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace cv {

// What a feedback message is about, with the texts of its card, its placeholder and the names
// it is sent and thanked under.
class FeedbackKind {
  public:
    enum Value : int { bug = 0, feature = 1, feedback = 2 };
    static constexpr std::array<Value, 3> allCases = {bug, feature, feedback};

    constexpr FeedbackKind(Value v) : value_(v) {}
    constexpr operator Value() const { return value_; }
    // No kind for raw values other than 0, 1 and 2.
    static std::optional<FeedbackKind> fromRawValue(int raw);
    int rawValue() const { return value_; }

    std::string_view title() const;
    std::string_view hint() const;
    std::string_view symbol() const;
    std::string_view sentName() const;
    std::string_view apiName() const;
    std::string_view prompt() const;

  private:
    Value value_;
};

}  // namespace cv
