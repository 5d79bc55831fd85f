#include "main/core/clipboard/ClipboardHistory.h"

#include <algorithm>

#include "main/core/app/BreakTable.h"
#include "main/core/app/Coordinates.h"
#include "main/core/clipboard/ClipRow.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Usage.h"
#include "main/core/keys/EventFlags.h"
#include "main/core/keys/KeyTarget.h"
#include "main/core/keys/PostedEvents.h"
#include "main/core/look/ClosureButton.h"
#include "main/core/look/DarkPanel.h"
#include "main/core/look/RoundedMask.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "platform/Cursor.h"
#include "platform/KeyCodes.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/VisualEffectView.h"
#include "platform/ui/Window.h"

namespace cv {

namespace {

bool isBlank(std::string_view s) {
    return s.find_first_not_of(" \t\n\r\v\f") == std::string_view::npos;
}

// Cuts UTF-8 text to its first `count` characters.
std::string firstCharacters(const std::string& s, size_t count) {
    size_t chars = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (chars == count)
                return s.substr(0, i);
            ++chars;
        }
    }
    return s;
}

// The next line break at or after `from` as its byte offset and length: a line feed, carriage
// return, vertical tab or form feed, or the line and paragraph separators U+2028 and U+2029,
// found as whole characters so no multi-byte character is ever cut. The end of the text when
// there is none.
std::pair<size_t, size_t> lineBreak(std::string_view s, size_t from) {
    for (size_t i = from; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '\n' || c == '\r' || c == '\v' || c == '\f')
            return {i, 1};
        if (s.compare(i, 3, "\u2028") == 0 || s.compare(i, 3, "\u2029") == 0)
            return {i, 3};
    }
    return {s.size(), 1};
}

}  // namespace

std::string ClipboardPanelContent::offText() {
    return "Clipboard history is off. Turn it on to keep the last " +
           std::to_string(ClipboardHistory::limit) + " things you copy (in memory only).";
}

ClipboardHistory::ClipboardHistory(FixSwitches& switches, Usage& usage, Shortcuts& shortcuts)
    : switches_(switches),
      usage_(usage),
      shortcuts_(shortcuts),
      lastChange_(mac::Pasteboard::general().changeCount()) {}

ClipboardHistory::~ClipboardHistory() {
    for (auto* timer : {&timer_, &pasteTimer_})
        if (*timer)
            (*timer)->invalidate();
}

void ClipboardHistory::fixSwitched(Fix fix, bool) {
    if (fix == Fix::clipboardHistory)
        settingChanged();
}

void ClipboardHistory::settingChanged() {
    if (switches_.isSwitchedOn(Fix::clipboardHistory)) {
        if (timer_)
            return;
        lastChange_ = mac::Pasteboard::general().changeCount();
        timer_ = mac::mainLoop().scheduleTimer(
            pollInterval, true, [this](mac::Timer&) { poll(); }, mac::RunLoopMode::defaultMode,
            pollTolerance);
        return;
    }
    if (timer_) {
        timer_->invalidate();
        timer_.reset();
    }
    items_.clear();
    if (isOpen_)
        close();
}

void ClipboardHistory::poll() {
    auto pasteboard = mac::Pasteboard::general();
    const int64_t count = pasteboard.changeCount();
    if (count == lastChange_)
        return;
    lastChange_ = count;
    // A copy made while paused or in an excluded application is passed over for good.
    if (!switches_.isOn(Fix::clipboardHistory))
        return;
    record(pasteboard);
}

void ClipboardHistory::record(const mac::Pasteboard& pasteboard) {
    for (const auto& type : pasteboard.types())
        if (std::find(privateTypes.begin(), privateTypes.end(), type) != privateTypes.end())
            return;
    auto text = pasteboard.string();
    if (!text || isBlank(*text))
        return;
    if (BreakTable::isBroken(FeatureBreak::clipboardHistory))
        return;
    std::erase(items_, *text);
    items_.push_front(*text);
    while (items_.size() > limit)
        items_.pop_back();
}

void ClipboardHistory::ignoreCurrent() {
    lastChange_ = mac::Pasteboard::general().changeCount();
}

void ClipboardHistory::putBack(std::deque<std::string> items) {
    if (!isRecording())
        return;
    items_ = std::move(items);
    while (items_.size() > limit)
        items_.pop_back();
    ignoreCurrent();
}

std::string ClipboardHistory::rowLabel(std::string_view clip) {
    // Every non-empty line, joined, until the label is past the cut: only as much of the clip is
    // read as the row can show, however long it is.
    const size_t budget = 4 * (labelLimit + 1);
    std::string label;
    size_t start = std::min(clip.size(), clip.find_first_not_of(" \t"));
    while (start < clip.size() && label.size() < budget) {
        const std::string_view window = clip.substr(start, budget);
        const auto [end, length] = lineBreak(window, 0);
        if (end > 0)
            label += (label.empty() ? "" : " ⏎ ") + std::string(window.substr(0, end));
        start += end + length;
    }
    const size_t first = label.find_first_not_of(" \t");
    if (first == std::string::npos)
        return "";
    label = label.substr(first, label.find_last_not_of(" \t") - first + 1);
    const std::string cut = firstCharacters(label, labelLimit);
    if (cut.size() == label.size())
        return cut;
    // A cut label ends with "…" in its last place.
    return firstCharacters(cut, labelLimit - 1) + "…";
}

