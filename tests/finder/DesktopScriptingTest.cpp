/*
 * Checks both directions of the exchange with Finder: replies are parsed into a desktop, and moves
 * are written as script text whose answer is turned back into indexes. It also covers how system
 * codes map to permissions and which view settings are read from Finder's preferences. The tests
 * walk tables of rows and print the row's label or input when a check fails. Replies are built by
 * hand as ScriptValue lists, so no Finder has to run; only the preference test needs stored state,
 * which it keeps in a temporary home.
 */
#include <gtest/gtest.h>

#include "main/finder/DesktopScripting.h"
#include "platform/Preferences.h"
#include "platform/sim/SimHome.h"

namespace cv {
namespace {

using namespace DesktopScripting;
using mac::ScriptResult;
using mac::ScriptValue;
using L = ScriptValue::List;

// Makes a successful result, with the value set and the error empty. The rows "no result" and "an
// error" build a ScriptResult directly, because they need the value missing.
ScriptResult reply(ScriptValue v) {
    return {std::move(v), std::nullopt};
}

// A reply has five parts in fixed order: arrangement, icon size, names, classes and positions, the
// last three matched by index. A missing part at the end or a reply that is no list gives no
// desktop at all, while a damaged entry costs only its own item. With positions {1}, {10, 20} and
// {1, 2, 3}, only "two" survives, at {10, 20}.
TEST(DesktopReading, RepliesAndTheirMalformedParts) {
    struct Row {
        const char* what;
        ScriptResult result;
        bool reads;
        std::vector<Item> items;
        // 64 is also what the reading falls back to when the reply has no icon size, so rows that
        // leave this out expect the fallback or a plain 64.
        double iconSize = 64;
        bool sorted = false;
    } rows[] = {
        {"a good reply",
         reply(L{"not arranged", 48, L{"a.txt", "Docs"}, L{"document file", "folder"},
                 L{L{66, 73}, L{66, 185}}}),
         true,
         {{"a.txt", false, {66, 73}}, {"Docs", true, {66, 185}}},
         48},
        {"an empty desktop", reply(L{"snap to grid", 64, L{}, L{}, L{}}), true, {}},
        {"sorted by Finder", reply(L{"arranged by name", 64, L{}, L{}, L{}}), true, {}, 64, true},
        {"no arrangement text counts as sorted", reply(L{7, 64, L{}, L{}, L{}}), true, {}, 64, true},
        {"icon size missing", reply(L{"not arranged", ScriptValue(), L{}, L{}, L{}}), true, {}, 64},
        {"positions of one and three numbers drop those items",
         reply(L{"not arranged", 64, L{"one", "two", "three"}, L{"folder", "folder", "folder"},
                 L{L{1}, L{10, 20}, L{1, 2, 3}}}),
         true,
         {{"two", true, {10, 20}}}},
        {"an entry without a name text is skipped",
         reply(L{"not arranged", 64, L{5, "b"}, L{"x", "y"}, L{L{1, 2}, L{3, 4}}}),
         true,
         {{"b", false, {3, 4}}}},
        {"classes missing: not folders; coordinates not numbers: 0",
         reply(L{"not arranged", 64, L{"c"}, ScriptValue(), L{L{"x", 9}}}),
         true,
         {{"c", false, {0, 9}}}},
        {"positions missing: no items",
         reply(L{"not arranged", 64, L{"c"}, L{"folder"}, ScriptValue()}),
         true,
         {}},
        {"four parts", reply(L{"not arranged", 64, L{}, L{}}), false, {}},
        {"not a list", reply(ScriptValue("nope")), false, {}},
        {"no result", ScriptResult{}, false, {}},
        {"an error", ScriptResult{std::nullopt, mac::ScriptError{-1743, "Not authorised"}}, false, {}},
    };
    for (const auto& r : rows) {
        auto d = desktopFrom(r.result);
        ASSERT_EQ(d.has_value(), r.reads) << r.what;
        // Rows that must not read end here, since an empty optional may not be dereferenced below.
        if (!d)
            continue;
        EXPECT_EQ(d->items, r.items) << r.what;
        EXPECT_EQ(d->iconSize, r.iconSize) << r.what;
        EXPECT_EQ(d->sortedByFinder, r.sorted) << r.what;
    }
}

// A backslash and a quote each gain one backslash, and a line break passes through unchanged. The
// two characters \" therefore become four, \\\", which AppleScript reads back as the original two.
TEST(DesktopMoves, NamesAreEscapedAndCoordinatesRounded) {
    struct Row {
        const char* name;
        const char* escaped;
    } names[] = {
        {"plain.txt", "plain.txt"}, {"say \"hi\"", "say \\\"hi\\\""}, {"back\\slash", "back\\\\slash"},
        {"\\\"", "\\\\\\\""},       {"two\nlines", "two\nlines"},
    };
    for (const auto& n : names)
        EXPECT_EQ(escape(n.name), n.escaped) << n.name;

    // Halves round away from zero: 65.5 becomes 66, 65.4 becomes 65 and -0.5 becomes -1. Each move
    // has its own try block, so a refused icon does not stop the ones after it, and its number
    // joins the list only once the position was set.
    EXPECT_EQ(moveScript({{"a \"b\"", {65.5, 65.4}}, {"c", {-0.5, 1000}}}, true),
              "set done to {}\n"
              "tell application \"Finder\"\n"
              "set arrangement of icon view options of window of desktop to snap to grid\n"
              "try\n"
              "set desktop position of item \"a \\\"b\\\"\" of desktop to {66, 65}\n"
              "set end of done to 1\n"
              "end try\n"
              "try\n"
              "set desktop position of item \"c\" of desktop to {-1, 1000}\n"
              "set end of done to 2\n"
              "end try\n"
              "end tell\n"
              "return done");
    // Without moves the script still sets the arrangement and returns an empty list.
    EXPECT_EQ(moveScript({}, true),
              "set done to {}\n"
              "tell application \"Finder\"\n"
              "set arrangement of icon view options of window of desktop to snap to grid\n"
              "end tell\n"
              "return done");
}

// Finder counts moves from 1 and the result counts from 0. With three moves sent, {0, 2, 2, 4,
// "x"} gives {1}: 0 and 4 lie outside 1 to 3, the second 2 is a repeat and the text is no number.
// Stray indexes must not get through, because afterMoves uses such indexes to decide which
// positions change.
TEST(DesktopMoves, TheReplyNamesTheMovesCarriedOut) {
    struct Row {
        const char* what;
        ScriptValue reply;
        std::vector<size_t> done;
    } rows[] = {
        {"all three", L{1, 2, 3}, {0, 1, 2}},
        {"the second refused", L{1, 3}, {0, 2}},
        {"none", L{}, {}},
        {"out of range and repeated indexes", L{0, 2, 2, 4, "x"}, {1}},
        {"not a list", ScriptValue(), {}},
    };
    for (const auto& r : rows)
        EXPECT_EQ(movesDone(r.reply, 3), r.done) << r.what;
}

// Codes without a meaning of their own become unknown, even a positive one such as 1, so only 0
// among these rows counts as allowed.
TEST(DesktopPermission, SystemAnswersMapToPermissions) {
    struct Row {
        int32_t code;
        Permission permission;
    } rows[] = {{0, Permission::allowed},         {-1743, Permission::notAllowed},
                {-1744, Permission::notAskedYet}, {-600, Permission::finderNotRunning},
                {-1, Permission::unknown},        {1, Permission::unknown}};
    for (const auto& r : rows)
        EXPECT_EQ(permissionFrom(r.code), r.permission) << r.code;
}

// A GroupBy text such as "Kind" turns stacks on, while "None" or a number does not. Spacing may be
// stored as an integer or a fraction, but the text "60" is not converted and leaves 54.
TEST(DesktopViewSettings, StacksAndGridSpacingFromFinderPreferences) {
    mac::sim::TemporaryHome home;
    auto finder = mac::Preferences::domain(mac::Preferences::finderDomain);
    using D = mac::PrefValue::Dictionary;
    struct Row {
        const char* what;
        std::optional<mac::PrefValue> settings;
        bool stacks;
        double spacing;
    } rows[] = {
        {"nothing stored", std::nullopt, false, 54},
        {"not a dictionary", mac::PrefValue("Kind"), false, 54},
        {"GroupBy None", D{{"GroupBy", "None"}}, false, 54},
        {"GroupBy empty", D{{"GroupBy", ""}}, false, 54},
        {"GroupBy Kind", D{{"GroupBy", "Kind"}}, true, 54},
        {"GroupBy not text", D{{"GroupBy", 1}}, false, 54},
        {"grid spacing", D{{"IconViewSettings", D{{"gridSpacing", 40.0}}}}, false, 40},
        {"integer spacing", D{{"IconViewSettings", D{{"gridSpacing", 60}}}}, false, 60},
        {"spacing as text", D{{"IconViewSettings", D{{"gridSpacing", "60"}}}}, false, 54},
        {"icon settings not a dictionary", D{{"IconViewSettings", 3}}, false, 54},
    };
    for (const auto& r : rows) {
        // The rows share one home, so a row without settings has to remove the key, or it would
        // read what the row before it stored.
        if (r.settings)
            finder.set("DesktopViewSettings", *r.settings);
        else
            finder.remove("DesktopViewSettings");
        EXPECT_EQ(stacksOn(), r.stacks) << r.what;
        EXPECT_EQ(gridSpacing(), r.spacing) << r.what;
    }
}

}  // namespace
}  // namespace cv
