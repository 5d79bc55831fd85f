#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mac {
class Window;
class Menu;
class MenuItem;
}  // namespace mac

namespace mac::sim {

// Scripted answers for the simulated user: when a modal window starts its run, or a menu opens,
// the oldest waiting answer acts on it, as the user would with the mouse. Without an answer a
// modal run waits on the run loop and a menu stays open until chosen from or cancelled.
class ModalScript {
  public:
    using WindowAnswer = std::function<void(Window&)>;
    // Any action on the modal window; it normally ends with a button press.
    static void answerWindow(WindowAnswer answer);
    // Presses the button with this title (through its press action), after ticking the
    // suppression check box and typing into the first text field when asked.
    static void pressButton(const std::string& title, bool tickSuppression = false,
                            std::optional<std::string> typeText = std::nullopt);

    // For open and save panels: choose these paths and confirm (a save panel takes one path:
    // its folder and name), or cancel.
    static void choosePaths(std::vector<std::string> paths);
    static void cancelPanel();

    using MenuAnswer = std::function<mac::MenuItem*(mac::Menu&)>;
    // Chooses from the next menu that opens: the item the answer returns, or nothing.
    static void answerMenu(MenuAnswer answer);
    static void chooseMenuItem(const std::string& title);

    // The process is quitting (a signal, the screen's window closed, the end of the run): every
    // modal run ends with the abort response, as does any begun later, until `reset`. An aborted
    // run is no answer.
    static void endModalRuns();

    static size_t pendingWindowAnswers();
    static size_t pendingMenuAnswers();
    static void reset();

    // Used by the toolkit.
    static std::optional<WindowAnswer> takeWindowAnswer();
    static std::optional<MenuAnswer> takeMenuAnswer();
};

}  // namespace mac::sim
