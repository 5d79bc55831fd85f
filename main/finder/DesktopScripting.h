#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/AppleScript.h"
#include "platform/Geometry.h"

namespace cv {

// How the desktop order talks to Finder: the script that reads the whole desktop, the script
// that moves icons, the two small ones that put the desktop back, the permission to send Apple
// events to Finder, and Finder's preferences for the desktop's view. Each call blocks its
// thread until Finder has answered; no state is kept. Positions are in Finder's desktop
// coordinates: points from the top-left corner of the main screen, y downward.
namespace DesktopScripting {

// One desktop item as Finder reports it.
struct Item {
    std::string name;
    bool isFolder = false;
    mac::Point position;
    bool operator==(const Item&) const = default;
};

// One reading of the desktop.
struct Desktop {
    std::vector<Item> items;  // in Finder's order
    double iconSize = 64;
    // Finder keeps the desktop sorted itself; positions set by a script only stay once the
    // arrangement is switched to snap to grid.
    bool sortedByFinder = false;
    std::string arrangement;  // "not arranged", "snap to grid", "arranged by name", ...
};

// May this application send Apple events to Finder?
enum class Permission { allowed, notAllowed, notAskedYet, finderNotRunning, unknown };

// One icon to move and where to.
struct Move {
    std::string name;
    mac::Point position;
};

// What Finder made of a move script: the moves it carried out (their indexes in the list
// sent), or the error that stopped the whole script.
struct MoveOutcome {
    std::vector<size_t> done;
    std::optional<std::string> error;
};

// The reading script, and its reply made into a reading (nothing for a missing, failed or
// malformed reply; malformed entries inside a good reply are skipped one by one).
const std::string& readingScript();
std::optional<Desktop> desktopFrom(const mac::ScriptResult& reply);
std::optional<Desktop> readDesktop();

// The text made safe inside double quotes of a script: backslashes doubled, then double
// quotes escaped. Names reach Finder as string data this way, never as script.
std::string escape(std::string_view text);

// The script that moves icons, each move in its own error trap; it answers the indexes
// (from 1) of the moves Finder carried out. With `snapFirst` it begins by switching the
// desktop to snap to grid. Coordinates are rounded, halves away from zero.
std::string moveScript(const std::vector<Move>& moves, bool snapFirst);
// The indexes (from 0) of the moves a reply of the move script names.
std::vector<size_t> movesDone(const mac::ScriptValue& reply, size_t count);
MoveOutcome sendMoves(const std::vector<Move>& moves, bool snapFirst);

// Puts icons where they are asked to be, coordinates cut toward zero; nothing for an empty
// list; the outcome is ignored.
void setPositions(const std::vector<Move>& moves);
// Sets the desktop's arrangement when the text is one of Finder's eight; ignores the outcome.
void setArrangement(const std::string& arrangement);
// The eight arrangements Finder knows.
bool isArrangement(const std::string& text);

Permission permissionFrom(int32_t code);
// With `ask` the system may show its consent prompt and answers once the user has.
Permission permission(bool ask);

// Finder's "DesktopViewSettings": Stacks on ("GroupBy" a text other than empty and "None"),
// and the grid spacing of "IconViewSettings" (54 when missing).
bool stacksOn();
double gridSpacing();

}  // namespace DesktopScripting

}  // namespace cv
