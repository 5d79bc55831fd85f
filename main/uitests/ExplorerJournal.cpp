#include "main/uitests/ExplorerJournal.h"

#include <algorithm>
#include <sstream>

#include "main/placement/PinnedWindow.h"
#include "main/selftest/JournalRestore.h"
#include "main/selftest/RunningApp.h"
#include "platform/FileLocations.h"
#include "platform/LoginItem.h"

namespace cv {

namespace fs = std::filesystem;

ExplorerJournal::ExplorerJournal(RunningApp& app, fs::path folder)
    : app_(app),
      folder_(std::move(folder)),
      journal_(folder_ / "Corvalen-explore-journal.json"),
      desktop_(folder_ / "Corvalen-explore-desktop.json"),
      login_(folder_ / "Corvalen-explore-login") {}

fs::path ExplorerJournal::defaultFolder() {
    return mac::FileLocations::applicationSupport() / "Corvalen";
}

bool ExplorerJournal::begin() {
    // The journal wants a folder of the run's own; the explorer makes none, so an empty private
    // one stands in and goes again at the end.
    scratch_ = mac::FileLocations::makePrivateFolder(mac::FileLocations::temporary(), "CorvalenExplore.");
    if (scratch_.empty())
        return false;
    const bool registered = mac::LoginItem::status() == mac::LoginItem::Status::enabled;
    std::error_code ec;
    fs::create_directories(folder_, ec);
    // Icons can only have moved where Finder may be scripted. Icons an earlier run left waiting
    // go back first; when they still wait, that journal holds the truer desktop and stays.
    bool desktopKept = true;
    if (DesktopScripting::permission(false) == DesktopScripting::Permission::allowed) {
        desktop_.restore();
        if (auto desktop = DesktopScripting::readDesktop())
            desktopKept = desktop_.begin(*desktop) || desktop_.hasFile();
    }
    if (!desktopKept || !login_.writeText(registered ? "enabled\n" : "off\n") || !journal_.begin(scratch_)) {
        if (desktop_.isOpen())
            desktop_.discard();
        login_.remove();
        fs::remove_all(scratch_, ec);
        scratch_.clear();
        return false;
    }
    pins_.clear();
    for (const auto& pin : app_.keepOnTop.pins())
        pins_.push_back({pin->element, pin->windowID, pin->app});
    return true;
}

void ExplorerJournal::putBack() {
    JournalRestore::restore(app_.core, journal_, desktop_, app_.selfTest.settingsBack);

    // Pins that switching keep on top off removed are pinned again, in their order.
    if (app_.core.switches.isSwitchedOn(Fix::keepOnTop))
        for (const auto& window : pins_) {
            const auto pinned = app_.keepOnTop.pinnedIDs();
            if (!window.app.isTerminated() && KeepOnTop::windowInfo(window.id) &&
                std::find(pinned.begin(), pinned.end(), window.id) == pinned.end())
                app_.keepOnTop.pin(window);
        }
    pins_.clear();

    std::istringstream in(login_.text());
    std::string state;
    if (in >> state) {
        const bool registered = mac::LoginItem::status() == mac::LoginItem::Status::enabled;
        if (state == "enabled" && !registered)
            mac::LoginItem::registerMainApp();
        else if (state == "off" && registered)
            mac::LoginItem::unregisterMainApp();
    }
    login_.remove();
}

void ExplorerJournal::restore() {
    putBack();
    std::error_code ec;
    if (!scratch_.empty())
        fs::remove_all(scratch_, ec);
    scratch_.clear();
}

bool ExplorerJournal::restoreLeftover() {
    if (!journal_.hasFile() && !login_.exists() && !desktop_.hasFile())
        return false;
    putBack();
    return true;
}

}  // namespace cv
