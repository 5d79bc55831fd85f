/*
 * Switches a table of Finder and global preferences to fixed values and later puts the earlier
 * ones back. `set` first keeps the old values as one dictionary in the application's own
 * preferences, then writes the new ones; switching off reads that dictionary, restores each key
 * and deletes it. Both ways end by flushing the two domains and, when asked, offering to restart
 * Finder.
 */
#include "main/finder/ExplorerWindows.h"

#include "main/core/app/BreakTable.h"
#include "main/finder/FoldersFirst.h"
#include "platform/Preferences.h"

namespace cv::ExplorerWindows {

namespace {

constexpr std::string_view savedKey = "explorerWindowsSaved";
// Stands in the saved dictionary for a key that had no value, so that restoring removes the key
// instead of writing something.
constexpr std::string_view unsetMark = "__unset__";

mac::Preferences domainNamed(std::string_view name) {
    return name == mac::Preferences::globalDomain ? mac::Preferences::global()
                                                  : mac::Preferences::domain(name);
}

// The four keys differ, so each own value is kept under its key.
std::string_view savedName(const Setting& s) {
    return s.key;
}

}  // namespace

const std::array<Setting, 4>& settings() {
    static const std::array<Setting, 4> table = {{
        {mac::Preferences::globalDomain, "AppleShowAllExtensions", true},
        {mac::Preferences::finderDomain, "ShowPathbar", true},
        {mac::Preferences::finderDomain, "ShowStatusBar", true},
        {mac::Preferences::finderDomain, "FXPreferredViewStyle", "Nlsv"},
    }};
    return table;
}

std::optional<mac::PrefValue> value(std::string_view domain, std::string_view key) {
    return domainNamed(domain).value(key);
}

// One differing or missing value is enough to count as off.
bool isOn() {
    for (const Setting& s : settings()) {
        auto v = value(s.domain, s.key);
        if (!v || *v != s.onValue)
            return false;
    }
    return true;
}

void set(bool on, bool askToRestart) {
    if (isOn() == on)
        return;
    auto standard = mac::Preferences::standard();
    if (on) {
        auto saved = standard.value(savedKey);
        // An earlier copy is kept. If one setting was changed while the rest stayed on, switching
        // on again gets here, and a new copy would record this code's own values as the earlier
        // ones.
        if (!saved || !saved->asDictionary()) {
            mac::PrefValue::Dictionary keep;
            for (const Setting& s : settings())
                keep.emplace(std::string(savedName(s)),
                             value(s.domain, s.key).value_or(mac::PrefValue(unsetMark)));
            standard.set(savedKey, keep);
        }
        for (const Setting& s : settings())
            domainNamed(s.domain).set(s.key, s.onValue);
    } else {
        auto saved = standard.value(savedKey);
        const mac::PrefValue::Dictionary* keep = saved ? saved->asDictionary() : nullptr;
        for (const Setting& s : settings()) {
            const mac::PrefValue* old = nullptr;
            if (keep && !BreakTable::isBroken(FeatureBreak::explorerWindowsRestore)) {
                auto it = keep->find(savedName(s));
                if (it != keep->end())
                    old = &it->second;
            }
            auto target = domainNamed(s.domain);
            // With nothing saved for a key, removing it lets the default apply again.
            if (!old || (old->asText() && *old->asText() == unsetMark))
                target.remove(s.key);
            else
                target.set(s.key, *old);
        }
        // Removed last, once the values are back, so that the next switch-on takes a new copy.
        standard.remove(savedKey);
    }
    // Flushed before the restart is offered, so that a restarted Finder finds the new values.
    mac::Preferences::global().synchronize();
    mac::Preferences::domain(mac::Preferences::finderDomain).synchronize();
    // Finder reads these preferences only when it starts.
    if (askToRestart)
        FoldersFirst::offerRestart(on ? "Restart Finder to make its windows look like File Explorer?"
                                      : "Restart Finder to put its windows back as they were?");
}

}  // namespace cv::ExplorerWindows
