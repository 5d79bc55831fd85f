/*
 * Measures a live window's views against layout and wording rules and logs each breach as a
 * failure under the page's name. `check` brings the layout up to date and then runs the rule
 * methods, which walk the view tree and compare frames in window coordinates, where y grows
 * upward. `edges` reduces a view to the lines the eye sees, and the column, row and margin rules
 * build on it. Two stores outlive a single check: `settingsTexts_` collects what each settings
 * page says, so those pages have to be checked before texts that refer to them, and `pages_`
 * collects the records that `recordPage` takes until `finishPages` compares and clears them.
 */
#include "main/uitests/LayoutRules.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "main/core/look/BalancedWrap.h"
#include "main/core/look/BrandFont.h"
#include "main/uitests/ExplorerLog.h"
#include "main/uitests/WindowChecks.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Separator.h"
#include "platform/ui/TableView.h"

#include "platform/ui/TextField.h"

namespace cv {

namespace {

// Points as a person reads them off a ruler: whole, or with a half.
std::string layoutPoints(double value) {
    // Rounding to halves first keeps the two formats apart: 12.2 becomes 12 and prints "12", while
    // 12.3 becomes 12.5 and prints "12.5".
    char buffer[32];
    const double halves = std::round(value * 2) / 2;
    if (halves == std::floor(halves))
        std::snprintf(buffer, sizeof buffer, "%.0f", halves);
    else
        std::snprintf(buffer, sizeof buffer, "%.1f", halves);
    return buffer;
}

// Shortens long texts so that a failure stays readable. `columnRules` also searches its list of
// names for this quoted form, so two names that shorten alike are listed once.
std::string layoutQuoted(const std::string& text) {
    return "\u201c" + WindowChecks::shortened(text, 40) + "\u201d";
}

// Converting to no view gives window coordinates, the one space where views with different parents
// can be compared. In it `maxY` is a view's top and `minY` its bottom.
mac::Rect layoutInWindow(const mac::View& view) {
    return view.convertTo(view.bounds(), nullptr);
}

// Picks out plain, visible, non-empty text and returns null for anything else, so the rules can
// use it both as a filter and as a cast. Fields with a bezel or background are left out because
// they read as boxes.
mac::TextField* layoutLabel(mac::View& view) {
    auto* field = dynamic_cast<mac::TextField*>(&view);
    if (!field || field->isEditable() || field->isBezeled() || field->drawsBackground() ||
        field->isHiddenOrHasHiddenAncestor() || field->stringValue().empty())
        return nullptr;
    return field;
}

// A push button a person reads as one: bordered, holding no state, wider than a sliver.
mac::Button* layoutPushButton(mac::View& view) {
    auto* button = dynamic_cast<mac::Button*>(&view);
    if (!button || !button->isBordered() || button->showsState() || button->isHiddenOrHasHiddenAncestor() ||
        button->bounds().width() < 4 || button->title().empty())
        return nullptr;
    return button;
}

// The first text in a view, for naming it.
std::string layoutName(mac::View& view) {
    // Takes whichever comes first in the walk, a field's text or a button's title, and does not
    // ask whether it is visible. A view without either gets the label that `WindowChecks` makes
    // for it.
    for (mac::View* inside : WindowChecks::allViews(&view)) {
        if (auto* field = dynamic_cast<mac::TextField*>(inside); field && !field->stringValue().empty())
            return field->stringValue();
        if (auto* button = dynamic_cast<mac::Button*>(inside); button && !button->title().empty())
            return button->title();
    }
    return WindowChecks::label(view);
}

// The wordmark is drawn in the brand's own face.
bool layoutIsBrand(const mac::Font& font) {
    // Families are compared, not fonts, so the 13 points asked for here don't matter. If the
    // brand's face resolves to the system family, nothing counts as brand; otherwise `typeRules`
    // would pass over all the system text.
    static const std::string brand = BrandFont::title(13).family();
    return font.family() == brand && brand != mac::Font::system(13).family();
}

// Splits at spaces and line feeds, and a run of them yields no empty word. Punctuation stays on
// its word, which `nameRules` relies on to see where a name ends.
std::vector<std::string> layoutWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

// A key's name, which a text may tell the reader to press: not a control.
bool layoutIsKeyName(const std::string& word) {
    static const std::set<std::string> keys = {"Esc",     "Escape", "Return", "Enter", "Tab",     "Space",
                                               "Delete",  "Home",   "End",    "Shift", "Control", "Option",
                                               "Command", "Fn",     "Page",   "Alt",   "Ctrl",    "Win"};
    // A first byte of 0x80 or more means the word starts with a non-ASCII character in UTF-8, as
    // the key symbols ⌘ and ⌃ do. The last test accepts F followed by a digit, such as F5.
    return keys.count(word) > 0 || (!word.empty() && static_cast<unsigned char>(word[0]) >= 0x80) ||
           (word.size() >= 2 && word[0] == 'F' && std::isdigit(static_cast<unsigned char>(word[1])));
}

// Looks at the first byte only. The cast matters because `isupper` is undefined for negative
// values, which a plain char can hold for non-ASCII text.
bool layoutCapitalised(const std::string& word) {
    return !word.empty() && std::isupper(static_cast<unsigned char>(word[0]));
}

// Punctuation goes first and the ellipsis, three bytes in UTF-8, after it, so both "Open…" and
// "Open…," become "Open". Titles and the words of a text pass through here alike, or a button
// "Open…" would not match a text that says "click Open".
std::string layoutTrimmed(std::string text) {
    while (!text.empty() && std::string(".,;:!?)\"").find(text.back()) != std::string::npos)
        text.pop_back();
    if (text.size() >= 3 && text.compare(text.size() - 3, 3, "\u2026") == 0)
        text.resize(text.size() - 3);
    return text;
}

// Distinct values, each as the first of those within 1 point of it.
std::vector<double> layoutClusters(std::vector<double> values) {
    // Each value is measured from the first of its cluster, not from its neighbour, so a slow
    // drift can't chain into one cluster: 20, 20.6, 21.4 and 30 give 20, 21.4 and 30.
    std::sort(values.begin(), values.end());
    std::vector<double> out;
    for (double v : values)
        if (out.empty() || v - out.back() > 1)
            out.push_back(v);
    return out;
}

// Tells whether the view itself puts something on the screen: a background that isn't practically
// transparent, or a border of any width.
bool painted(const mac::View& view) {
    const mac::Layer* layer = view.layer();
    return layer && ((layer->backgroundColor && layer->backgroundColor->a > 0.02) || layer->borderWidth > 0);
}

}  // namespace

// No value means that the view shows nothing to line up with. A side left empty in the result
// means that the view draws there but that side is ragged, so the rules must test `left` and
// `right` before using them.
std::optional<LayoutRules::Edges> LayoutRules::edges(mac::View& view) {
    if (view.isHiddenOrHasHiddenAncestor() || dynamic_cast<mac::Separator*>(&view))
        return std::nullopt;
    const mac::Rect frame = layoutInWindow(view);
    if (frame.width() < 1 || frame.height() < 1)
        return std::nullopt;
    Edges out{.top = frame.maxY(), .bottom = frame.minY()};
    if (auto* field = dynamic_cast<mac::TextField*>(&view)) {
        // An editable or boxed field has a visible outline, so both of its sides count, even while
        // it is empty.
        if (field->isEditable() || field->isBezeled() || field->drawsBackground()) {
            out.left = frame.minX();
            out.right = frame.maxX();
            return out;
        }
        if (field->stringValue().empty())
            return std::nullopt;
        // A label lines up by its frame, as the layout places it; its text keeps the label's
        // own small margin inside.
        switch (field->alignment()) {
            // A label gives only the side its text is set against. The other side depends on how
            // long the text is, and a centred label gives neither, only its top and bottom.
            case mac::TextAlignment::right:
                out.right = frame.maxX();
                break;
            case mac::TextAlignment::center:
                break;
            default:
                out.left = frame.minX();
                break;
        }
        return out;
    }
    if (auto* image = dynamic_cast<mac::ImageView*>(&view)) {
        if (image->image().empty())
            return std::nullopt;
        // The picture may be smaller than its view, so the edges come from where it is drawn and
        // not from the frame.
        const mac::Rect drawn = image->convertTo(image->imageRect(), nullptr);
        out.left = drawn.minX();
        out.right = drawn.maxX();
        return out;
    }
    // Tested last, so that labels and pictures get their narrower answer above even if their layer
    // is painted. A plain container that paints nothing falls through to no edges; its contents
    // are measured on their own.
    if (dynamic_cast<mac::Control*>(&view) || painted(view)) {
        out.left = frame.minX();
        out.right = frame.maxX();
        return out;
    }
    return std::nullopt;
}

namespace {

// A highlight that one row wears and rows like it (of its kind and width) do not, a selection or
// the busiest value: no edge of a column, which counts such a row by what it holds.
bool highlighted(const mac::View& view) {
    // Compares the view with its siblings: one of the same class, as wide within a point and
    // unpainted makes this paint a highlight. If all such rows are painted, none is a highlight
    // and their boxes count as edges.
    if (!painted(view) || dynamic_cast<const mac::Control*>(&view) || !view.superview())
        return false;
    for (const auto& other : view.superview()->subviews())
        if (other.get() != &view && other->className() == view.className() && !painted(*other) &&
            std::abs(other->frame().width() - view.frame().width()) <= 1)
            return true;
    return false;
}

// The edges of everything drawn in a view and inside it, highlights left out.
std::optional<LayoutRules::Edges> layoutSubtreeEdges(mac::View& root) {
    // Grows one box around all the edges found: the leftmost left, the rightmost right, the
    // highest top and the lowest bottom. A side that no view inside has stays empty, and a subtree
    // that draws nothing gives no value.
    std::optional<LayoutRules::Edges> all;
    for (mac::View* view : WindowChecks::allViews(&root)) {
        auto e = highlighted(*view) ? std::nullopt : LayoutRules::edges(*view);
        if (!e)
            continue;
        if (!all) {
            all = e;
            continue;
        }
        all->top = std::max(all->top, e->top);
        all->bottom = std::min(all->bottom, e->bottom);
        if (e->left)
            all->left = all->left ? std::min(*all->left, *e->left) : *e->left;
        if (e->right)
            all->right = all->right ? std::max(*all->right, *e->right) : *e->right;
    }
    return all;
}

}  // namespace

void LayoutRules::check(mac::Window& window, const std::string& page) {
    if (!window.contentView() || !window.isVisible())
        return;
    // The rules read frames, which would be stale if a layout were still pending, so this has to
    // come before them.
    window.layoutIfNeeded();
    columnRules(window, page);
    tableRules(window, page);
    tileRules(window, page);
    rowRules(window, page);
    buttonRules(window, page);
    marginRules(window, page);
    typeRules(window, page);
    wordRules(window, page);
    nameRules(window, page);
}

void LayoutRules::columnRules(mac::Window& window, const std::string& page) {
    // A view counts as a sidebar if it touches the window's left side, runs its full height and
    // takes less than 40% of its width. In a window 1000 wide, a full-height view 220 wide at x 0
    // is one, and a 400 wide one is not.
    const mac::Rect area = layoutInWindow(*window.contentView());
    std::set<mac::View*> sidebars;
    for (mac::View* view : WindowChecks::allViews(window.contentView()))
        if (const mac::Rect r = layoutInWindow(*view);
            view != window.contentView() && r.minX() <= area.minX() + 1 && r.height() >= area.height() - 1 &&
            r.width() < area.width() * 0.4)
            sidebars.insert(view);
    for (mac::View* container : WindowChecks::allViews(window.contentView())) {
        if (container->isHiddenOrHasHiddenAncestor() || container->subviews().size() < 2)
            continue;
        // A sidebar insets its rows' content for their highlight, which its header and search
        // field do not follow: its own rule of alignment.
        bool inSidebar = false;
        // Climbs from the container to the root, so anything nested at any depth in a sidebar is
        // skipped, as is the sidebar itself. The `const_cast` only serves the lookup in a set of
        // non-const pointers.
        for (const mac::View* v = container; v && !inSidebar; v = v->superview())
            inSidebar = sidebars.count(const_cast<mac::View*>(v)) > 0;
        if (inSidebar)
            continue;
        const mac::Rect box = layoutInWindow(*container);
        // The container's lines: its drawn views, those beside each other on one line.
        struct Line {
            Edges edges;
            std::string name;
        };
        std::vector<std::pair<Edges, mac::View*>> kids;
        for (const auto& sub : container->subviews())
            if (auto e = layoutSubtreeEdges(*sub))
                kids.push_back({*e, sub.get()});
        // Highest first. The merge below depends on this order: it compares each view only with
        // the latest line, and it can leave that line's top alone because no later view starts
        // higher.
        std::sort(kids.begin(), kids.end(), [](auto& a, auto& b) { return a.first.top > b.first.top; });
        std::vector<Line> lines;
        for (auto& [e, view] : kids) {
            // Views share a line if their heights overlap by more than a point. A line from 100
            // down to 80 and a view from 98 down to 82 overlap by 16 and merge; a view whose top
            // is at 80.5 overlaps by 0.5 and starts a new line.
            if (!lines.empty() &&
                std::min(lines.back().edges.top, e.top) - std::max(lines.back().edges.bottom, e.bottom) > 1) {
                Edges& line = lines.back().edges;
                line.bottom = std::min(line.bottom, e.bottom);
                if (e.left)
                    line.left = line.left ? std::min(*line.left, *e.left) : *e.left;
                if (e.right)
                    line.right = line.right ? std::max(*line.right, *e.right) : *e.right;
                continue;
            }
            // A line keeps the name of the view that started it, its highest one; views merged in
            // later add edges but no name.
            lines.push_back({e, layoutName(*view)});
        }
        if (lines.size() < 2)
            continue;
        // Left edges in the container's first third, right edges in its last: the edges a column
        // keeps. A button's left edge at the far side, or a short line's end, is no edge of it.
        auto edgeOf = [&](const Line& line, bool left) -> std::optional<double> {
            // In a container from 0 to 300, left edges count up to 100 and right edges from 200.
            auto edge = left ? line.edges.left : line.edges.right;
            if (!edge || (left ? *edge > box.minX() + box.width() / 3 : *edge < box.maxX() - box.width() / 3))
                return std::nullopt;
            return edge;
        };
        for (bool left : {true, false}) {
            std::vector<double> values;
            for (const Line& line : lines)
                if (auto edge = edgeOf(line, left))
                    values.push_back(*edge);
            // Clustering first absorbs differences of up to a point, so that rounding in the
            // layout isn't taken for a slip.
            const auto clusters = layoutClusters(values);
            // Edges that nearly meet: a slip, not an indent.
            std::set<double> slipped;
            // Neighbouring clusters closer than `indent` are both marked, since neither is known
            // to be the right one; a larger step passes as a deliberate indent. Writing `i + 1 <
            // size` keeps the unsigned arithmetic from wrapping when there are no clusters.
            for (size_t i = 0; i + 1 < clusters.size(); ++i)
                if (clusters[i + 1] - clusters[i] < indent) {
                    slipped.insert(clusters[i]);
                    slipped.insert(clusters[i + 1]);
                }
            if (slipped.empty())
                continue;
            std::string places, names;
            for (double edge : slipped)
                places += (places.empty() ? "" : " / ") + layoutPoints(edge);
            for (const Line& line : lines) {
                auto edge = edgeOf(line, left);
                if (!edge)
                    continue;
                // A cluster's value stands for edges up to a point away, so the lines are matched
                // with the same tolerance. The search in `names` keeps a name from being listed
                // twice.
                for (double s : slipped)
                    if (std::abs(*edge - s) <= 1 && names.find(layoutQuoted(line.name)) == std::string::npos)
                        names += (names.empty() ? "" : ", ") + layoutQuoted(line.name);
            }
            log_.fail(page, std::string(left ? "left" : "right") + " edges in a column differ: " + places +
                                " (" + names + ")");
        }
    }
}

void LayoutRules::tableRules(mac::Window& window, const std::string& page) {
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        auto* table = dynamic_cast<mac::TableView*>(view);
        if (!table || table->isHiddenOrHasHiddenAncestor())
            continue;
        for (int c = 0; c < static_cast<int>(table->columns().size()); ++c) {
            const mac::TableColumn& column = table->columns()[size_t(c)];
            const bool right = column.headerAlignment == mac::TextAlignment::right;
            // A centred header has no side to compare with its values.
            if (column.headerAlignment != mac::TextAlignment::left && !right)
                continue;
            const mac::Rect header = table->convertTo(table->headerTitleRect(c), nullptr);
            // Where the cells' texts start (or, right-aligned, end): their first drawn element.
            std::vector<double> starts;
            for (int r = 0; r < table->numberOfRows(); ++r) {
                mac::View* cell = table->viewAt(c, r);
                // Group rows are left out because they don't follow the columns. `isGroupRow` is
                // optional in the data source, so it is tested before it is called.
                if (!cell || (table->dataSource().isGroupRow && table->dataSource().isGroupRow(r)))
                    continue;
                for (mac::View* inside : WindowChecks::allViews(cell)) {
                    if (auto* field = layoutLabel(*inside)) {
                        // The text's own rectangle is used here, not the label's frame as in
                        // `edges`, because the header is measured by its title's rectangle too.
                        const mac::Rect text = field->convertTo(field->titleRect(), nullptr);
                        starts.push_back(right ? text.maxX() : text.minX());
                        break;
                    }
                    // In a left-aligned column a leading icon is where the value starts. In a
                    // right-aligned one pictures are passed over and the walk goes on to the text.
                    if (auto* image = dynamic_cast<mac::ImageView*>(inside);
                        image && !right && !image->image().empty()) {
                        starts.push_back(image->convertTo(image->imageRect(), nullptr).minX());
                        break;
                    }
                }
            }
            if (starts.empty())
                continue;
            std::sort(starts.begin(), starts.end());
            // The middle value of the sorted starts, so a few cells laid out differently can't
            // cause a failure, nor hide one that most rows share.
            const double typical = starts[starts.size() / 2];
            // The sign is turned so that it depends on the column's side: positive means the title
            // lies right of right-aligned values but left of left-aligned ones. With a
            // left-aligned title at 10 and values at 14, `off` is 4 and the message says 4 points
            // left.
            const double off = right ? header.maxX() - typical : typical - header.minX();
            if (std::abs(off) > 1)
                log_.fail(page, "the column " + layoutQuoted(column.title) + " has its title " +
                                    layoutPoints(std::abs(off)) + " points " +
                                    ((off > 0) == right ? "right" : "left") + " of its " +
                                    (right ? "right-aligned values" : "values"));
        }
    }
}

