/*
 * Writes AppleScript text for Finder, runs it and turns the replies into plain values. A reading
 * goes through `readingScript` and `desktopFrom`; moves go out through `movesScript`, and
 * `movesDone` maps the answer back to the list sent, so list and reply must belong together.
 * Stacks and the grid spacing come from Finder's stored preferences instead, without a script.
 */
#include "main/finder/DesktopScripting.h"

#include <cmath>

#include "platform/Preferences.h"

namespace cv::DesktopScripting {

namespace {

constexpr const char* finderID = "com.apple.finder";

// `setArrangement` pastes its text into a script as code, not as a quoted string, so only these
// exact spellings get through.
const char* const arrangements[] = {"not arranged",
                                    "snap to grid",
                                    "arranged by name",
                                    "arranged by modification date",
                                    "arranged by creation date",
                                    "arranged by size",
                                    "arranged by kind",
                                    "arranged by label"};

// Builds a script that moves icons in one go: every move in its own error trap, the index of
// each move that went through appended to the list the script answers.
std::string movesScript(const std::vector<Move>& moves, bool snapFirst, long (*whole)(double)) {
    // The switch to snap to grid stands outside the error traps, so its failure ends the script
    // before a move is tried. Within a trap the index is appended after the position is set, so a
    // move that fails never reaches `done`.
    std::string s = "set done to {}\ntell application \"Finder\"";
    if (snapFirst)
        s += "\nset arrangement of icon view options of window of desktop to snap to grid";
    for (size_t i = 0; i < moves.size(); ++i) {
        const Move& m = moves[i];
        s += "\ntry\nset desktop position of item \"" + escape(m.name) + "\" of desktop to {" +
             std::to_string(whole(m.position.x)) + ", " + std::to_string(whole(m.position.y)) +
             "}\nset end of done to " + std::to_string(i + 1) + "\nend try";
    }
    return s + "\nend tell\nreturn done";
}

// 190.5 becomes 191 here and 190 in `truncated`; -0.5 becomes -1 here and 0 there.
long rounded(double v) {
    return std::lround(v);
}

long truncated(double v) {
    return static_cast<long>(std::trunc(v));
}

// Finder's desktop view settings, empty when Finder stores none.
mac::PrefValue::Dictionary desktopSettings() {
    // Returned as a copy; callers hold it in a local, since the iterators and references they take
    // point into it.
    auto value = mac::Preferences::domain(mac::Preferences::finderDomain).value("DesktopViewSettings");
    if (value && value->asDictionary())
        return *value->asDictionary();
    return {};
}

}  // namespace

const std::string& readingScript() {
    // The order of the five answers is what `desktopFrom` relies on. Names, classes and positions
    // are parallel lists, matched by index. Classes are turned into text one by one, because the
    // reply is compared with the word "folder".
    static const std::string script =
        "tell application \"Finder\"\n"
        "  set o to icon view options of window of desktop\n"
        "  set arr to arrangement of o as text\n"
        "  set sz to icon size of o\n"
        "  set ns to name of every item of desktop\n"
        "  set cs to class of every item of desktop\n"
        "  set ps to desktop position of every item of desktop\n"
        "end tell\n"
        "set ks to {}\n"
        "repeat with k from 1 to count of cs\n"
        "  set end of ks to ((item k of cs) as text)\n"
        "end repeat\n"
        "return {arr, sz, ns, ks, ps}";
    return script;
}

std::optional<Desktop> desktopFrom(const mac::ScriptResult& reply) {
    if (reply.error || !reply.value || !reply.value->list() || reply.value->list()->size() != 5)
        return std::nullopt;
    const auto& parts = *reply.value->list();
    Desktop desktop;
    if (const auto* text = parts[0].text())
        desktop.arrangement = *text;
    desktop.iconSize = static_cast<double>(parts[1].integer().value_or(64));
    // Whatever names neither of the two free arrangements counts as sorted: "arranged by name"
    // does, and so does an empty text left by a reply without one.
    desktop.sortedByFinder = desktop.arrangement.find("not arranged") == std::string::npos &&
                             desktop.arrangement.find("snap to grid") == std::string::npos;
    const auto* names = parts[2].list();
    const auto* classes = parts[3].list();
    const auto* positions = parts[4].list();
    // Without names or positions the reading still carries the arrangement and icon size, with no
    // items. Missing classes are tolerated: the items then count as files.
    if (!names || !positions)
        return desktop;
    for (size_t k = 0; k < names->size(); ++k) {
        const std::string* name = (*names)[k].text();
        if (!name || k >= positions->size())
            continue;
        const auto* xy = (*positions)[k].list();
        if (!xy || xy->size() != 2)
            continue;
        const std::string* cls = classes && k < classes->size() ? (*classes)[k].text() : nullptr;
        Item item;
        item.name = *name;
        item.isFolder = cls && *cls == "folder";
        // A coordinate that is not an integer counts as 0; the item is kept.
        item.position = {static_cast<double>((*xy)[0].integer().value_or(0)),
                         static_cast<double>((*xy)[1].integer().value_or(0))};
        desktop.items.push_back(std::move(item));
    }
    return desktop;
}

std::optional<Desktop> readDesktop() {
    return desktopFrom(mac::AppleScript::run(readingScript()));
}

std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Working byte by byte suits UTF-8, where no byte of a longer character equals a backslash or
    // a quote.
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out;
}

