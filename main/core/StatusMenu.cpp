/*
 * Builds the status menu in separate stages and carries out what is chosen from it.
 * StatusMenuState::current() takes a snapshot of the live state, build() turns a snapshot into
 * plain MenuEntry values, and fill() makes platform menu items from those. A chosen item hands its
 * entry to the Chooser, and perform() runs the actions that the shared controllers can handle.
 * Quitting, the about entry and the update entries do nothing in perform(), so the caller has to
 * deal with them.
 */
#include "main/core/StatusMenu.h"

#include "main/core/EventTaps.h"
#include "main/core/ExcludedApps.h"
#include "main/core/FixSwitches.h"
#include "main/core/Pause.h"
#include "main/core/Shortcuts.h"
#include "main/core/WithWeight.h"
#include "main/onboarding/ReviewWindow.h"
#include "main/onboarding/WelcomeController.h"
#include "main/placement/KeepOnTop.h"
#include "main/settings/SettingsController.h"
#include "main/taskmanager/TaskManager.h"
#include "platform/Accessibility.h"
#include "platform/Bundle.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"

namespace cv {

// updateVersion is not assigned here, so a caller that wants the update entry fills it in before
// calling build().
StatusMenuState StatusMenuState::current() {
    StatusMenuState s;
    const auto& bundle = mac::Bundle::main();
    // A bundle without version details still gives a readable entry, "Corvalen ? (?)".
    s.shortVersion = bundle.shortVersion().value_or("?");
    s.build = bundle.version().value_or("?");
    s.tapsInstalled = eventTap != nullptr;
    s.paused = Pause::isPaused();
    s.pausedUntil = Pause::untilText();
    auto& excluded = ExcludedApps::shared();
    s.frontBundle = excluded.frontBundle();
    s.ownBundle = bundle.identifier().value_or("");
    // With no application in front, the name and the excluded mark are left as they were. build()
    // tests frontBundle before it reads either of them.
    if (s.frontBundle) {
        s.frontName = ExcludedApps::name(*s.frontBundle);
        s.frontExcluded = excluded.contains(std::string_view(*s.frontBundle));
    }
    s.keepOnTopOffered = isOn(Fix::keepOnTop) && KeepOnTop::hasFrontWindow();
    s.frontPinned = KeepOnTop::shared().frontIsPinned();
    // If the user has removed the shortcut this stays unset, and the menu title then goes without
    // its brackets.
    if (auto shortcut = Shortcuts::current(ShortcutAction::keepOnTop))
        s.keepOnTopShortcut = shortcut->display();
    // The ticks come from isSwitchedOn(), the reading that perform() inverts on a toggle, so
    // choosing a ticked fix switches it off. The offer above asks isOn() instead.
    for (Fix fix : Fix::allCases)
        s.switchedOn[fix.index()] = isSwitchedOn(fix);
    return s;
}

namespace StatusMenu {

namespace {

MenuEntry item(std::string title, MenuAction action, std::string key = "") {
    return MenuEntry{.title = std::move(title), .action = action, .keyEquivalent = std::move(key)};
}

// Lists the fixes under their settings sections, in the sections' own order. A section without
// fixes gets neither a heading nor a line.
std::vector<MenuEntry> fixesSubmenu(const StatusMenuState& state) {
    std::vector<MenuEntry> entries;
    for (SettingsController::Section section : SettingsController::Section::allCases) {
        const auto& fixes = section.fixes();
        if (fixes.empty())
            continue;
        // Testing the entries rather than the section's position keeps a line from standing at the
        // top when the first sections are skipped.
        if (!entries.empty())
            entries.push_back(MenuEntry::line());
        // The heading is disabled and has no action, so it can only be read.
        entries.push_back(MenuEntry{.title = std::string(section.rawValue()), .enabled = false});
        // The shown name is for the reader; the raw value travels in representedObject, and
        // perform() finds the fix by it. The indentation sets the fixes off from their heading.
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

// Makes one platform item from an entry, and through fill() the items of its submenu, so entries
// may nest to any depth.
std::shared_ptr<mac::MenuItem> makeItem(const MenuEntry& entry, const Chooser& choose) {
    if (entry.separator)
        return mac::MenuItem::separator();
    auto item = std::make_shared<mac::MenuItem>(entry.title);
    // The entry and the chooser are captured by copy, because the closure outlives this call and
    // the list of entries may be gone when the user chooses.
    if (entry.action != MenuAction::none)
        item->setAction([entry, choose](mac::MenuItem&) { choose(entry); });
    item->setKeyEquivalent(entry.keyEquivalent);
    // The mask matters only where there is a key: "," becomes Command+comma, while an empty key
    // gives the item no shortcut.
    item->setKeyEquivalentModifierMask(mac::ModifierFlag::command);
    item->setEnabled(entry.enabled);
    item->setState(entry.on ? mac::ControlState::on : mac::ControlState::off);
    item->setIndentationLevel(entry.indentation);
    item->setRepresentedObject(entry.representedObject);
    // The attributed title repeats the plain one in a semibold menu font, since a plain title
    // carries no font of its own.
    if (entry.emphasised) {
        mac::Font font = withWeight(mac::Font::system(mac::Font::menuFontSize()), mac::FontWeight::semibold);
        item->setAttributedTitle(mac::AttributedString(entry.title, {font}));
        item->setImage(updateDot());
    }
    if (!entry.submenu.empty()) {
        auto submenu = std::make_shared<mac::Menu>(entry.title);
        fill(*submenu, entry.submenu, choose);
        item->setSubmenu(std::move(submenu));
    }
    return item;
}

}  // namespace

// The menu is emptied first, so the same menu object can be filled again with a newer list without
// doubling its items.
void fill(mac::Menu& menu, const std::vector<MenuEntry>& entries, const Chooser& choose) {
    menu.removeAllItems();
    for (const MenuEntry& entry : entries)
        menu.addItem(makeItem(entry, choose));
}

// Everything that varies comes from the snapshot. With version "2.1" and build "40", for example,
// the about entry reads "Corvalen 2.1 (40)".
std::vector<MenuEntry> build(const StatusMenuState& state) {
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
    // Leads to the same guide as the permanent "Permissions…" entry further down, but stands near
    // the top while the event taps are not installed.
    if (!state.tapsInstalled)
        menu.push_back(item("Set up permission…", MenuAction::showPermissionGuide));
    menu.push_back(item("Settings…", MenuAction::showSettings, ","));
    menu.push_back(item("Task Manager…", MenuAction::showTaskManager));
    menu.push_back(item("Help & Feedback…", MenuAction::showHelp));
    menu.push_back(item("Send Feedback…", MenuAction::sendFeedback));
    menu.push_back(item("Leave a Review…", MenuAction::leaveReview));
    menu.push_back(MenuEntry::line());
    if (state.paused)
        menu.push_back(item("Resume (paused until " + state.pausedUntil + ")", MenuAction::resume));
    else
        menu.push_back(item("Pause for an Hour", MenuAction::pauseHour));
    // When Corvalen itself is in front there is no entry, so it cannot be switched off in itself
    // from here.
    if (state.frontBundle && *state.frontBundle != state.ownBundle) {
        if (state.frontExcluded)
            menu.push_back(item("Switch Corvalen Back On in " + state.frontName, MenuAction::includeFront));
        else
            menu.push_back(item("Switch Off Corvalen in " + state.frontName, MenuAction::excludeFront));
    }
    // The title follows the state of the front window. If the shortcut displays as "X", a window
    // not yet pinned gives "Keep Window on Top (X)", and a pinned one "Stop Keeping Window on Top
    // (X)".
    if (state.keepOnTopOffered) {
        std::string title = state.frontPinned ? "Stop Keeping Window on Top" : "Keep Window on Top";
        if (state.keepOnTopShortcut)
            title += " (" + *state.keepOnTopShortcut + ")";
        menu.push_back(item(std::move(title), MenuAction::keepFrontOnTop));
    }
    menu.push_back(MenuEntry::line());
    // This entry has no action of its own; it only opens its submenu.
    menu.push_back(MenuEntry{.title = "Fixes", .submenu = fixesSubmenu(state)});
    menu.push_back(MenuEntry::line());
    menu.push_back(item("Permissions…", MenuAction::showPermissionGuide));
    menu.push_back(item("Welcome Guide…", MenuAction::showWelcome));
    menu.push_back(item("Check for Updates…", MenuAction::checkForUpdates));
    menu.push_back(MenuEntry::line());
    menu.push_back(item("Quit Corvalen", MenuAction::terminate, "q"));
    return menu;
}

// representedObject is read for a toggle only and ignored for the other actions.
void perform(MenuAction action, const std::string& representedObject) {
    auto& excluded = ExcludedApps::shared();
    switch (action) {
        case MenuAction::none:
        case MenuAction::terminate:
            break;
        case MenuAction::openUpdate:
        case MenuAction::showAbout:
        case MenuAction::whatsNew:
        case MenuAction::checkForUpdates:
            // Run by the application delegate, which owns the update and release-note windows.
            break;
        case MenuAction::showPermissionGuide:
            WelcomeController::shared().show(WelcomeController::Page::permission);
            break;
        case MenuAction::showSettings:
            SettingsController::shared().show();
            break;
        case MenuAction::showTaskManager:
            TaskManager::shared().show();
            break;
        case MenuAction::showHelp:
            SettingsController::shared().show(SettingsController::Section::help);
            break;
        case MenuAction::sendFeedback:
            SettingsController::shared().show(SettingsController::Section::feedback);
            break;
        case MenuAction::leaveReview:
            ReviewWindow::shared().show();
            break;
        case MenuAction::resume:
            Pause::resume();
            break;
        case MenuAction::pauseHour:
            // The length is in seconds: 60 × 60 = 3600, the hour that the menu entry promises.
            Pause::pause(3600);
            break;
        case MenuAction::excludeFront:
            // The front application is asked for again here, not taken from the snapshot the menu
            // was built from. If there is none, nothing is changed.
            if (auto front = excluded.frontBundle())
                excluded.add(*front);
            break;
        case MenuAction::includeFront:
            if (auto front = excluded.frontBundle())
                excluded.remove(*front);
            break;
        case MenuAction::keepFrontOnTop:
            KeepOnTop::shared().toggleFrontWindow();
            break;
        case MenuAction::toggle:
            // A raw value that names no fix is ignored, so no switch changes.
            if (auto fix = Fix::fromRawValue(representedObject))
                setOn(*fix, !isSwitchedOn(*fix));
            break;
        case MenuAction::showWelcome:
            // Without the Accessibility permission the guide opens at the page that asks for it,
            // and otherwise at its first greeting.
            WelcomeController::shared().show(mac::Accessibility::isProcessTrusted()
                                                 ? WelcomeController::Page::welcome
                                                 : WelcomeController::Page::permission);
            break;
    }
}

}  // namespace StatusMenu

}  // namespace cv