void LayoutRules::tileRules(mac::Window& window, const std::string& page) {
    for (mac::View* container : WindowChecks::allViews(window.contentView())) {
        // Candidates are visible children that hold views of their own; plain labels and other
        // leaves beside them are ignored.
        std::vector<mac::View*> tiles;
        for (const auto& sub : container->subviews())
            if (!sub->isHiddenOrHasHiddenAncestor() && !sub->subviews().empty())
                tiles.push_back(sub.get());
        if (tiles.size() < 2)
            continue;
        const mac::Rect first = layoutInWindow(*tiles[0]);
        // All candidates must match the first in class, width and top, and each must start where
        // the previous one ends or further right. One that differs means the container isn't a row
        // of tiles, and it is skipped whole.
        bool row = true;
        for (size_t i = 1; i < tiles.size() && row; ++i) {
            const mac::Rect r = layoutInWindow(*tiles[i]);
            row = tiles[i]->className() == tiles[0]->className() &&
                  std::abs(r.width() - first.width()) <= 1 && std::abs(r.maxY() - first.maxY()) <= 1 &&
                  r.minX() >= layoutInWindow(*tiles[i - 1]).maxX() - 1;
        }
        if (!row)
            continue;
        // The texts of each tile in order; the n-th of every tile stand at one height.
        std::vector<std::vector<mac::TextField*>> texts;
        for (mac::View* tile : tiles) {
            texts.emplace_back();
            for (mac::View* inside : WindowChecks::allViews(tile))
                if (auto* field = layoutLabel(*inside))
                    texts.back().push_back(field);
        }
        // Walks the tiles in step: the first text of each, then the second, and so on. A tile with
        // fewer texts drops out, and the loop ends at the first position where no tile has a text
        // left.
        for (size_t n = 0;; ++n) {
            mac::TextField *high = nullptr, *low = nullptr;
            for (const auto& list : texts) {
                if (n >= list.size())
                    continue;
                const double top = layoutInWindow(*list[n]).maxY();
                if (!high || top > layoutInWindow(*high).maxY())
                    high = list[n];
                if (!low || top < layoutInWindow(*low).maxY())
                    low = list[n];
            }
            if (!high)
                break;
            const double drop = layoutInWindow(*high).maxY() - layoutInWindow(*low).maxY();
            if (drop > 1) {
                log_.fail(page, "texts in a row of tiles stand at different heights: " +
                                    layoutQuoted(low->stringValue()) + " is " + layoutPoints(drop) +
                                    " points lower than " + layoutQuoted(high->stringValue()));
                // One failure for each row of tiles is enough: a text that stands lower often
                // pushes down the ones under it.
                break;
            }
        }
    }
}

