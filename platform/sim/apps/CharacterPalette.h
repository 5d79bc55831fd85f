#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sim/apps/SystemApps.h"

namespace mac::sim {

// The emoji and symbols picker (Control+Command+Space): a search field over a grid of
// characters. Typing narrows the grid by the characters' names; a click on a character (or
// Return, for the first one shown) types it into the application that had the keyboard, as the
// picker does; Escape clears the search and then closes it, and a click elsewhere closes it.
class CharacterPalette : public SystemPanel {
  public:
    static constexpr double cell = 36;
    static constexpr int columns = 8;
    static constexpr double gridTop = 76;

    struct Character {
        const char* text;
        const char* name;
    };

    CharacterPalette();
    // The characters the grid shows now, in order.
    std::vector<Character> shown() const;

    void keyEvent(const Event& event) override;
    void mouseEvent(uint32_t window, Point local, const Event& event) override;

  protected:
    void paint(cairo_t* cr, double width, double height) const override;

  private:
    void type(const Character& c);
};

}  // namespace mac::sim
