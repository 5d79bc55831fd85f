#pragma once

#include <filesystem>

#include "main/selftest/RestoreJournal.h"

namespace cv {

class Core;

// What the UI explorer puts back: written down before its run changes anything (Corvalen's
// whole preferences domain, Finder's and the global keys the fixes own, the login item) and put
// back through the fixes' own switches at its end, or at the next launch after a crash.
class ExplorerJournal {
  public:
    explicit ExplorerJournal(Core& core, std::filesystem::path folder = defaultFolder());

    // "Library/Application Support/Corvalen".
    static std::filesystem::path defaultFolder();

    // False, with nothing kept, when the journal cannot be written.
    bool begin();
    // Switches go back through `setOn`, so what the run started stops again; then the domain is
    // written back exactly, the appearance applied and the shortcut table read afresh.
    void restore();
    // A journal a crashed run left behind, put back at launch; false when there was none.
    bool restoreLeftover();

  private:
    std::filesystem::path loginFile() const { return folder_ / "Corvalen-explore-login"; }
    void putBack();

    Core& core_;
    std::filesystem::path folder_;
    RestoreJournal journal_;
    std::filesystem::path scratch_;
};

}  // namespace cv