void LayoutRules::rowRules(mac::Window& window, const std::string& page) {
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        mac::TextField* field = layoutLabel(*view);
        mac::View* row = field ? field->superview() : nullptr;
        if (!row || row == window.contentView())
            continue;
        // A row holding this text alone, as a list's row does.
        bool alone = true;
        // Any other view with edges, such as an icon or a button, means the text isn't alone. The
        // row's own background doesn't count against it.
        for (mac::View* inside : WindowChecks::allViews(row))
            alone = alone && (inside == row || inside == field || !edges(*inside));
        const mac::Rect box = layoutInWindow(*row);
        if (!alone || box.height() > 80)
            continue;
        // The text runs from the label's top for as many lines as it takes.
        const mac::Rect frame = layoutInWindow(*field);
        // A label's frame can be taller than its text, so the text's height at this width is used,
        // capped at the frame for text that doesn't fit.
        const double height = std::min(frame.height(), std::ceil(field->heightForWidth(frame.width())));
        // For a row from 0 to 40 with the label's top at 34 and a text 17 high, 6 points lie above
        // and 34 - 17 = 17 below; the difference of 11 is over the 4 allowed. With the top at 30
        // it is 10 and 13, which passes.
        const double above = box.maxY() - frame.maxY(), below = frame.maxY() - height - box.minY();
        if (std::abs(above - below) > 4)
            log_.fail(page, "a text stands off the middle of its row: " + layoutPoints(above) +
                                " points above it, " + layoutPoints(below) +
                                " below: " + layoutQuoted(field->stringValue()));
    }
}

