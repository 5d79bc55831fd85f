#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Font.h"
#include "platform/ui/View.h"

namespace mac {

enum class ControlSize { regular = 0, small = 1, mini = 2, large = 3 };

// Actions that the Edit menu sends to the first responder, and the window actions (File › Close
// Window, Window › Minimize) that go to the key window.
enum class StandardAction { cut, copy, paste, selectAll, undo, redo, performClose, performMiniaturize };

// A view the user acts on: it runs its action (a callback) when used, can be disabled and has a
// size class and a font.
class Control : public View {
  public:
    using Action = std::function<void(Control&)>;

    explicit Control(Rect frame = {});

    void setAction(Action action) { action_ = std::move(action); }
    bool hasAction() const { return action_ != nullptr; }
    // Runs the action as a click would.
    void sendAction();

    bool isEnabled() const { return enabled_; }
    virtual void setEnabled(bool enabled);
    ControlSize controlSize() const { return controlSize_; }
    virtual void setControlSize(ControlSize size);
    const Font& font() const { return font_; }
    virtual void setFont(const Font& font);

    bool isAccessibilityEnabled() const override { return enabled_; }
    bool isAccessibilityElement() const override;
    std::string className() const override { return "Control"; }
    // A click on a control of a window in the background acts as well as bringing the window
    // forward, as a Mac's controls click through.
    bool acceptsFirstMouse() const override { return true; }

    // The Edit menu's actions reach the first responder through this; true when taken.
    virtual bool performStandardAction(StandardAction action) { return false; }

  protected:
    // The standard font of a size class.
    static double fontSizeFor(ControlSize size);

  private:
    Action action_;
    bool enabled_ = true;
    ControlSize controlSize_ = ControlSize::regular;
    Font font_;
};

}  // namespace mac
