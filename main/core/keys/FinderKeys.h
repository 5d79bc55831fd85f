#pragma once

#include <functional>
#include <optional>

#include "main/core/keys/AddressBar.h"
#include "main/core/keys/KeyStep.h"

namespace cv {

// The keys of File Explorer in Finder (Enter opens, F2 renames, Delete moves to the Bin, ...) and
// cut and paste of files: Command+X marks a cut (Finder copies), the next Command+V moves.
class FinderKeys : public KeyStep {
  public:
    // The Finder rules; they apply only while Finder has the keys and is not editing a name.
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    void markKeys(KeyInterest& keys, InputEnvironment& env) override;
    // The cut-and-paste rules alone, for a key that Control as Command has just made a Command
    // key, so that Control+X then Control+V moves files too.
    KeyDecision cutPaste(const KeyPress& key, KeyContext& context, InputEnvironment& env);

    // Command+X was pressed on Finder items and no Command+C has come since. Never cleared by
    // time or by switching applications.
    bool finderCutPending() const { return cut_.has_value(); }

    // Where the address-bar keys go; nothing falls back to Finder's own Go to Folder.
    AddressBar* addressBar = nullptr;
    // Told when the copy-path key goes through, so the paths Finder copies can be tidied.
    std::function<void()> copyPathStarted;

  private:
    bool finderHasKeys(KeyContext& context, InputEnvironment& env);
    // Shows the address bar over Finder's front window, or posts Finder's own Go to Folder when
    // there is no bar or no Finder window.
    void showAddressBar();

    // The pasteboard's change count when the pending cut was made.
    std::optional<int64_t> cut_;
};

}  // namespace cv