void LayoutRules::buttonRules(mac::Window& window, const std::string& page) {
    std::vector<mac::Button*> buttons;
    for (mac::View* view : WindowChecks::allViews(window.contentView()))
        if (auto* button = layoutPushButton(*view))
            buttons.push_back(button);
    // For each button, finds the nearest one to its right on the same line, with middles at most 2
    // points apart. Looking only to the right means that a pair is measured once, and a button
    // further along is not compared across the one between.
    for (mac::Button* a : buttons) {
        const mac::Rect ra = layoutInWindow(*a);
        mac::Button* next = nullptr;
        double gap = 0;
        for (mac::Button* b : buttons) {
            const mac::Rect rb = layoutInWindow(*b);
            if (b == a || std::abs(rb.midY() - ra.midY()) > 2 || rb.minX() < ra.maxX() - 1)
                continue;
            if (!next || rb.minX() - ra.maxX() < gap) {
                next = b;
                gap = rb.minX() - ra.maxX();
            }
        }
        // Buttons 40 points or more apart are taken as separate groups, such as one at each end of
        // a dialog, and have no fixed gap to keep.
        if (next && gap < 40 && std::abs(gap - buttonGap) > 1)
            log_.fail(page, "buttons " + layoutQuoted(a->title()) + " and " + layoutQuoted(next->title()) +
                                " stand " + layoutPoints(gap) + " points apart (buttons stand " +
                                layoutPoints(buttonGap) + " apart)");
    }
}

