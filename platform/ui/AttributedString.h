#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/Geometry.h"

namespace mac {

enum class TextAlignment { natural, left, center, right, justified };

// How text that does not fit is broken or cut; the raw values are the platform's.
enum class LineBreakMode {
    byWordWrapping = 0,
    byCharWrapping = 1,
    byClipping = 2,
    byTruncatingHead = 3,
    byTruncatingTail = 4,
    byTruncatingMiddle = 5
};

struct ParagraphStyle {
    TextAlignment alignment = TextAlignment::natural;
    double firstLineHeadIndent = 0;
    double headIndent = 0;
    std::vector<double> tabStops;  // left tab stops, in points from the line start
    double lineSpacing = 0;
    double paragraphSpacing = 0;
};

struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
    std::optional<ParagraphStyle> paragraph;
    bool underline = false;
};

// Text in runs, each with its own font and colour. The paragraph style of the first run that has
// one applies to the whole text.
class AttributedString {
  public:
    struct Run {
        std::string text;
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(std::string text, TextAttributes attributes = {});

    void append(std::string text, TextAttributes attributes = {});
    void append(const AttributedString& other);

    std::string string() const;
    const std::vector<Run>& runs() const { return runs_; }
    bool empty() const;
    std::optional<ParagraphStyle> paragraphStyle() const;

    // Runs without a font or colour take these.
    AttributedString withDefaults(const Font& font, const Color& color) const;

    // The size of the text laid out without a width limit (one line per paragraph).
    Size size() const;

    struct Layout {
        Size size;               // the size of the laid-out text
        int lines = 0;           // lines shown
        bool truncated = false;  // cut off or shortened with an ellipsis
    };
    // Lays the text out in `width` points: wrapping (word or character modes, up to `maxLines`
    // when it is above 0) or on one line cut by `mode`.
    Layout layout(double width, LineBreakMode mode, int maxLines = 0) const;

  private:
    std::vector<Run> runs_;
};

}  // namespace mac
