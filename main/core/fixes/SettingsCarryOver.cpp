/*
 * Merges a former settings domain into the current one, with a stored flag making the merge a
 * one-time step, and registers the login item under a flag of its own.
 */
#include "main/core/fixes/SettingsCarryOver.h"

#include "main/core/fixes/Usage.h"
#include "platform/LoginItem.h"
#include "platform/Preferences.h"

namespace cv::SettingsCarryOver {

void run() {
    auto prefs = mac::Preferences::standard();
    // A missing "windowsShortcuts" is not equal to false, so only a stored false leads to the
    // write.
    if (!prefs.contains("taskManager") && prefs.boolean("windowsShortcuts") == false)
        prefs.set("taskManager", false);

    if (prefs.boolean("carriedOverOldSettings") == true)
        return;
    // Set before the copying, so later launches return above even if this run is cut short.
    prefs.set("carriedOverOldSettings", true);
    auto former = mac::Preferences::persistentDomain(mac::Preferences::formerAppDomain);
    if (!former || former->empty())
        return;
    // Values already in the current domain win over the former ones.
    for (const auto& [key, value] : *former)
        if (!prefs.contains(key))
            prefs.set(key, value);
    // The usage counter stored when it began counting as it started, moments ago; the counts
    // carried over began earlier, and so did counting.
    const std::string_view since = Usage::sinceKey;
    auto carriedSince = former->find(std::string(since));
    const auto startedNow = prefs.date(since);
    if (carriedSince != former->end() && carriedSince->second.asDate() && startedNow &&
        *carriedSince->second.asDate() < *startedNow)
        prefs.set(since, carriedSince->second);
    // The loop may have copied this flag, which makes `enableStartAtLoginFirstTime` return early,
    // so the registration has to happen here.
    auto startAtLogin = former->find("startAtLoginSet");
    if (startAtLogin != former->end() && startAtLogin->second.asBool() == true &&
        mac::LoginItem::status() != mac::LoginItem::Status::enabled)
        mac::LoginItem::registerMainApp();
    mac::Preferences::removePersistentDomain(mac::Preferences::formerAppDomain);
}

void enableStartAtLoginFirstTime() {
    auto prefs = mac::Preferences::standard();
    if (prefs.boolean("startAtLoginSet") == true)
        return;
    prefs.set("startAtLoginSet", true);
    mac::LoginItem::registerMainApp();
}

}  // namespace cv::SettingsCarryOver