void LayoutRules::marginRules(mac::Window& window, const std::string& page) {
    // Dialogs: titled windows of a fixed size. Resizable windows with sidebars and panels lay
    // out edge to edge by design.
    if (!window.hasStyle(mac::StyleMask::titled) || window.hasStyle(mac::StyleMask::resizable) ||
        window.hasStyle(mac::StyleMask::utilityWindow) || window.hasStyle(mac::StyleMask::nonactivatingPanel))
        return;
    // Unlike in `columnRules`, a full-height narrow view anywhere across the window counts here,
    // so a panel on the right also exempts the window.
    const mac::Rect area = layoutInWindow(*window.contentView());
    // A window with a sidebar lays out edge to edge.
    for (mac::View* view : WindowChecks::allViews(window.contentView()))
        if (const mac::Rect r = layoutInWindow(*view);
            r.height() >= area.height() - 1 && r.width() < area.width() * 0.4 && !view->isHidden())
            return;
    // The huge starting distance means that a side where no view has an edge passes the test at
    // the end without a special case.
    struct Closest {
        double distance = 1e9;
        std::string name;
    };
    Closest bottom, left, right;
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        // What lies in a scroll view moves with scrolling and can reach past its visible part, so
        // its distance to the window's side says nothing about the margin.
        if (view == window.contentView() || mac::enclosingScrollView(*view))
            continue;
        auto e = edges(*view);
        if (!e)
            continue;
        const mac::Rect frame = layoutInWindow(*view);
        // A band across the whole window (a background) keeps no margin.
        if (frame.width() >= area.width() - 1)
            continue;
        auto closer = [&](Closest& c, double d) {
            if (d < c.distance)
                c = {d, layoutName(*view)};
        };
        // The bottom is measured upward from the window's lower side. The top isn't measured at
        // all, and a centred label counts only here since it has no left or right edge.
        closer(bottom, e->bottom - area.minY());
        if (e->left)
            closer(left, *e->left - area.minX());
        if (e->right)
            closer(right, area.maxX() - *e->right);
    }
    // Only margins that are too small fail, with a point of tolerance; wider ones pass.
    for (auto [side, closest] : {std::pair{"bottom", bottom}, {"left", left}, {"right", right}})
        if (closest.distance < margin - 1)
            log_.fail(page, std::string("the ") + side + " margin is " + layoutPoints(closest.distance) +
                                " points at " + layoutQuoted(closest.name) + " (a dialog keeps " +
                                layoutPoints(margin) + ")");
}

