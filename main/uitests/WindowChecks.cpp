/*
 * Inspects a window as it stands and sends what it finds to the log as failures or notes.
 * `allViews` flattens the view tree, and the text, width and fold code works on that flat list.
 * `resizeChecks` drives the others: it measures wrapping labels, shrinks the window, checks it,
 * stretches it, checks again, restores the frame and measures once more. The views are borrowed
 * pointers, so a list must not be used after the window's views may have been rebuilt. Code that
 * waits therefore collects them again afterwards.
 */
#include "main/uitests/WindowChecks.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "main/selftest/DetailText.h"
#include "main/settings/FoldRow.h"
#include "main/uitests/ExplorerLog.h"
#include "platform/Screens.h"
#include "platform/ui/Button.h"
#include "platform/ui/Control.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace cv {

namespace {

// Whole points as the log writes them: truncated toward zero.
std::string whole(double value) {
    return std::to_string(static_cast<long long>(value));
}

// Counts the bytes that do not continue a UTF-8 sequence (those not of the form 10xxxxxx), so the
// three bytes of "…" count as one character.
size_t characterCount(const std::string& text) {
    return static_cast<size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool isLabel(mac::View& view) {
    auto* field = dynamic_cast<mac::TextField*>(&view);
    return field && !field->isEditable() && !field->isHiddenOrHasHiddenAncestor();
}

}  // namespace

// Walks with its own stack instead of recursion. Subviews are pushed last to first, so the first
// one is popped next and the order stays that of the tree. A null root gives an empty list, which
// lets callers pass a missing content view.
std::vector<mac::View*> WindowChecks::allViews(mac::View* root) {
    std::vector<mac::View*> out;
    if (!root)
        return out;
    std::vector<mac::View*> stack{root};
    while (!stack.empty()) {
        mac::View* view = stack.back();
        stack.pop_back();
        out.push_back(view);
        const auto& subviews = view->subviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it)
            stack.push_back(it->get());
    }
    return out;
}

// Cuts just before the lead byte of the first character over the limit, never inside a character.
// With "a›b" and a limit of 2 the bytes of "›" at 1 to 3 count once, and the cut falls at byte 4,
// leaving "a›".
std::string WindowChecks::firstCharacters(const std::string& text, size_t limit) {
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        if (count == limit)
            return text.substr(0, i);
        ++count;
    }
    return text;
}

// The mark comes on top of the limit: a cut at 60 gives 61 characters.
std::string WindowChecks::shortened(const std::string& text, size_t limit) {
    std::string first = firstCharacters(text, limit);
    return first.size() < text.size() ? first + "…" : first;
}

std::string WindowChecks::label(mac::View& view) {
    if (std::string own = view.accessibilityLabel(); !own.empty())
        return own;
    if (auto* button = dynamic_cast<mac::Button*>(&view); button && !button->title().empty())
        return button->title();
    // Climbs up to four ancestors and takes the first non-empty read-only text in tree order
    // inside each. The nearest ancestor wins, but within it the text may belong to a neighbouring
    // view.
    mac::View* ancestor = view.superview();
    for (int i = 0; i < 4; ++i) {
        if (ancestor) {
            for (mac::View* inside : allViews(ancestor)) {
                auto* field = dynamic_cast<mac::TextField*>(inside);
                if (field && !field->isEditable() && !field->stringValue().empty())
                    return shortened(field->stringValue(), 50);
            }
            ancestor = ancestor->superview();
        }
    }
    return view.className();
}

std::string WindowChecks::slug(const std::string& text) {
    std::string lowered;
    for (size_t i = 0; i < text.size(); ++i) {
        // "›" is three bytes in UTF-8: two are skipped here and the third by the loop. It leaves
        // no separator of its own, so "A › B" becomes "a-b" through its spaces, while "A›B"
        // becomes "ab".
        if (text.compare(i, 3, "›") == 0) {
            i += 2;
            continue;
        }
        lowered += static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
    }
    std::string out;
    std::string piece;
    // Joins a finished piece with a dash. An empty piece adds nothing, so the run " & " in
    // "Keyboard & Mouse" yields one dash, and separators at either end yield none.
    auto flush = [&] {
        if (piece.empty())
            return;
        if (!out.empty())
            out += "-";
        out += piece;
        piece.clear();
    };
    for (char c : lowered) {
        // Letters and digits stay; bytes of other scripts' letters stay too.
        if (std::isalnum(static_cast<unsigned char>(c)) || (static_cast<unsigned char>(c) & 0x80))
            piece += c;
        else
            flush();
    }
    flush();
    return out;
}

