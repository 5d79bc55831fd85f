#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "main/core/keys/KeyFix.h"

namespace cv {

// The § key under Escape as forward Delete. It rewrites and lets the road go on, so the later
// steps see a forward Delete; Shift+§ still types ±.
class SectionDelete {
  public:
    static std::optional<KeyDecision> decide(const KeyPress& key, InputEnvironment& env);
};

// Control acting as Command for the common editing shortcuts, and as Option for word-wise moves
// and deletes, except in terminals, remote desktops and virtual machines.
class CtrlAsCommand : public KeyFix {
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

    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
};

// Home and End move to the start and end of the line, with Control of the document, with Shift
// selecting; left alone in applications that give them their own meaning.
class HomeEnd : public KeyFix {
  public:
    static constexpr std::array<std::string_view, 6> homeEndExcluded = {
        "com.apple.Terminal",   "com.googlecode.iterm2", "dev.warp.Warp-Stable",
        "com.microsoft.VSCode", "com.microsoft.Excel",   "com.microsoft.Word"};

    KeyDecision decide(const KeyPress& key, KeyContext& context, InputEnvironment& env) override;
};

}  // namespace cv
