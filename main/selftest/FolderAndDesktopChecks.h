#pragma once

#include <set>
#include <string>

#include "main/switcher/LayoutCheck.h"

namespace cv {

struct RunningApp;
class FeatureChecks;
class FixCards;
class TMFont;

// Feature checks 52 to 61: Finder's folders-first setting, the desktop order's placement on
// made-up desktops (Finder, the real desktop and the known icon positions are never touched),
// the task manager's font and the settings window's option folds.
namespace FolderAndDesktopChecks {

void add(FeatureChecks& checks, RunningApp& app);

// The checks one by one, each answering its row.
LayoutCheck foldersFirst();
LayoutCheck desktopNameOrder();
LayoutCheck desktopFoldersFirst();
LayoutCheck desktopColumns();
LayoutCheck desktopFirstGap();
LayoutCheck desktopSeveralNew();
LayoutCheck desktopRenamed();
LayoutCheck taskManagerFont(TMFont& fonts);
LayoutCheck foldSummaries(const FixCards& cards);
// Stores the open folds with "altTab" added, reads them back and stores `before` again.
LayoutCheck openFoldRemembered();

}  // namespace FolderAndDesktopChecks

}  // namespace cv
