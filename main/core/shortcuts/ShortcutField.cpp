#include "main/core/shortcuts/ShortcutField.h"

#include <algorithm>
#include <utility>

#include "platform/KeyboardLayout.h"

#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"

namespace cv {

ShortcutField::ShortcutField(ShortcutAction action, Shortcuts& shortcuts) : recorder_(action, shortcuts) {
    setBezelStyle(mac::BezelStyle::push);
    setControlSize(mac::ControlSize::small);
    setFont(mac::Font::monospaced(11, mac::FontWeight::medium));
    setAction([this](mac::Control&) { clicked(); });
    recorder_.changed = [this] {
        if (changed)
            changed();
    };
    recorder_.beep = [] { mac::AppWindows::beep(); };
    recorder_.confirm = [this](const RecorderAlert& question) {
        // The recorder has stopped: the field shows the shortcut it has while the question is
        // open.
        recordingChanged();
        mac::Alert alert;
        alert.messageText = question.message;
        alert.informativeText = question.informative;
        alert.addButton(question.confirmButton);
        alert.addButton("Cancel");
        return alert.runModal() == mac::AlertResponse::firstButton;
    };
    update();
    setFrameSize(intrinsicContentSize());
}

ShortcutField::~ShortcutField() {
    monitor_.reset();
    if (layoutHandler_)
        mac::KeyboardLayout::removeChangeHandler(layoutHandler_);
}

void ShortcutField::clicked() {
    recorder_.clicked();
    recordingChanged();
}

void ShortcutField::recordingChanged() {
    if (recorder_.isRecording() && !monitor_) {
        // The monitor holds the field weakly: a field that is gone lets every key pass.
        std::weak_ptr<mac::View> weak = weak_from_this();
        monitor_ = mac::EventMonitor::addLocalKeyDownMonitor(
            [weak](const mac::KeyEvent& e) -> std::optional<mac::KeyEvent> {
                auto view = weak.lock();
                auto* field = static_cast<ShortcutField*>(view.get());
                if (!field || !field->isRecording())
                    return e;
                // The recorder stops before it asks anything, so the field shows its idle look
                // while a question is open.
                const bool swallowed = field->recorder_.keyDown(e.keyCode, e.modifierFlags);
                field->recordingChanged();
                return swallowed ? std::nullopt : std::optional<mac::KeyEvent>(e);
            });
    } else if (!recorder_.isRecording()) {
        monitor_.reset();
    }
    update();
}

void ShortcutField::update() {
    setTitle(recorder_.title());
    setToolTip(recorder_.toolTip());
    if (recorder_.isRecording()) {
        setBezelColor(mac::Color::controlAccent());
        setContentTintColor(mac::Color::whiteColor());
    } else {
        setBezelColor(std::nullopt);
        setContentTintColor(std::nullopt);
    }
    setNeedsDisplay();
}

mac::Size ShortcutField::intrinsicContentSize() const {
    mac::Size size = Button::intrinsicContentSize();
    size.width = std::max(size.width, minimumWidth);
    return size;
}

void ShortcutField::viewDidMoveToWindow() {
    const bool inWindow = window() != nullptr;
    // Leaving the window while recording hands the keys back to the event tap.
    if (inWindow_ && !inWindow && recorder_.isRecording()) {
        recorder_.removedFromWindow();
        recordingChanged();
    }
    inWindow_ = inWindow;
    // While it shows, the field names its key on the keyboard layout in use.
    if (inWindow && !layoutHandler_) {
        std::weak_ptr<mac::View> weak = weak_from_this();
        layoutHandler_ = mac::KeyboardLayout::addChangeHandler([weak] {
            if (auto view = weak.lock())
                static_cast<ShortcutField*>(view.get())->update();
        });
    } else if (!inWindow && layoutHandler_) {
        mac::KeyboardLayout::removeChangeHandler(std::exchange(layoutHandler_, 0));
    }
    Button::viewDidMoveToWindow();
}

}  // namespace cv
