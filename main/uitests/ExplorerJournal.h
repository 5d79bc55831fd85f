#pragma once

#include <filesystem>
#include <vector>

#include "main/placement/KeepOnTop.h"
#include "main/selftest/DesktopJournal.h"
#include "main/selftest/JournalFile.h"
#include "main/selftest/RestoreJournal.h"

namespace cv {

struct RunningApp;

// What the UI explorer puts back: written down before its run changes anything (Corvalen's
// whole preferences domain, Finder's and the global keys the fixes own, the login item, the
// user's pins and the desktop's icons) and put back through the application at its end, or at
// the next launch after a crash (pins die with the process: they are never saved).
class ExplorerJournal {
  public:
    explicit ExplorerJournal(RunningApp& app, std::filesystem::path folder = defaultFolder());

    // "Library/Application Support/Corvalen".
    static std::filesystem::path defaultFolder();

    // False, with nothing kept, when the journal cannot be written.
    bool begin();
    // Switches go back through `setOn`, so what the run started stops again; then the domain is
    // written back exactly, the appearance applied, the shortcut table read afresh, the icons put
    // back when a change arranged the desktop and pins that switching keep on top off removed
    // pinned again.
    void restore();
    // A journal a crashed run left behind, put back at launch; false when there was none.
    bool restoreLeftover();

  private:
    void putBack();

    RunningApp& app_;
    std::filesystem::path folder_;
    RestoreJournal journal_;
    DesktopJournal desktop_;
    // Whether the login item was registered: "enabled" or "off".
    JournalFile login_;
    std::vector<KeepOnTop::FrontWindow> pins_;
    std::filesystem::path scratch_;
};

}  // namespace cv
