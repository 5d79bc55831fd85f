/*
 * Turns application state into a working menu in stages: state() takes a snapshot, build() makes
 * plain entries from it, and fill() makes menu items that hand their entry to a callback when
 * chosen. perform() carries out an entry's action, dealing with pausing, exclusion and fix
 * switches itself and offering other actions to the contributors. build() and fill() are static
 * and use no members, so the entries show the snapshot, while perform() works on the values
 * current when it is called.
 */
#include "main/core/menu/StatusMenu.h"

#include "main/core/fixes/ExcludedApps.h"
#include "main/core/fixes/FixSwitches.h"
#include "main/core/fixes/Pause.h"
#include "main/core/keys/EventTaps.h"
#include "main/core/look/WithWeight.h"
#include "main/core/shortcuts/Shortcuts.h"
#include "platform/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"

namespace cv {

// The references are kept, as are the addresses given to addContributor(), so those objects must
// outlive this one.
StatusMenu::StatusMenu(FixSwitches& switches, ExcludedApps& excluded, const EventTaps& taps)
    : switches_(switches), excluded_(excluded), taps_(taps) {}

StatusMenuState StatusMenu::state() const {
    StatusMenuState s;
    const auto& bundle = mac::Bundle::main();
    s.shortVersion = bundle.shortVersion().value_or("?");
    s.build = bundle.version().value_or("?");
    s.tapsInstalled = taps_.installed();
    s.paused = Pause::isPaused();
    s.pausedUntil = Pause::untilText();
    s.frontBundle = excluded_.frontBundle();
    s.ownBundle = bundle.identifier().value_or("");
    // Without a front application the name and the exclusion flag keep their defaults, and build()
    // leaves out the entry that would use them.
    if (s.frontBundle) {
        s.frontName = ExcludedApps::name(*s.frontBundle);
        s.frontExcluded = excluded_.contains(std::string_view(*s.frontBundle));
    }
    if (auto shortcut = Shortcuts::current(ShortcutAction::keepOnTop))
        s.keepOnTopShortcut = shortcut->display();
    for (Fix fix : Fix::allCases)
        s.switchedOn[fix.index()] = switches_.isSwitchedOn(fix);
    // Contributors run last, so they see the values gathered above and can overwrite them. The
    // update version, keepOnTopOffered and frontPinned are not set in this method, so they stay at
    // their defaults unless a contributor fills them in.
    for (StatusMenuContributor* contributor : contributors_)
        contributor->contribute(s);
    return s;
}

namespace {

MenuEntry item(std::string title, MenuAction action, std::string key = "") {
    return MenuEntry{.title = std::move(title), .action = action, .keyEquivalent = std::move(key)};
}

// Lists the fixes page by page under a disabled heading. Each fix carries its raw value, which
// perform() turns back into the fix to switch.
std::vector<MenuEntry> fixesSubmenu(const StatusMenuState& state) {
    std::vector<MenuEntry> entries;
    for (FixPage page : {FixPage::finder, FixPage::typing, FixPage::windows, FixPage::shortcuts}) {
        const std::vector<Fix> fixes = fixesOn(page);
        // The list is empty only before the first page, so lines fall between pages and none opens
        // the submenu.
        if (!entries.empty())
            entries.push_back(MenuEntry::line());
        entries.push_back(MenuEntry{.title = std::string(pageTitle(page)), .enabled = false});
        for (Fix fix : fixes)
            entries.push_back(MenuEntry{.title = std::string(fix.name()),
                                        .action = MenuAction::toggle,
                                        .on = state.switchedOn[fix.index()],
                                        .indentation = 1,
                                        .representedObject = std::string(fix.rawValue())});
    }
    return entries;
}

// The red dot of the update entry.
mac::Picture updateDot() {
    return mac::Picture::drawn({8, 8}, [](mac::GraphicsContext& context, mac::Rect rect) {
        context.setFillColor(mac::Color::systemRed());
        context.fillOval(rect);
    });
}

// Makes one item from one entry. For a submenu it calls fill(), which calls this again for the
// nested entries, so nesting can go as deep as the data does.
std::shared_ptr<mac::MenuItem> makeItem(const MenuEntry& entry, const StatusMenu::Chooser& choose) {
    if (entry.separator)
        return mac::MenuItem::separator();
    auto item = std::make_shared<mac::MenuItem>(entry.title);
    // The closure holds its own copies of the entry and the chooser, so the item still works once
    // the entry list is gone. Headings and the "Fixes" parent have no action and get no closure.
    if (entry.action != MenuAction::none)
        item->setAction([entry, choose](mac::MenuItem&) { choose(entry); });
    // An empty key means no shortcut, so the Command mask set next has no effect on such items.
    item->setKeyEquivalent(entry.keyEquivalent);
    item->setKeyEquivalentModifierMask(mac::ModifierFlag::command);
    item->setEnabled(entry.enabled);
    item->setState(entry.on ? mac::ControlState::on : mac::ControlState::off);
    item->setIndentationLevel(entry.indentation);
    item->setRepresentedObject(entry.representedObject);
    if (entry.emphasised) {
        mac::Font font = withWeight(mac::Font::system(mac::Font::menuFontSize()), mac::FontWeight::semibold);
        item->setAttributedTitle(mac::AttributedString(entry.title, {font}));
        item->setImage(updateDot());
    }
    if (!entry.submenu.empty()) {
        auto submenu = std::make_shared<mac::Menu>(entry.title);
        StatusMenu::fill(*submenu, entry.submenu, choose);
        item->setSubmenu(std::move(submenu));
    }
    return item;
}

}  // namespace

void StatusMenu::fill(mac::Menu& menu, const std::vector<MenuEntry>& entries, const Chooser& choose) {
    menu.removeAllItems();
    for (const MenuEntry& entry : entries)
        menu.addItem(makeItem(entry, choose));
}

std::vector<MenuEntry> StatusMenu::build(const StatusMenuState& state) {
    std::vector<MenuEntry> menu;
    if (state.updateVersion) {
        auto update = item("Update Available – Corvalen " + *state.updateVersion, MenuAction::openUpdate);
        update.emphasised = true;
        menu.push_back(std::move(update));
        menu.push_back(MenuEntry::line());
    }
    menu.push_back(item("Corvalen " + state.shortVersion + " (" + state.build + ")", MenuAction::showAbout));
    menu.push_back(item("What's New…", MenuAction::whatsNew));
    menu.push_back(MenuEntry::line());
    // A prominent entry shown only while the taps are not installed; "Permissions…" further down
    // offers the same action at all times.
    if (!state.tapsInstalled)
        menu.push_back(item("Set up permission…", MenuAction::showPermissionGuide));
    menu.push_back(item("Settings…", MenuAction::showSettings, ","));
    menu.push_back(item("Task Manager…", MenuAction::showTaskManager));
    menu.push_back(item("Help & Feedback…", MenuAction::showHelp));
    menu.push_back(item("Send Feedback…", MenuAction::sendFeedback));
    menu.push_back(item("Leave a Review…", MenuAction::leaveReview));
    menu.push_back(MenuEntry::line());
    // pausedUntil is read only while paused, so its value does not matter otherwise.
    if (state.paused)
        menu.push_back(item("Resume (paused until " + state.pausedUntil + ")", MenuAction::resume));
    else
        menu.push_back(item("Pause for an Hour", MenuAction::pauseHour));
    // Left out when nothing is in front or when Corvalen itself is, so the menu does not offer to
    // switch Corvalen off in its own windows.
    if (state.frontBundle && *state.frontBundle != state.ownBundle) {
        if (state.frontExcluded)
            menu.push_back(item("Switch Corvalen Back On in " + state.frontName, MenuAction::includeFront));
        else
            menu.push_back(item("Switch Off Corvalen in " + state.frontName, MenuAction::excludeFront));
    }
    if (state.keepOnTopOffered) {
        std::string title = state.frontPinned ? "Stop Keeping Window on Top" : "Keep Window on Top";
        // The shortcut is added to the title as text because fill() pairs every key equivalent
        // with Command alone, which could not show other modifiers.
        if (state.keepOnTopShortcut)
            title += " (" + *state.keepOnTopShortcut + ")";
        menu.push_back(item(std::move(title), MenuAction::keepFrontOnTop));
    }
    menu.push_back(MenuEntry::line());
    menu.push_back(MenuEntry{.title = "Fixes", .submenu = fixesSubmenu(state)});
    menu.push_back(MenuEntry::line());
    menu.push_back(item("Permissions…", MenuAction::showPermissionGuide));
    menu.push_back(item("Welcome Guide…", MenuAction::showWelcome));
    menu.push_back(item("Check for Updates…", MenuAction::checkForUpdates));
    menu.push_back(MenuEntry::line());
    menu.push_back(item("Quit Corvalen", MenuAction::terminate, "q"));
    return menu;
}

// `representedObject` matters only for toggle; the other actions ignore it.
void StatusMenu::perform(MenuAction action, const std::string& representedObject) {
    switch (action) {
        case MenuAction::none:
        // These return before the contributors are asked, so a contributor never receives them
        // from here.
        case MenuAction::terminate:
            return;
        case MenuAction::resume:
            Pause::resume();
            return;
        case MenuAction::pauseHour:
            // In seconds: 3600 is the hour that the entry's title promises.
            Pause::pause(3600);
            return;
        case MenuAction::excludeFront:
            // The front application is asked for again instead of being taken from the snapshot,
            // so this acts on the one in front now; with none, nothing changes.
            if (auto front = excluded_.frontBundle())
                excluded_.add(*front);
            return;
        case MenuAction::includeFront:
            if (auto front = excluded_.frontBundle())
                excluded_.remove(*front);
            return;
        case MenuAction::toggle:
            // A raw value that matches no fix is ignored. The new setting is the opposite of the
            // switch's present value, not of the tick shown in the menu.
            if (auto fix = Fix::fromRawValue(representedObject))
                switches_.setOn(*fix, !switches_.isSwitchedOn(*fix));
            return;
        default:
            break;
    }
    // Contributors are asked in the order they were added, and the first to return true ends the
    // search, so order decides if two claim the same action.
    for (StatusMenuContributor* contributor : contributors_)
        if (contributor->perform(action))
            return;
}

}  // namespace cv
