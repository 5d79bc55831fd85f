/*
 * Keeps the wording of the three feedback kinds in one table and looks it up by the kind's numeric
 * value. The page and its cards read their texts here, and the request takes its kind name from
 * the same row.
 */
#include "main/onboarding/FeedbackKind.h"

namespace cv {

namespace {

struct KindTexts {
    std::string_view title, hint, symbol, sentName, apiName, prompt;
};

// Rows must stay in the order of FeedbackKind::Value, because the accessors index with value_
// unchecked: feature is 1 and so reads the "An idea" row.
constexpr KindTexts texts[] = {
    {"Something's wrong", "A fix didn't work, or something broke", "ladybug", "report", "bug",
     "What were you doing, what did you expect, and what happened instead?"},
    {"An idea", "A Windows habit we should add", "lightbulb", "idea", "feature",
     "What would you like Corvalen to do? Which Windows habit is still tripping you up?"},
    {"Anything else", "Questions, thanks, anything", "bubble.left", "message", "feedback",
     "Anything you want to tell us: what you like, what annoys you, or a half-formed idea. It doesn't have "
     "to "
     "be a bug or a request."},
};

}  // namespace

std::optional<FeedbackKind> FeedbackKind::fromRawValue(int raw) {
    // This keeps a stored number such as 7 from becoming an index past the table.
    if (raw < 0 || raw > 2)
        return std::nullopt;
    return FeedbackKind(Value(raw));
}

std::string_view FeedbackKind::title() const {
    return texts[value_].title;
}
std::string_view FeedbackKind::hint() const {
    return texts[value_].hint;
}
std::string_view FeedbackKind::symbol() const {
    return texts[value_].symbol;
}
std::string_view FeedbackKind::sentName() const {
    return texts[value_].sentName;
}
std::string_view FeedbackKind::apiName() const {
    return texts[value_].apiName;
}
std::string_view FeedbackKind::prompt() const {
    return texts[value_].prompt;
}

}  // namespace cv