void LayoutRules::typeRules(mac::Window& window, const std::string& page) {
    // Each family and size with the first text seen in it.
    std::map<std::string, std::vector<std::string>> families;
    std::map<double, std::string> sizes;
    // Blank runs are dropped because nobody sees their font. Sizes are rounded to half points, so
    // 12.98 and 13 are one size, and `try_emplace` keeps the first text as the sample for it.
    auto seen = [&](const mac::Font& font, const std::string& text) {
        if (layoutIsBrand(font) || text.find_first_not_of(" \n") == std::string::npos)
            return;
        families[font.family()].push_back(text);
        sizes.try_emplace(std::round(font.pointSize() * 2) / 2, text);
    };
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        if (view->isHiddenOrHasHiddenAncestor())
            continue;
        if (auto* field = dynamic_cast<mac::TextField*>(view)) {
            // An editable field shows its placeholder while it is empty, so that is the text whose
            // type a reader sees.
            if (field->isEditable()) {
                seen(field->font(),
                     field->stringValue().empty() ? field->placeholderString() : field->stringValue());
                continue;
            }
            // One label can mix fonts, so each run is counted by itself; a run without a font of
            // its own is drawn in the field's.
            const mac::AttributedString text = field->attributedStringValue();
            for (const auto& run : text.runs())
                seen(run.attributes.font.value_or(field->font()), run.text);
        } else if (auto* button = dynamic_cast<mac::Button*>(view); button && !button->title().empty()) {
            seen(button->font(), button->title());
        } else if (auto* segments = dynamic_cast<mac::SegmentedControl*>(view);
                   segments && segments->segmentCount() > 0) {
            seen(segments->font(), segments->label(0));
        } else if (auto* popUp = dynamic_cast<mac::PopUpButton*>(view)) {
            seen(popUp->font(), popUp->titleOfSelectedItem());
        }
    }
    if (families.size() > 1) {
        // The family with the most texts is taken as the window's own, and the others are reported
        // against it. This is why all the texts are kept for each family and not just a sample.
        auto most = std::max_element(families.begin(), families.end(),
                                     [](auto& a, auto& b) { return a.second.size() < b.second.size(); });
        std::string others;
        for (const auto& [family, texts] : families) {
            if (family == most->first)
                continue;
            std::string samples;
            for (size_t i = 0; i < texts.size() && i < 3; ++i)
                samples += (samples.empty() ? "" : ", ") + layoutQuoted(texts[i]);
            others += (others.empty() ? "" : "; ") + family + " for " + samples;
        }
        log_.fail(page, "two type families: " + most->first + ", and " + others);
    }
    std::string odd;
    // Comparing doubles exactly works here because whole and half points have exact binary values
    // and the sizes were rounded to them above.
    for (const auto& [size, text] : sizes)
        if (std::find(std::begin(textStyles), std::end(textStyles), size) == std::end(textStyles))
            odd += (odd.empty() ? "" : ", ") + layoutPoints(size) + " (" + layoutQuoted(text) + ")";
    if (!odd.empty())
        log_.fail(page, "text sizes off the text styles: " + odd);
    if (static_cast<int>(sizes.size()) > maxSizes) {
        std::string all;
        for (const auto& [size, text] : sizes)
            all += (all.empty() ? "" : ", ") + layoutPoints(size);
        log_.fail(page, std::to_string(sizes.size()) + " text sizes (" + all + "); a window keeps to " +
                            std::to_string(maxSizes));
    }
}

void LayoutRules::wordRules(mac::Window& window, const std::string& page) {
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        mac::TextField* field = layoutLabel(*view);
        if (!field || !(field->wraps() || field->maximumNumberOfLines() != 1))
            continue;
        const mac::AttributedString text = field->attributedStringValue();
        const std::string whole = text.string();
        // In a text of fewer than four words, a single word on the last line is hard to avoid.
        if (layoutWords(whole).size() < 4)
            continue;
        const double width = field->titleRect().width();
        // A truncated text is skipped because the last line on the screen isn't the text's end.
        // `leavesWordAlone` gets the width the text is drawn in, not the frame's, since the line
        // breaks depend on it.
        if (text.layout(width, mac::LineBreakMode::byWordWrapping, field->maximumNumberOfLines()).truncated ||
            !BalancedWrap::leavesWordAlone(text, width))
            continue;
        // If the text has no space, `find_last_of` gives `npos`, adding 1 wraps to 0, and the
        // whole text is quoted.
        log_.fail(page, "a word alone on the last line: " +
                            layoutQuoted(whole.substr(whole.find_last_of(' ') + 1)) + " in " +
                            layoutQuoted(whole));
    }
}

