/*
 * Puts back a run's changes in a fixed order: first the switches through the live application,
 * while the journal is still open to be read, then the journal's files and the desktop, and last
 * whatever the application holds in memory.
 */
#include "main/selftest/JournalRestore.h"

#include "main/core/app/Core.h"
#include "main/core/look/AppAppearance.h"

namespace cv::JournalRestore {

RestoreJournal::Outcome restore(Core& core, RestoreJournal& journal, DesktopJournal& desktop,
                                const std::function<void()>& settingsBack) {
    if (journal.isOpen()) {
        const auto stored = journal.appDomain();
        for (Fix fix : Fix::allCases) {
            if (fix == Fix::desktopTopLeft || core.switches.isExternal(fix))
                continue;
            // A switch that is missing from the journal, or stored as something other than a
            // boolean, goes back to its default.
            bool on = fix.defaultOn();
            if (stored)
                if (auto it = stored->find(fix.rawValue()); it != stored->end())
                    on = it->second.asBool().value_or(fix.defaultOn());
            if (core.switches.isSwitchedOn(fix) != on)
                core.switches.setOn(fix, on);
        }
    }
    // Remembered before the restore, which may change whether the journal is open.
    const bool wasOpen = journal.isOpen();
    const auto outcome = journal.restore();
    const auto desktopOutcome = desktop.restore();
    // At a launch with nothing left behind, nothing is read again.
    if (!wasOpen && outcome == RestoreJournal::Outcome::none &&
        desktopOutcome == DesktopJournal::Outcome::none)
        return outcome;
    core.switches.reload();
    core.shortcuts.clearLookup();
    AppAppearance::apply();
    if (settingsBack)
        settingsBack();
    return outcome;
}

}  // namespace cv::JournalRestore