// An invisible window ends the check at once, since its other values would say little. The
// remaining tests are independent, so one call can log several failures.
void WindowChecks::check(mac::Window& window, const std::string& name) {
    if (!window.isVisible()) {
        log_.fail(name, "the window closed or vanished");
        return;
    }
    const mac::Rect frame = window.frame();
    if (frame.size.width < 160 || frame.size.height < 120)
        log_.fail(name, "the window shrank to " + whole(frame.size.width) + "×" + whole(frame.size.height));
    const mac::Size minimum = window.minSize();
    // A minimum width of 1 or less counts as no minimum. One point of slack absorbs rounding in
    // the frame.
    if (minimum.width > 1 && (minimum.width > frame.size.width + 1 || minimum.height > frame.size.height + 1))
        log_.fail(name, "smaller than its own minimum (" + whole(frame.size.width) + "×" +
                            whole(frame.size.height) + " < " + whole(minimum.width) + "×" +
                            whole(minimum.height) + ")");
    bool onScreen = false;
    for (const auto& screen : mac::Screens::all()) {
        // The visible frame leaves out the menu bar and the Dock, so a window lying under them
        // does not count as on screen. More than 80×40 points must show on a single screen; parts
        // on two screens are not added up.
        const mac::Rect overlap = screen.visibleFrame.intersection(frame);
        if (overlap.size.width > 80 && overlap.size.height > 40)
            onScreen = true;
    }
    if (!onScreen)
        log_.fail(name, "off screen at " + mac::rectText(frame));
    if (window.alphaValue() < 0.5)
        log_.fail(name, "see-through (alpha " + DetailText::number(window.alphaValue()) + ")");
    // A titled window whose style offers no close, minimise or zoom button shows none.
    using namespace mac::StyleMask;
    if (window.hasStyle(titled) && !window.hasStyle(closable) && !window.hasStyle(miniaturizable) &&
        !window.hasStyle(resizable)) {
        for (auto button :
             {mac::WindowButton::close, mac::WindowButton::miniaturize, mac::WindowButton::zoom})
            if (!window.isButtonHidden(button)) {
                log_.fail(name, "shows window buttons its style does not offer");
                break;
            }
    }
}

void WindowChecks::checkText(mac::Window& window, const std::string& page) {
    mac::View* content = window.contentView();
    if (!content)
        return;
    // The widths compared below come from layout, so pending layout has to be done first.
    content->layoutSubtreeIfNeeded();
    const auto views = allViews(content);

    std::set<std::string> reported;
    for (mac::View* view : views) {
        auto* field = dynamic_cast<mac::TextField*>(view);
        if (!field || !isLabel(*field))
            continue;
        const std::string text = field->stringValue();
        const double has = field->bounds().size.width;
        if (text.empty() || has <= 4)
            continue;
        // A label that may break into more lines is not cut for being narrower than its text on
        // one line.
        if (field->wraps() || (field->maximumNumberOfLines() == 0 &&
                               field->lineBreakMode() == mac::LineBreakMode::byWordWrapping))
            continue;
        // Four points are added to the text's width and two are allowed as slack: text 100 wide
        // needs 104, so a field of 102 passes and one of 101 is reported.
        const double needs = field->attributedStringValue().size().width + 4;
        if (needs <= has + 2)
            continue;
        // The same text is reported once per call, however many labels show it.
        if (!reported.insert(text).second)
            continue;
        const std::string shown = shortened(text, 60);
        // Clipping drops the end without a sign, which is a failure. In the other modes that get
        // this far it is a note.
        if (field->lineBreakMode() == mac::LineBreakMode::byClipping)
            log_.fail(page,
                      "text cut off: \"" + shown + "\" (needs " + whole(needs) + ", has " + whole(has) + ")");
        else
            log_.note(page, "text shortened with …: \"" + shown + "\"");
    }

    const mac::Rect area = content->bounds();
    std::set<mac::View*> past;
    for (mac::View* view : views) {
        if (view->isHiddenOrHasHiddenAncestor() || view->bounds().size.width <= 20)
            continue;
        // Controls inside a scroll view may lie past the edge and be scrolled into sight, so they
        // are left out.
        if (!dynamic_cast<mac::Control*>(view) || mac::enclosingScrollView(*view))
            continue;
        // Bounds are in a view's own coordinates and must be converted before they can be compared
        // with the content's. With content 500 wide, a right edge at 502 passes and one at 503
        // fails.
        const mac::Rect r = view == content ? view->bounds() : view->convertTo(view->bounds(), content);
        if ((r.maxX() > area.maxX() + 2 || r.minX() < -2) && past.insert(view).second)
            log_.fail(page, label(*view) + " goes past the window's edge (" + whole(r.minX()) + "–" +
                                whole(r.maxX()) + " of " + whole(area.size.width) + ")");
    }
}