ClipboardPanelContent ClipboardHistory::contentFor(const std::deque<std::string>& items, bool on) {
    ClipboardPanelContent c;
    if (!on) {
        c.kind = ClipboardPanelContent::Kind::off;
        c.height = 128;
        return c;
    }
    if (items.empty()) {
        c.kind = ClipboardPanelContent::Kind::empty;
        c.height = 80;
        return c;
    }
    c.kind = ClipboardPanelContent::Kind::list;
    const int shown = std::min<int>(static_cast<int>(items.size()), ClipboardPanelContent::visibleRows);
    c.listHeight = shown * ClipboardPanelContent::rowPitch;
    c.height = c.listHeight + 42;
    c.showsScroller = items.size() >= 10;
    for (const auto& item : items)
        c.rows.push_back(rowLabel(item));
    return c;
}

mac::Point ClipboardHistory::placement(mac::Point pointer, const mac::Rect& v, double h) {
    const double w = ClipboardPanelContent::width;
    const double x = std::min(std::max(pointer.x - w / 2, v.minX() + 8), v.maxX() - w - 8);
    const double y = std::min(std::max(pointer.y - h - 12, v.minY() + 8), v.maxY() - h - 8);
    return {x, y};
}

void ClipboardHistory::open() {
    if (isOpen_) {
        close();
        return;
    }
    auto screens = mac::Screens::all();
    if (screens.empty())
        return;
    const mac::Point pointer =
        Coordinates::flip(mac::Cursor::location(), Coordinates::primaryHeight(screens));
    const mac::ScreenInfo* screen = &screens.front();
    for (const auto& s : screens)
        if (s.frame.contains(pointer)) {
            screen = &s;
            break;
        }
    const bool on = switches_.isOn(Fix::clipboardHistory);
    content_ = contentFor(items_, on);
    // The rows shown are the rows acted on, whatever is copied while the panel is open.
    shown_ = on ? std::vector<std::string>(items_.begin(), items_.end()) : std::vector<std::string>{};
    frame_ = {placement(pointer, screen->visibleFrame, content_.height),
              {ClipboardPanelContent::width, content_.height}};
    showPanel(frame_.origin);
    isOpen_ = true;
    keysChanged();
    select(0);
}

void ClipboardHistory::showPanel(mac::Point origin) {
    using mac::Rect;
    const double w = ClipboardPanelContent::width, h = content_.height;
    if (!panel_) {
        panel_ = makeDarkPanel(Rect{origin, {w, h}}, mac::WindowLevel::popUpMenu);
        panel_->setCanBecomeKey(false);
    }
    auto container = std::make_shared<mac::View>(Rect{0, 0, w, h});
    rows_.clear();
    offRow_.reset();
    const auto white = mac::Color::whiteColor();
    switch (content_.kind) {
        case ClipboardPanelContent::Kind::list: {
            const double m = content_.listHeight;
            auto header = mac::TextField::label(ClipboardPanelContent::header);
            header->setFont(mac::Font::system(11, mac::FontWeight::medium));
            header->setTextColor(mac::Color::white(1, 0.6));
            // Its text in line with the clips' texts.
            header->setFrame({10 + ClipRow::textInset, m + 16, 340, 16});
            container->addSubview(header);
            const double pitch = ClipboardPanelContent::rowPitch;
            const size_t n = content_.rows.size();
            auto list = std::make_shared<FlippedListView>(Rect{0, 0, 360, n * pitch});
            for (size_t i = 0; i < n; ++i) {
                auto row =
                    std::make_shared<ClipRow>(Rect{0, i * pitch, 360, ClipRow::height}, content_.rows[i],
                                              [this, i] { paste(static_cast<int>(i)); });
                list->addSubview(row);
                rows_.push_back(row);
            }
            auto scroll = std::make_shared<mac::ScrollView>(Rect{10, 10, 360, m});
            scroll->setDrawsBackground(false);
            scroll->setHasVerticalScroller(content_.showsScroller);
            scroll->setDocumentView(list);
            container->addSubview(scroll);
            break;
        }
        case ClipboardPanelContent::Kind::empty: {
            auto label = mac::TextField::label(ClipboardPanelContent::emptyText);
            label->setFont(mac::Font::system(13));
            label->setTextColor(white);
            label->setFrame({18, 30, 344, 20});
            container->addSubview(label);
            break;
        }
        case ClipboardPanelContent::Kind::off: {
            auto label = mac::TextField::wrappingLabel(ClipboardPanelContent::offText());
            label->setFont(mac::Font::system(13));
            label->setTextColor(white);
            label->setFrame({18, 54, 344, 54});
            container->addSubview(label);
            offRow_ = ClosureButton::make("Turn On", [this] {
                switches_.setOn(Fix::clipboardHistory, true);
                close();
            });
            offRow_->setBezelStyle(mac::BezelStyle::push);
            offRow_->setFrame({262, 14, 100, 30});
            container->addSubview(offRow_);
            break;
        }
    }
    auto background = std::make_shared<mac::VisualEffectView>(Rect{0, 0, w, h});
    background->setMaterial(mac::Material::hudWindow);
    background->setBlendingMode(mac::BlendingMode::behindWindow);
    background->setState(mac::VisualEffectState::active);
    background->setMaskImage(roundedMask(16));
    background->addSubview(container);
    panel_->setContentView(background);
    panel_->setContentSize({w, h});
    panel_->setFrameOrigin(origin);
    panel_->orderFrontRegardless();
}

