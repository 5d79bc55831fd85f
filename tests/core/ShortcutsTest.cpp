/*
 * Covers shortcuts from the single value up to lookup and storage. A Shortcut is a key code with
 * masked modifiers, which can be displayed, stored and read back. ShortcutAction lists what can be
 * triggered along with the defaults, and Shortcuts combines those defaults with preferences kept
 * under keys such as shortcut.snapLeft. A missing key means the default and the text none means no
 * shortcut, so the storage tests look at the raw preferences as well as at the results of lookup.
 */
#include "main/core/keys/EventFlags.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "platform/KeyCodes.h"
#include "platform/Preferences.h"
#include "platform/sim/KeyLayout.h"
#include "platform/sim/Scene.h"
#include "tests/core/CoreFixture.h"

namespace cv {
namespace {

using test::CoreFixture;
constexpr uint64_t ctrlOpt = Flag::control | Flag::option;

// Modifiers appear in a fixed order, whatever order the flags were combined in, and bits that are
// not modifiers leave no trace. A code without a known name falls back to its number, including
// values outside the range of key codes such as 70000 and -1.
TEST(ShortcutModel, DisplayAndKeyNames) {
    struct Row {
        int64_t code;
        uint64_t flags;
        const char* display;
    } rows[] = {
        {mac::KeyCode::s, Flag::shift | ctrlOpt, "⌃⌥⇧S"},
        {122, 0, "F1"},
        {mac::KeyCode::left, ctrlOpt | arrowFlags, "⌃⌥←"},
        {mac::KeyCode::e, Flag::command | 0x10000, "⌘E"},
        {mac::KeyCode::escape, Flag::control | Flag::shift, "⌃⇧Esc"},
        {mac::KeyCode::period, ctrlOpt, "⌃⌥."},
        {mac::KeyCode::digits[4], Flag::command, "⌘5"},
        {mac::KeyCode::section, 0, "§"},
        {52, Flag::command, "⌘Key 52"},
        {70000, 0, "Key 70000"},
        {-1, 0, "Key -1"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(Shortcut(row.code, row.flags).display(), row.display) << row.code;
}

// A key is named by what it types on the layout in use, so a label says what the key's cap says.
TEST(ShortcutModel, KeyNamesFollowTheKeyboardLayout) {
    mac::sim::Scene scene;
    // The same code gives different labels: mac::KeyCode::q shows A on the French layout and Q on
    // the US one. Arrows keep their symbol on any layout listed here. Letters are shown in
    // capitals, so é becomes É, while ß stays as it is.
    struct Row {
        const char* layout;
        int64_t code;
        const char* display;
    } rows[] = {
        {"com.apple.keylayout.US", mac::KeyCode::q, "⌘Q"},
        {"com.apple.keylayout.French", mac::KeyCode::q, "⌘A"},
        {"com.apple.keylayout.French", mac::KeyCode::a, "⌘Q"},
        {"com.apple.keylayout.French", 41, "⌘M"},
        {"com.apple.keylayout.French", mac::KeyCode::one, "⌘&"},
        {"com.apple.keylayout.French", mac::KeyCode::two, "⌘É"},
        {"com.apple.keylayout.French", mac::KeyCode::left, "⌘←"},
        {"com.apple.keylayout.German", mac::KeyCode::y, "⌘Z"},
        {"com.apple.keylayout.German", mac::KeyCode::z, "⌘Y"},
        {"com.apple.keylayout.German", 39, "⌘Ä"},
        {"com.apple.keylayout.German", 27, "⌘ß"},
    };
    for (const auto& row : rows) {
        ASSERT_TRUE(mac::sim::KeyLayout::select(row.layout));
        EXPECT_EQ(Shortcut(row.code, Flag::command).display(), row.display) << row.layout << " " << row.code;
    }
    // Leaves the US layout selected, since names expected elsewhere, such as ⌘E, depend on it.
    mac::sim::KeyLayout::select("com.apple.keylayout.US");
}

TEST(ShortcutModel, StoredFormRoundTripsAndRejectsOtherShapes) {
    Shortcut s(mac::KeyCode::v, Flag::shift | ctrlOpt | arrowFlags);
    // The constructor already drops the arrow bits, so equality and the stored form never see
    // them.
    EXPECT_EQ(s.mods, Flag::shift | ctrlOpt);
    EXPECT_EQ(Shortcut::fromStored(s.stored()), s);

    using D = mac::PrefValue::Dictionary;
    // Both fields must be present and be integers: 1.0 is refused as a code although its value is
    // whole. The text none is refused here too, because its meaning of no shortcut belongs to
    // Shortcuts and not to the value itself.
    const mac::PrefValue rejected[] = {
        D{{"code", int64_t{1}}},
        D{{"code", int64_t{1}}, {"mods", "x"}},
        D{{"code", 1.0}, {"mods", int64_t{0}}},
        mac::PrefValue("none"),
        mac::PrefValue(int64_t{1}),
    };
    for (const auto& v : rejected)
        EXPECT_EQ(Shortcut::fromStored(v), std::nullopt);
    // Stored modifiers are masked like any other.
    auto masked = Shortcut::fromStored(D{{"code", int64_t{1}}, {"mods", int64_t(0x10000 | Flag::command)}});
    ASSERT_TRUE(masked);
    EXPECT_EQ(masked->mods, Flag::command);
}

TEST(ShortcutModel, ActionsTable) {
    // Adding or removing an action has to change this count. The loop then checks that each raw
    // value leads back to its own action, which the stored keys rely on.
    ASSERT_EQ(ShortcutAction::allCases.size(), 17u);
    for (ShortcutAction a : ShortcutAction::allCases)
        EXPECT_EQ(ShortcutAction::fromRawValue(a.rawValue()), a);
    // Raw values are matched with their case.
    EXPECT_EQ(ShortcutAction::fromRawValue("SnapLeft"), std::nullopt);
    auto snapping = ShortcutAction::under(Fix::snapping);
    ASSERT_EQ(snapping.size(), 6u);
    EXPECT_EQ(snapping.front(), ShortcutAction::snapLeft);
    EXPECT_EQ(snapping.back(), ShortcutAction::otherScreenRight);
    EXPECT_TRUE(ShortcutAction::under(Fix::homeEnd).empty());
    EXPECT_EQ(ShortcutAction(ShortcutAction::taskManager).defaultShortcut().display(), "⌃⇧Esc");
    EXPECT_EQ(ShortcutAction(ShortcutAction::openFinder).defaultShortcut().display(), "⌘E");
}

class ShortcutsTest : public CoreFixture {
  protected:
    // Opens the standard preferences, so a test can inspect or replace what the shortcuts object
    // stores.
    mac::Preferences prefs = mac::Preferences::standard();
    Shortcuts shortcuts;
};

TEST_F(ShortcutsTest, LookupFindsDefaultsWhateverExtraFlagsTheKeyCarries) {
    EXPECT_EQ(shortcuts.action(mac::KeyCode::left, ctrlOpt), ShortcutAction::snapLeft);
    EXPECT_EQ(shortcuts.action(mac::KeyCode::left, ctrlOpt | arrowFlags | 0x10000), ShortcutAction::snapLeft);
    // The held modifiers must match exactly once the other bits are masked off. Adding Shift
    // reaches a different action, and Control alone reaches none.
    EXPECT_EQ(shortcuts.action(mac::KeyCode::left, ctrlOpt | Flag::shift), ShortcutAction::otherScreenLeft);
    EXPECT_EQ(shortcuts.action(mac::KeyCode::left, Flag::control), std::nullopt);
}

TEST_F(ShortcutsTest, StorageRules) {
    using A = ShortcutAction;
    // Setting the default removes the key rather than storing it.
    shortcuts.set(A::snapLeft, Shortcut(mac::KeyCode::left, ctrlOpt));
    EXPECT_FALSE(prefs.contains("shortcut.snapLeft"));
    EXPECT_TRUE(Shortcuts::isDefault(A::snapLeft));

    // Clearing a shortcut has to store something, because a missing key would bring the default
    // back. Lookup must then find no action for the old default.
    shortcuts.set(A::emoji, std::nullopt);
    EXPECT_EQ(prefs.text("shortcut.emoji"), "none");
    EXPECT_EQ(Shortcuts::text(A::emoji), "(no shortcut)");
    EXPECT_FALSE(Shortcuts::isDefault(A::emoji));
    EXPECT_TRUE(Shortcuts::anyChanged());
    EXPECT_EQ(shortcuts.action(mac::KeyCode::period, ctrlOpt), std::nullopt);

    // Unreadable stored values read as the default.
    struct Row {
        // In turn: a dictionary without mods, the word none with a capital letter, and a number.
        // Each is written straight to preferences, since set would not produce it.
        mac::PrefValue stored;
    } rows[] = {{mac::PrefValue::Dictionary{{"code", int64_t{1}}}}, {"None"}, {int64_t{5}}};
    for (const auto& row : rows) {
        prefs.set("shortcut.snip", row.stored);
        EXPECT_EQ(Shortcuts::current(A::snip), Shortcut(mac::KeyCode::s, ctrlOpt | Flag::shift));
    }

    // The very next lookup after a change sees it.
    EXPECT_EQ(shortcuts.action(mac::KeyCode::t, ctrlOpt), A::keepOnTop);
    // Moving the action must both free the old key and claim the new one, so lookup cannot keep
    // answering from an earlier state.
    shortcuts.set(A::keepOnTop, Shortcut(mac::KeyCode::p, ctrlOpt));
    EXPECT_EQ(shortcuts.action(mac::KeyCode::t, ctrlOpt), std::nullopt);
    EXPECT_EQ(shortcuts.action(mac::KeyCode::p, ctrlOpt), A::keepOnTop);

    shortcuts.resetAll();
    EXPECT_FALSE(Shortcuts::anyChanged());
    EXPECT_EQ(shortcuts.action(mac::KeyCode::t, ctrlOpt), A::keepOnTop);
}

TEST_F(ShortcutsTest, SharedShortcutLookupTakesTheLaterOwnerTheEarlier) {
    using A = ShortcutAction;
    Shortcut clash(mac::KeyCode::t, ctrlOpt);  // keepOnTop's default
    // Two actions now hold the same shortcut. Lookup answers with the later action in the table,
    // while owner answers with the earlier one.
    shortcuts.set(A::plainPaste, clash);
    EXPECT_EQ(shortcuts.action(mac::KeyCode::t, ctrlOpt), A::plainPaste);
    EXPECT_EQ(Shortcuts::owner(clash, std::nullopt), A::keepOnTop);
    // The second argument names an action to leave out of the search. Without keepOnTop the other
    // holder is found, and once keepOnTop has no shortcut, leaving out plainPaste finds nobody.
    EXPECT_EQ(Shortcuts::owner(clash, A::keepOnTop), A::plainPaste);
    shortcuts.set(A::keepOnTop, std::nullopt);
    EXPECT_EQ(Shortcuts::owner(clash, A::plainPaste), std::nullopt);
}

TEST_F(ShortcutsTest, WithDefaultsPutsStoredValuesBackAsTheyWere) {
    using A = ShortcutAction;
    shortcuts.set(A::emoji, std::nullopt);
    shortcuts.set(A::snip, Shortcut(mac::KeyCode::x, ctrlOpt));
    // This value cannot be read as a shortcut and acts as the default. It must still come back
    // unchanged, so the raw stored values have to be kept, not the shortcuts read from them.
    prefs.set("shortcut.lockScreen", "odd");
    bool ran = false;
    shortcuts.withDefaults([&] {
        ran = true;
        // Inside the callback both the stored state and the lookup show defaults, so the period
        // key triggers emoji again although it was cleared before.
        EXPECT_FALSE(Shortcuts::anyChanged());
        EXPECT_EQ(shortcuts.action(mac::KeyCode::period, ctrlOpt), A::emoji);
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(prefs.text("shortcut.emoji"), "none");
    EXPECT_EQ(Shortcuts::current(A::snip), Shortcut(mac::KeyCode::x, ctrlOpt));
    EXPECT_EQ(prefs.text("shortcut.lockScreen"), "odd");
    // A key that was absent before must be absent afterwards, not filled in with its default.
    EXPECT_FALSE(prefs.contains("shortcut.snapLeft"));
    EXPECT_EQ(shortcuts.action(mac::KeyCode::period, ctrlOpt), std::nullopt);
}

TEST(SystemShortcuts, TableNamesTheSystemsShortcuts) {
    const auto& table = Shortcuts::macOSShortcuts();
    EXPECT_EQ(table.size(), 24u);
    EXPECT_EQ(table.at(Shortcut(mac::KeyCode::space, Flag::control | Flag::command)), "emoji");
    // The arrow bits are masked when the key is built, so this finds the same entry as Control and
    // left without them.
    EXPECT_EQ(table.at(Shortcut(mac::KeyCode::left, Flag::control | arrowFlags)), "moving between Spaces");
}

}  // namespace
}  // namespace cv