void WindowChecks::picture(mac::Window& window, const std::string& name) {
    if (!window.contentView())
        return;
    // Layout comes before drawing, so that the picture shows the window at its present size. A
    // window that renders to nothing gets no file.
    window.layoutIfNeeded();
    const mac::Bitmap bitmap = mac::renderWindow(window, 2);
    if (bitmap.empty())
        return;
    // Errors leave no file and are not logged.
    bitmap.writePNG((pictureFolder_ / (name + ".png")).string());
}

std::map<std::string, double> WindowChecks::wrappedWidths(mac::Window& window) {
    std::map<std::string, double> widths;
    for (mac::View* view : allViews(window.contentView())) {
        auto* field = dynamic_cast<mac::TextField*>(view);
        if (!field || !isLabel(*field) || !field->wraps())
            continue;
        const std::string text = field->stringValue();
        // The text is the key, so of several labels with the same text the last in tree order
        // gives the width.
        if (characterCount(text) > 20)
            widths[text] = field->bounds().size.width;
    }
    return widths;
}

MainTask WindowChecks::expandFolds(mac::Window& window) {
    // The tree is searched afresh after every press, because opening a fold can add views, further
    // folds among them. The limit ends the loop when a fold does not stay open.
    for (int press = 0; press < 40; ++press) {
        FoldRow* closed = nullptr;
        for (mac::View* view : allViews(window.contentView())) {
            auto* row = dynamic_cast<FoldRow*>(view);
            if (row && !row->isOpen()) {
                closed = row;
                break;
            }
        }
        if (!closed)
            co_return;
        closed->accessibilityPerformPress();
        co_await sleepFor(0.25);
    }
}

// The strings are taken by value because the coroutine goes on using them after it has been
// suspended. The window is a reference and must outlive the whole task.
MainTask WindowChecks::resizeChecks(mac::Window& window, std::string name, std::string page) {
    if (!window.hasStyle(mac::StyleMask::resizable))
        co_return;
    const mac::Rect remembered = window.frame();
    if (window.contentView())
        window.contentView()->layoutSubtreeIfNeeded();
    const auto before = wrappedWidths(window);

    // The floor of 200×150 applies to each side on its own: a minimum of 480×100 gives 480×150. It
    // also lies above the 160×120 that `check` demands.
    const mac::Size minimum = window.minSize();
    window.setFrame({remembered.origin, {std::max(200.0, minimum.width), std::max(150.0, minimum.height)}},
                    true);
    co_await sleepFor(0.5);
    check(window, page + " at its smallest size");
    checkText(window, page + " at its smallest size");
    picture(window, name + "-smallest");

    std::optional<mac::ScreenInfo> screen;
    // The screen is looked up by the middle of the shrunken window, with the main screen as
    // fallback when no screen contains that point.
    const mac::Point middle{window.frame().midX(), window.frame().midY()};
    for (const auto& each : mac::Screens::all())
        if (each.frame.contains(middle))
            screen = each;
    if (!screen)
        screen = mac::Screens::main();
    if (screen) {
        const mac::Rect usable = screen->visibleFrame;
        // Leaves 20 points free on all sides: a usable area of 1440×875 gives a window of
        // 1400×835.
        window.setFrame(
            {{usable.minX() + 20, usable.minY() + 20}, {usable.size.width - 40, usable.size.height - 40}},
            true);
        co_await sleepFor(0.5);
        check(window, page + " filling the screen");
    }
    window.setFrame(remembered, true);
    co_await sleepFor(0.3);

    if (window.contentView())
        window.contentView()->layoutSubtreeIfNeeded();
    const auto after = wrappedWidths(window);
    // Labels are matched by text, and those missing afterwards are passed over. A label once 400
    // wide is reported at 397 but not at 398; one that came back wider is not.
    for (const auto& [text, wide] : before) {
        auto it = after.find(text);
        if (it != after.end() && wide > it->second + 2)
            log_.fail(page, "text stayed squeezed after making the window small then back: \"" +
                                shortened(text, 50) + "\" (" + whole(wide) + " wide before, " +
                                whole(it->second) + " after)");
    }
}

}  // namespace cv