std::string moveScript(const std::vector<Move>& moves, bool snapFirst) {
    return movesScript(moves, snapFirst, rounded);
}

// `count` is the length of the list that was sent. Indexes outside 1 to `count` are dropped, and
// so are those that do not rise, which keeps duplicates out. For three moves, a reply of {1, 3, 3,
// 4} gives {0, 2}.
std::vector<size_t> movesDone(const mac::ScriptValue& reply, size_t count) {
    std::vector<size_t> done;
    const auto* list = reply.list();
    if (!list)
        return done;
    for (const auto& entry : *list) {
        auto index = entry.integer();
        if (!index || *index < 1 || static_cast<size_t>(*index) > count)
            continue;
        size_t at = static_cast<size_t>(*index - 1);
        if (done.empty() || done.back() < at)
            done.push_back(at);
    }
    return done;
}

MoveOutcome sendMoves(const std::vector<Move>& moves, bool snapFirst) {
    mac::ScriptResult result = mac::AppleScript::run(moveScript(moves, snapFirst));
    MoveOutcome outcome;
    // An error here means the script as a whole stopped, so `done` stays empty. Single moves that
    // failed raise no error; they are just absent from `done`.
    if (result.error) {
        outcome.error = result.error->message.value_or("Finder didn't accept the change");
        return outcome;
    }
    if (result.value)
        outcome.done = movesDone(*result.value, moves.size());
    return outcome;
}

void setPositions(const std::vector<Move>& moves) {
    if (moves.empty())
        return;
    // The arrangement is left as it is, and a failing move does not keep the later ones from being
    // tried.
    mac::AppleScript::run(movesScript(moves, false, truncated));
}

bool isArrangement(const std::string& text) {
    for (const char* a : arrangements)
        if (text == a)
            return true;
    return false;
}

void setArrangement(const std::string& arrangement) {
    if (!isArrangement(arrangement))
        return;
    mac::AppleScript::run(
        "tell application \"Finder\" to set arrangement of icon view options of window of "
        "desktop to " +
        arrangement);
}

Permission permissionFrom(int32_t code) {
    // Codes without a case of their own end as `unknown`, so callers need not handle raw numbers.
    switch (code) {
        case mac::AppleScript::permitted:
            return Permission::allowed;
        case mac::AppleScript::notPermitted:
            return Permission::notAllowed;
        case mac::AppleScript::wouldRequireConsent:
            return Permission::notAskedYet;
        case mac::AppleScript::applicationNotRunning:
            return Permission::finderNotRunning;
        default:
            return Permission::unknown;
    }
}

Permission permission(bool ask) {
    return permissionFrom(mac::AppleScript::permissionToAutomate(finderID, ask));
}

bool stacksOn() {
    auto settings = desktopSettings();
    auto it = settings.find("GroupBy");
    // A missing key or a value that is not text counts as Stacks off.
    if (it == settings.end() || !it->second.asText())
        return false;
    const std::string& groupBy = *it->second.asText();
    return !groupBy.empty() && groupBy != "None";
}

double gridSpacing() {
    auto settings = desktopSettings();
    auto it = settings.find("IconViewSettings");
    // The fallback applies at either level: no icon settings at all, or settings without a numeric
    // spacing.
    if (it == settings.end() || !it->second.asDictionary())
        return 54;
    const auto& icons = *it->second.asDictionary();
    auto spacing = icons.find("gridSpacing");
    if (spacing == icons.end() || !spacing->second.asNumber())
        return 54;
    return *spacing->second.asNumber();
}

}  // namespace cv::DesktopScripting
