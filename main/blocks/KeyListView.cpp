/*
 * Turns a KeyList into a view from the inside out: make builds the intro, headings and grids, and
 * keyCaps splits an item's key string into caps and loose words. Rows, grids and the outer stack
 * are given their fitting size once they are filled, since that size depends on what they hold.
 * Colours are chosen once in make and handed down, so dimming reaches the words and the caps' text
 * alike.
 */
#include "main/blocks/KeyListView.h"

#include "main/blocks/InsetView.h"
#include "main/blocks/PageBlocks.h"
#include "main/blocks/WindowPalette.h"
#include "main/core/look/LayerColours.h"
#include "main/core/look/ReadableColours.h"
#include "platform/ui/GridView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace cv::KeyListView {

namespace {

std::shared_ptr<mac::TextField> wrapping(const std::string& text, double size, double width,
                                         const mac::Color& colour) {
    auto label = mac::TextField::wrappingLabel(text);
    label->setSelectable(false);
    label->setFont(mac::Font::system(size));
    label->setTextColor(colour);
    label->setPreferredMaxLayoutWidth(width);
    // The font and the wrapping width must be set before this, as the measured height depends on
    // how many lines the text takes.
    label->setFrameSize(label->intrinsicContentSize());
    return label;
}

std::shared_ptr<mac::View> keyCap(const std::string& keys, const mac::Color& colour) {
    auto label = mac::TextField::label(keys);
    label->setFont(mac::Font::system(11, mac::FontWeight::medium));
    label->setTextColor(colour);
    label->setFrameSize(label->intrinsicContentSize());
    // The cap is 12 wider and 2 higher than its text.
    auto cap = std::make_shared<InsetView>(label, mac::EdgeInsets{1, 6, 1, 6});
    cap->setWantsLayer(true);
    cap->layer()->cornerRadius = 4;
    cap->layer()->borderWidth = 1;
    // Needs the layer made above. The colours go in as dynamic ones, not as values resolved here.
    LayerColours::paint(cap, keyCapFill(), keyCapBorder());
    return cap;
}

// The keys of an entry, each combination on a cap of its own: the entry lists them apart by
// two blanks, with the words between them ("or", "add") left off the caps.
std::shared_ptr<mac::View> keyCaps(const std::string& keys, const mac::Color& colour,
                                   const mac::Color& words) {
    auto row = mac::StackView::make(mac::LayoutAxis::horizontal);
    row->setSpacing(4);
    row->setAlignment(mac::StackAlignment::centre);
    size_t start = 0;
    while (start < keys.size()) {
        size_t end = keys.find("  ", start);
        // The last combination has no blanks after it and runs to the end of the string.
        if (end == std::string::npos)
            end = keys.size();
        std::string part = keys.substr(start, end - start);
        // Steps over the two blanks. After the last combination this passes the end of the string,
        // which ends the loop.
        start = end + 2;
        // "⌃L,  ⌥D" splits into "⌃L," and "⌥D"; the comma belongs to the list and not to the key.
        if (!part.empty() && part.back() == ',')
            part.pop_back();
        if (part.empty())
            continue;
        // "add ⇧": the word, then its key.
        const size_t blank = part.find(' ');
        // For "add ⇧" the blank is at 3 and "add" is all lower-case letters, so it becomes a plain
        // word and "⇧" goes on to the cap. "⌃⌥1 – 9" has a blank too, but "⌃⌥1" fails the letter
        // test and the part stays whole.
        if (blank != std::string::npos &&
            part.substr(0, blank).find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos) {
            auto word = mac::TextField::label(part.substr(0, blank));
            word->setFont(mac::Font::system(11));
            word->setTextColor(words);
            row->addArrangedSubview(word);
            part = part.substr(blank + 1);
        }
        // "or" has no blank in it, so the test above passes it by and it needs its own case.
        if (part == "or") {
            auto word = mac::TextField::label(part);
            word->setFont(mac::Font::system(11));
            word->setTextColor(words);
            row->addArrangedSubview(word);
        } else {
            row->addArrangedSubview(keyCap(part, colour));
        }
    }
    row->setFrameSize(row->fittingSize());
    return row;
}

}  // namespace

// Translucent, so the cap tints whatever lies behind it: white at 10% in dark mode, black at 6% in
// light. The colour is built once and shared by reference.
const mac::Color& keyCapFill() {
    static const mac::Color colour = mac::Color::dynamic([](mac::Appearance a) {
        return isDark(a) ? mac::RGBA{1, 1, 1, 0.10} : mac::RGBA{0, 0, 0, 0.06};
    });
    return colour;
}

const mac::Color& keyCapBorder() {
    static const mac::Color colour = mac::Color::dynamic([](mac::Appearance a) {
        return isDark(a) ? mac::RGBA{1, 1, 1, 0.14} : mac::RGBA{0, 0, 0, 0.10};
    });
    return colour;
}

std::shared_ptr<mac::View> make(const KeyList& list, double width, bool dimmed) {
    auto stack = std::make_shared<mac::StackView>(mac::LayoutAxis::vertical);
    stack->setAlignment(mac::StackAlignment::leading);
    stack->setSpacing(6);
    // `lead` colours the intro, the headings and the loose words between caps; `text` colours the
    // caps and the descriptions.
    const mac::Color lead = dimmed ? mac::Color::tertiaryLabel() : ReadableColours::secondaryText();
    const mac::Color text = dimmed ? mac::Color::tertiaryLabel() : mac::Color::label();
    if (list.intro)
        stack->addArrangedSubview(wrapping(*list.intro, 11, width, lead));
    for (const auto& group : list.groups) {
        if (group.heading) {
            auto heading = mac::TextField::label(upperCased(*group.heading));
            heading->setFont(mac::Font::system(10, mac::FontWeight::semibold));
            heading->setTextColor(lead);
            heading->setFrameSize(heading->intrinsicContentSize());
            stack->addArrangedSubview(heading);
            // Closer than the stack's usual 6, so the heading reads as part of its grid; the 9
            // after the grid sets the next group apart.
            stack->setCustomSpacing(4, *heading);
        }
        auto grid = std::make_shared<mac::GridView>();
        grid->setRowSpacing(5);
        grid->setColumnSpacing(columnGap);
        grid->setXPlacement(mac::GridPlacement::leading);
        grid->setYPlacement(mac::GridPlacement::centre);
        for (const auto& item : group.items)
            grid->addRow({keyCaps(item.keys, text, lead),
                          wrapping(item.what, 11, width - capColumn - columnGap, text)});
        // A fixed width lines up the descriptions of separate groups, as each group has a grid of
        // its own and would otherwise size this column by its own caps.
        grid->setColumnWidth(0, capColumn);
        grid->setFrameSize(grid->fittingSize());
        stack->addArrangedSubview(grid);
        stack->setCustomSpacing(9, *grid);
    }
    stack->setFrameSize(stack->fittingSize());
    return stack;
}

}  // namespace cv::KeyListView