void LayoutRules::nameRules(mac::Window& window, const std::string& page) {
    const auto views = WindowChecks::allViews(window.contentView());
    // What the window's controls are called, hidden ones too (a button that shows later).
    std::set<std::string> titles;
    for (mac::View* view : views) {
        // Titles are trimmed as the words of a text are, so a button "Allow…" is found under
        // "Allow".
        if (auto* button = dynamic_cast<mac::Button*>(view); button && !button->title().empty())
            titles.insert(layoutTrimmed(button->title()));
        if (auto* segments = dynamic_cast<mac::SegmentedControl*>(view))
            for (int i = 0; i < segments->segmentCount(); ++i)
                titles.insert(segments->label(i));
        if (dynamic_cast<mac::Control*>(view) && !view->accessibilityLabel().empty())
            titles.insert(layoutTrimmed(view->accessibilityLabel()));
    }
    // A set, so a sentence that stands in several labels is examined once.
    std::set<std::string> texts;
    for (mac::View* view : views)
        if (mac::TextField* field = layoutLabel(*view))
            texts.insert(field->stringValue());
    // A settings page remembers its texts, for the texts elsewhere that send the reader there.
    const std::string settings = "Settings \u203a ";
    if (page.starts_with(settings)) {
        // Cuts a bracketed addition off the page's name: "Settings › General (dark)" gives
        // "General". Without a bracket the length wraps to a huge number, which `substr` clamps to
        // the end of the string.
        const std::string name = page.substr(settings.size(), page.find(" (") - settings.size());
        // Texts are added, not replaced, so checking the same settings page again in another state
        // widens what is known of it.
        auto& known = settingsTexts_[name];
        known.insert(texts.begin(), texts.end());
        known.insert(titles.begin(), titles.end());
    }
    // Shared by all the texts of this check, so a misnamed control is reported once however many
    // sentences use the name.
    std::set<std::string> reported;
    for (const std::string& text : texts) {
        const auto words = layoutWords(text);
        // "click Allow", "press Send Review": the verb, then the control's name in capitals.
        for (size_t i = 0; i + 1 < words.size(); ++i) {
            std::string verb = words[i];
            std::transform(verb.begin(), verb.end(), verb.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            if (verb != "click" && verb != "press" && verb != "choose" && verb != "select")
                continue;
            std::string name;
            for (size_t j = i + 1; j < words.size(); ++j) {
                // In "press Send Review, then wait" the name grows to "Send Review"; the comma
                // makes the trimmed word differ from the original, which ends the name. A small
                // connecting word is kept only between capitalised words, so "Allow for Music"
                // stays whole while "Allow to continue" gives "Allow".
                const std::string word = layoutTrimmed(words[j]);
                const bool connector =
                    word == "for" || word == "to" || word == "and" || word == "&" || word == "of";
                if (!layoutCapitalised(word) &&
                    !(connector && j + 1 < words.size() && !name.empty() && layoutCapitalised(words[j + 1])))
                    break;
                name += (name.empty() ? "" : " ") + word;
                if (word != words[j])
                    break;
            }
            // Three cases need no report: no capitalised name follows the verb, as in "click the
            // button"; the name is a key, as in "press Return"; or a control has exactly this
            // title.
            if (name.empty() || layoutIsKeyName(layoutWords(name)[0]) || titles.count(name))
                continue;
            // A control of this window whose title starts as the name does: the text means it.
            const std::string first = layoutWords(name)[0];
            // If the text says "click Allow Access" and the button reads "Allow", the shared first
            // word ties them together and the difference is reported. A name that no title here
            // starts like is let pass, as it may belong to another window. The insertion succeeds
            // once, so only the first matching title is reported.
            for (const std::string& title : titles)
                if (layoutWords(title).size() > 0 && layoutWords(title)[0] == first &&
                    reported.insert(name).second)
                    log_.fail(page, "the text says " + layoutQuoted(words[i] + " " + name) +
                                        " where the control reads " + layoutQuoted(title) + ": " +
                                        layoutQuoted(text));
        }
        // "Settings › General › Start at login": the page, and the setting as that page calls it.
        for (size_t at = text.find(settings); at != std::string::npos; at = text.find(settings, at + 1)) {
            // macOS's own System Settings is another application's window.
            if (at >= 7 && text.compare(at - 7, 7, "System ") == 0)
                continue;
            std::string rest = text.substr(at + settings.size());
            // In "Settings › General › Start at login." the rest is "General › Start at login.";
            // the second separator is at 7, so the page is "General". Where punctuation comes
            // before a separator, the page's name ends at the punctuation.
            const size_t pageEnd = rest.find(" \u203a ");
            std::string pageName =
                layoutTrimmed(rest.substr(0, std::min(pageEnd, rest.find_first_of(".,;"))));
            // No settings page has been checked yet, so there is nothing to hold the reference
            // against.
            if (settingsTexts_.empty())
                break;
            // `count` is used because indexing would add an empty page under the unknown name, and
            // the next text naming it would then find it.
            if (!settingsTexts_.count(pageName)) {
                log_.fail(page, "the text sends the reader to " +
                                    layoutQuoted("Settings \u203a " + pageName) +
                                    ", which is no settings page: " + layoutQuoted(text));
                continue;
            }
            // Either the text names only a page, or the sentence ends before the next separator,
            // which then belongs to something else.
            if (pageEnd == std::string::npos || rest.find_first_of(".,;") < pageEnd)
                continue;
            // The separator is five bytes long, two spaces and the three bytes of ›, hence the 5.
            // In the example the setting starts at 7 + 5 = 12 and runs to the full stop: "Start at
            // login".
            const std::string setting =
                layoutTrimmed(rest.substr(pageEnd + 5, rest.find_first_of(".,;", pageEnd) - pageEnd - 5));
            if (!settingsTexts_[pageName].count(setting))
                log_.fail(page, "the text names " + layoutQuoted(setting) + ", which the " + pageName +
                                    " page calls otherwise: " + layoutQuoted(text));
        }
    }
}

void LayoutRules::recordPage(mac::Window& window, const std::string& page) {
    if (!window.contentView() || !window.isVisible())
        return;
    PageRecord record{page};
    double titleTop = -1e9;
    for (mac::View* view : WindowChecks::allViews(window.contentView())) {
        if (auto* button = layoutPushButton(*view)) {
            record.buttons = true;
            // If several buttons claim to be the default, the last one in the walk is recorded.
            if (button->isDefaultButton())
                record.primary = layoutInWindow(*button);
        }
        // The title: the highest text of title size.
        if (mac::TextField* field = layoutLabel(*view); field && field->font().pointSize() >= 17) {
            const mac::Rect frame = layoutInWindow(*field);
            if (frame.maxY() <= titleTop)
                continue;
            titleTop = frame.maxY();
            // A centred title is recorded by its middle, since its left edge shifts with its
            // length; any other by its left edge.
            record.title = mac::Point{
                field->alignment() == mac::TextAlignment::center ? frame.midX() : frame.minX(), frame.maxY()};
        }
    }
    // Measured from the window's top left, as a person reads a page.
    const mac::Rect area = layoutInWindow(*window.contentView());
    // Window coordinates start at the bottom, so in a window that changes height between pages a
    // fixed button would seem to move. In a content area 400 high, a button whose top is at 60
    // gets 340, and from here on `minY` of the record means its distance from the top.
    if (record.primary)
        record.primary = mac::Rect{record.primary->minX(), area.maxY() - record.primary->maxY(),
                                   record.primary->width(), record.primary->height()};
    if (record.title)
        record.title = mac::Point{record.title->x, area.maxY() - record.title->y};
    // The window's address serves only as a key; `finishPages` doesn't look into the window. The
    // order of the calls is kept, and it makes the first page recorded the reference for the
    // title.
    pages_[&window].push_back(record);
}

void LayoutRules::finishPages() {
    for (const auto& [window, records] : pages_) {
        if (records.size() < 2)
            continue;
        // The part before the separator names the whole series of pages; a page name without one
        // is used in full.
        const std::string name = records[0].page.substr(0, records[0].page.find(" \u203a "));
        // The first page with a primary button sets the position the others are compared with.
        // Counting first is necessary because the test for a missing button needs the total.
        const PageRecord* withPrimary = nullptr;
        size_t primaries = 0;
        for (const PageRecord& r : records)
            if (r.primary) {
                ++primaries;
                if (!withPrimary)
                    withPrimary = &r;
            }
        std::string tops, titles;
        bool moved = false, titleMoved = false;
        for (const PageRecord& r : records) {
            if (r.primary && withPrimary) {
                const mac::Rect& a = *r.primary;
                const mac::Rect& b = *withPrimary->primary;
                // A button may grow with its title as long as its middle or its right edge stays
                // put. If it goes from 80 to 100 wide with its right edge at 460, its middle moves
                // from 420 to 410 but it doesn't count as moved. A different top always does.
                moved = moved || std::abs(a.minY() - b.minY()) > 1 ||
                        (std::abs(a.midX() - b.midX()) > 1 && std::abs(a.maxX() - b.maxX()) > 1);
                tops += (tops.empty() ? "" : ", ") + layoutPoints(a.minY()) + " on " + layoutQuoted(r.page);
            } else if (withPrimary && r.buttons && 2 * primaries >= records.size()) {
                // Reached only if the page has some push button and at least half of the pages
                // have a primary one, so 2 of 4 is enough. A series that mostly does without one
                // isn't faulted, nor is a page with no buttons.
                log_.fail(name,
                          layoutQuoted(r.page) + " has no primary button where the other pages have one");
            }
            if (r.title && records[0].title) {
                // A slip, as in a column: a page laid out otherwise on purpose (a list beside
                // its title) stands far off.
                const double off = std::abs(r.title->x - records[0].title->x);
                titleMoved = titleMoved || (off > 1 && off < indent);
                titles +=
                    (titles.empty() ? "" : ", ") + layoutPoints(r.title->x) + " on " + layoutQuoted(r.page);
            }
        }
        if (moved)
            log_.fail(name, "the primary button moves from page to page: its top at " + tops);
        if (titleMoved)
            log_.fail(name, "the page title moves from page to page: its left edge at " + titles);
    }
    // Starts the next series afresh; otherwise its pages would be compared with these and the same
    // failures logged again.
    pages_.clear();
}

}  // namespace cv
