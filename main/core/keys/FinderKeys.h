#pragma once

#include "main/core/keys/KeyFix.h"

namespace cv {

// The keys of File Explorer in Finder (Enter opens, F2 renames, Delete moves to the Bin, ...) and
// cut and paste of files: Command+X marks a cut (Finder copies), the next Command+V moves.
class FinderKeys : public KeyFix {
  public:
    // The Finder rules; they apply only while Finder has the keys and is not editing a name.
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    // The cut-and-paste rules alone, for a key that Control as Command has just made a Command
    // key, so that Control+X then Control+V moves files too.
    KeyDecision cutPaste(const KeyPress& key, KeyContext& context, InputEnvironment& env);

    // Command+X was pressed on Finder items and no Command+C has come since. Never cleared by
    // time or by switching applications.
    bool finderCutPending = false;

  private:
    bool finderHasKeys(KeyContext& context, InputEnvironment& env);
};

// Control+L, Alt+D or F4 over another application's open or save panel shows the address bar
// over that panel.
class PanelAddressBar : public KeyFix {
  public:
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
};

// Shows the address bar over Finder's front window, or posts Finder's own Go to Folder when
// there is no Finder window.
void showFinderAddressBar();

}  // namespace cv
