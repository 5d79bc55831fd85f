#pragma once

#include <functional>

#include "main/selftest/DesktopJournal.h"
#include "main/selftest/RestoreJournal.h"

namespace cv {

class Core;

// How the self-test and the UI explorer put back what a run changed, through the running
// application rather than behind it.
namespace JournalRestore {

// Every switch that the open journal holds otherwise goes back through `setOn`, so that what
// the run started stops again; the desktop order's switch and the switches kept in Finder's
// preferences are written back with the files instead, so that nothing asks for Finder again or
// arranges the whole desktop. Then the journal's files and the desktop are put back, the
// switches read again, the shortcut table cleared and the appearance applied; `settingsBack`
// lets the owner's subsystems read again what they keep in memory. Also at launch, for what a
// crash left behind (nothing is open then).
RestoreJournal::Outcome restore(Core& core, RestoreJournal& journal, DesktopJournal& desktop,
                                const std::function<void()>& settingsBack);

}  // namespace JournalRestore

}  // namespace cv
