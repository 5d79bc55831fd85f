#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "main/blocks/KeyList.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Color.h"
#include "platform/ui/StackView.h"
#include "platform/ui/View.h"

namespace cv {

// The pieces the settings pages are built from: cards, groups of rows, insets, headings and the
// settings row with its folding description. They read the state of the page being built: the
// appearance that layer colours are fixed in, whether option rows are being built (`nesting`),
// whether descriptions fold away (`collapsing`) and which descriptions the user unfolded.
class PageBlocks {
  public:
    // The width of a page's column and of a card; the widest a row's text may be.
    static constexpr double groupWidth = 514;
    static constexpr double textWidth = 390;
    // The extra leading indent of a fix card's option rows.
    static constexpr double nestIndent = 18;
    // The space between push buttons side by side, and a dialog's margin round its content.
    static constexpr double buttonGap = 12;
    static constexpr double dialogMargin = 20;

    // `appearance` tells the appearance of the settings window (the application's without one).
    explicit PageBlocks(std::function<mac::Appearance()> appearance);

    // What a settings row shows.
    struct Row {
        std::string title;
        std::optional<std::string> detail;
        std::shared_ptr<mac::View> control;
        bool dimmed = false;
        bool alwaysShowDetail = false;
        std::optional<KeyList> keyList;
        // The title is a name from outside (an application's name or identifier): too long for
        // its column, it is shortened in the middle and shown whole in its tool tip.
        bool namesSomething = false;
    };

    // A colour fixed for the settings window's current appearance.
    mac::RGBA layerColour(const mac::Color& colour) const;
    // A card of fixed width (the group width when none is given) around `view`; its colours
    // stay those of the appearance in force now.
    std::shared_ptr<mac::View> boxed(std::shared_ptr<mac::View> view,
                                     std::optional<double> width = std::nullopt) const;
    // A card stacking `views` with hairlines 28 points narrower than the card between them.
    std::shared_ptr<mac::View> group(const std::vector<std::shared_ptr<mac::View>>& views,
                                     std::optional<double> width = std::nullopt) const;
    // `view` inset by `vertical` above and below, `leading` before it and 14 after it.
    static std::shared_ptr<mac::View> padded(std::shared_ptr<mac::View> view, double vertical,
                                             double leading);
    // Appends an orange group heading to `stack`, 20 points below anything but the page title.
    void addHeading(const std::string& text, mac::StackView& stack) const;
    // One settings row: the title and its description (or key table) on the left, the control
    // on the right.
    std::shared_ptr<mac::View> row(Row spec);

    // The width of a row's text column for a control `controlWidth` wide.
    double detailWidth(double controlWidth) const;

    bool nesting = false;
    bool collapsing = false;
    // The titles of the rows whose description the user unfolded; shared with the info buttons'
    // callbacks, which hold it weakly.
    const std::set<std::string>& openDescriptions() const { return *open_; }
    void clearOpenDescriptions() { open_->clear(); }

  private:
    std::function<mac::Appearance()> appearance_;
    std::shared_ptr<std::set<std::string>> open_ = std::make_shared<std::set<std::string>>();
};

// Every view below `view`: its subviews in order, then each subview's own descendants.
std::vector<mac::View*> descendants(const mac::View& view);

// A card around `view` (rounded, hairline border) for windows that are not rebuilt when the
// appearance changes: its colours follow the application's appearance. The card takes the
// view's size and sets no width of its own.
std::shared_ptr<mac::View> cardBox(std::shared_ptr<mac::View> view);

// A plain view that takes the free width of a row.
std::shared_ptr<mac::View> flexibleSpace();

// `text` in capitals (ASCII letters).
std::string upperCased(std::string text);

// A section heading of a form: the text in capitals, 11-point semibold in the heading orange,
// `leading` points in from the container's leading edge.
std::shared_ptr<mac::View> orangeHeading(const std::string& text, double leading);

}  // namespace cv
