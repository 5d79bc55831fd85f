#pragma once

#include <array>
#include <string_view>

#include "main/core/keys/KeyStep.h"

namespace cv {

class FinderKeys;

// Control acting as Command for the common editing shortcuts, and as Option for word-wise moves
// and deletes, except in terminals, remote desktops and virtual machines. A Command key it makes
// is offered to Finder's cut and paste of files, so Control+X then Control+V moves files too.
class CtrlAsCommand : public KeyStep {
  public:
    // The keys that become Command shortcuts.
    static constexpr std::array<int64_t, 12> ctrlToCommand = {0, 1, 3, 6, 7, 8, 9, 13, 17, 31, 35, 45};
    static constexpr std::array<std::string_view, 8> ctrlExcluded = {"com.apple.Terminal",
                                                                     "com.googlecode.iterm2",
                                                                     "dev.warp.Warp-Stable",
                                                                     "com.microsoft.rdc.macos",
                                                                     "com.parallels.desktop.console",
                                                                     "com.vmware.fusion",
                                                                     "com.utmapp.UTM",
                                                                     "com.citrix.receiver.icaviewer.mac"};

    explicit CtrlAsCommand(FinderKeys& finderKeys) : finderKeys_(finderKeys) {}
    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
    void markKeys(KeyInterest& keys, InputEnvironment& env) override;

  private:
    // The whole decision, asking what memory does not tell: `code` and `flags` are the key
    // Control makes.
    KeyDecision decideAsking(const KeyPress& key, int64_t code, uint64_t flags, KeyContext& context,
                             InputEnvironment& env);
    // The rest of the decision while Finder has the keys: `made` is the key Control makes.
    KeyDecision inFinder(const KeyPress& key, const KeyPress& made, KeyContext& context,
                         InputEnvironment& env);
    FinderKeys& finderKeys_;
};

}  // namespace cv
