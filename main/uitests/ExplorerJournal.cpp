#include "main/uitests/ExplorerJournal.h"

#include <fstream>

#include "main/core/app/Core.h"
#include "main/core/look/AppAppearance.h"
#include "platform/AtomicFile.h"
#include "platform/FileLocations.h"
#include "platform/LoginItem.h"

namespace cv {

namespace fs = std::filesystem;

ExplorerJournal::ExplorerJournal(Core& core, fs::path folder)
    : core_(core), folder_(std::move(folder)), journal_(folder_ / "Corvalen-explore-journal.json") {}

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
    if (!mac::writeFileAtomically(loginFile(), registered ? "enabled\n" : "off\n",
                                  fs::perms::owner_read | fs::perms::owner_write) ||
        !journal_.begin(scratch_)) {
        fs::remove(loginFile(), ec);
        fs::remove_all(scratch_, ec);
        scratch_.clear();
        return false;
    }
    return true;
}

void ExplorerJournal::putBack() {
    if (journal_.isOpen()) {
        const auto stored = journal_.appDomain();
        for (Fix fix : Fix::allCases) {
            bool on = fix.defaultOn();
            if (stored)
                if (auto it = stored->find(fix.rawValue()); it != stored->end())
                    on = it->second.asBool().value_or(fix.defaultOn());
            if (core_.switches.isSwitchedOn(fix) != on)
                core_.switches.setOn(fix, on);
        }
    }
    journal_.restore();
    core_.switches.reload();
    core_.shortcuts.clearLookup();
    AppAppearance::apply();

    std::ifstream in(loginFile());
    std::string state;
    if (in >> state) {
        const bool registered = mac::LoginItem::status() == mac::LoginItem::Status::enabled;
        if (state == "enabled" && !registered)
            mac::LoginItem::registerMainApp();
        else if (state == "off" && registered)
            mac::LoginItem::unregisterMainApp();
    }
    std::error_code ec;
    fs::remove(loginFile(), ec);
}

void ExplorerJournal::restore() {
    putBack();
    std::error_code ec;
    if (!scratch_.empty())
        fs::remove_all(scratch_, ec);
    scratch_.clear();
}

bool ExplorerJournal::restoreLeftover() {
    std::error_code ec;
    if (!fs::exists(folder_ / "Corvalen-explore-journal.json", ec) && !fs::exists(loginFile(), ec))
        return false;
    putBack();
    return true;
}

}  // namespace cv
