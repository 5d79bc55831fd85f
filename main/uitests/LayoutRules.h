#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/blocks/PageBlocks.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace cv {

class ExplorerLog;

// The explorer's rules of layout and type, measured as a designer measures a window:
// - a column lines up: the lines of a group (the views of one container, one under another)
//   share one left edge, and those that end at a right edge share that one, to 1 point. Edges
//   more than 1 and less than `indent` points apart are a slip; farther apart, an indent;
// - a table column's title lines up with its values, as they are aligned;
// - tiles side by side keep their texts at one height, and a row's one text stands in its
//   middle;
// - push buttons side by side stand `buttonGap` apart; in a dialog nothing comes closer to the
//   window's edges than its margin of `margin` points, 1 point spared;
// - one type family in a window (the wordmark aside), its sizes among the text styles and at
//   most `maxSizes` of them;
// - a wrapped text leaves no word alone on its last line;
// - a text that tells the reader to click or press a control names it as its title reads, and a
//   setting named by its place ("Settings › General › …") is called there what the text calls it.
// The pages of one window (the welcome guide's, the task manager's, the settings window's)
// also keep their primary button and their title in one place: each page is recorded, and
// `finishPages` compares them.
class LayoutRules {
  public:
    static constexpr double indent = 12;
    static constexpr double buttonGap = PageBlocks::buttonGap;
    static constexpr double margin = PageBlocks::dialogMargin;
    static constexpr int maxSizes = 5;
    // The sizes of the Mac's text styles: footnote, small, callout, body and headline, title 3,
    // title 2, title 1 and large title.
    static constexpr double textStyles[] = {10, 11, 12, 13, 15, 17, 22, 26};

    explicit LayoutRules(ExplorerLog& log) : log_(log) {}

    // Every rule on the window; each finding is a "FAIL  " line under `page`.
    void check(mac::Window& window, const std::string& page);
    // Notes the page's primary button and title for `finishPages`.
    void recordPage(mac::Window& window, const std::string& page);
    // Fails a window whose pages moved their primary button or title, or whose page lacks the
    // primary button the others have; then forgets the pages.
    void finishPages();

    // Where a view's drawn content starts and ends, window coordinates: a left-aligned label at
    // its frame's left edge, a right-aligned one at its right edge, a centred one nowhere; a
    // control or a card at its frame, a picture where it is drawn.
    struct Edges {
        std::optional<double> left, right;
        double top = 0, bottom = 0;
    };
    static std::optional<Edges> edges(mac::View& view);

  private:
    void columnRules(mac::Window& window, const std::string& page);
    void tableRules(mac::Window& window, const std::string& page);
    void tileRules(mac::Window& window, const std::string& page);
    void rowRules(mac::Window& window, const std::string& page);
    void buttonRules(mac::Window& window, const std::string& page);
    void marginRules(mac::Window& window, const std::string& page);
    void typeRules(mac::Window& window, const std::string& page);
    void wordRules(mac::Window& window, const std::string& page);
    void nameRules(mac::Window& window, const std::string& page);

    ExplorerLog& log_;
    struct PageRecord {
        std::string page;
        std::optional<mac::Rect> primary;
        // Whether the page has push buttons at all, and the place of its title's text.
        bool buttons = false;
        std::optional<mac::Point> title;
    };
    std::map<const mac::Window*, std::vector<PageRecord>> pages_;
    // The texts of each settings page seen, by the page's name ("General").
    std::map<std::string, std::set<std::string>> settingsTexts_;
};

}  // namespace cv