void ClipboardHistory::close() {
    isOpen_ = false;
    keysChanged();
    content_.rows.clear();
    shown_.clear();
    rows_.clear();
    if (panel_)
        panel_->orderOut();
}

void ClipboardHistory::select(int index) {
    const int rows = static_cast<int>(content_.rows.size());
    if (rows == 0)
        return;
    selected_ = std::clamp(index, 0, rows - 1);
    for (size_t i = 0; i < rows_.size(); ++i)
        rows_[i]->setSelected(static_cast<int>(i) == selected_);
    if (selected_ < static_cast<int>(rows_.size())) {
        ClipRow& row = *rows_[selected_];
        if (auto* scroll = mac::enclosingScrollView(row)) {
            const mac::Rect visible = scroll->documentVisibleRect();
            const mac::Rect r = row.frame();
            if (r.minY() < visible.minY())
                scroll->scrollTo({0, r.minY()});
            else if (r.maxY() > visible.maxY())
                scroll->scrollTo({0, r.maxY() - visible.height()});
        }
    }
}

KeyDecision ClipboardHistory::decide(const KeyPress& key, KeyContext& context, InputEnvironment&) {
    if (!isOpen_)
        return KeyDecision::next();
    // The panel's own shortcut pressed again closes it.
    if (shortcuts_.action(key.code, key.flags) == ShortcutAction::clipboardHistory)
        return context.swallow([this] { close(); });
    namespace K = mac::KeyCode;
    // The panel's keys are its own whatever modifiers are held: the person who opened it with
    // Control-Option-V may still hold both while choosing.
    switch (key.code) {
        case K::up:
            return context.swallow([this] { select(selected_ - 1); });
        case K::down:
            return context.swallow([this] { select(selected_ + 1); });
        case K::returnKey:
        case K::enter:
            return context.swallow([this] { paste(selected_); });
        case K::escape:
            return context.swallow([this] { close(); });
        case K::backspace:
        case K::forwardDelete:
            return context.swallow([this] { removeSelected(); });
        default:
            break;
    }
    // Any other key closes the panel and goes on to the application.
    mac::mainLoop().performBlock([this] { close(); });
    return KeyDecision::next();
}

void ClipboardHistory::markKeys(KeyInterest& keys, InputEnvironment&) {
    if (isOpen_)
        keys.addEveryKey();
}

PressDecision ClipboardHistory::pressed(const ButtonPress& press, InputEnvironment&) {
    if (!isOpen_ || press.button != 0 || BreakTable::isBroken(FeatureBreak::clipboardClickOutside))
        return PressDecision::pass();
    return PressDecision::pass([this, at = press.at] { clickedOutside(at); });
}

void ClipboardHistory::removeSelected() {
    const int index = selected_;
    if (index < 0 || index >= static_cast<int>(shown_.size()))
        return;
    std::erase(items_, shown_[index]);
    close();
    if (items_.empty())
        return;
    open();
    select(std::min(index, static_cast<int>(items_.size()) - 1));
}

void ClipboardHistory::clickedOutside(mac::Point point) {
    if (isOpen_ && !frame_.contains(Coordinates::flip(point)))
        close();
}

void ClipboardHistory::paste(int index) {
    if (index < 0 || index >= static_cast<int>(shown_.size()))
        return;
    const std::string clip = shown_[index];
    close();
    usage_.add(Fix::clipboardHistory);
    auto pasteboard = mac::Pasteboard::general();
    pasteboard.clearContents();
    pasteboard.setString(clip);
    lastChange_ = pasteboard.changeCount();
    std::erase(items_, clip);
    items_.push_front(clip);
    if (pasteTimer_)
        pasteTimer_->invalidate();
    // Command-V goes only to the application and field that were in front when the clip was
    // chosen; after a switch in between nothing is pasted anywhere.
    pasteTimer_ =
        mac::mainLoop().scheduleTimer(pasteDelay, false, [target = KeyTarget::front()](mac::Timer&) {
            if (target && target->holds())
                postKeystroke(mac::KeyCode::v, Flag::command);
        });
}

}  // namespace cv
