/*
 * Keeps the names of the feature breaks and, in a build with CORVALEN_BREAK_TABLE defined, the one
 * break in force. set() stores it and isBroken() compares against it through a single atomic
 * integer, so two breaks can never be in force together. Without the macro set() has no effect and
 * built() returns false, while name() and named() work the same in both builds. A text can thus be
 * turned into a break with named() and then passed to set().
 */
#include "main/core/app/BreakTable.h"

#include <atomic>

namespace cv::BreakTable {

#ifdef CORVALEN_BREAK_TABLE

namespace {

// The break in force, -1 for none: a test build's only process-wide switch, read from the event
// taps and the main thread alike.
std::atomic<int>& breakInForce() {
    // Being a local static, it is set up on the first call, and C++ makes that initialisation
    // happen once even if several threads arrive together. It starts at -1, below the range from 0
    // that named() walks.
    static std::atomic<int> which{-1};
    return which;
}

}  // namespace

// Lets a caller find out at run time whether set() has any effect in this build.
bool built() {
    return true;
}

// Each call replaces the break set before it, and passing nothing ends it by storing -1.
void set(std::optional<FeatureBreak> which) {
    breakInForce().store(which ? static_cast<int>(*which) : -1);
}

// Relaxed order is enough, because no other data is handed over through this switch. A thread may
// notice a change a moment later, but it never reads a half-written value.
bool isBroken(FeatureBreak which) {
    return breakInForce().load(std::memory_order_relaxed) == static_cast<int>(which);
}

#else

bool built() {
    return false;
}

// Defined even here so that callers compile in both builds; the parameter has no name because it
// is ignored.
void set(std::optional<FeatureBreak>) {}

#endif

// Each text repeats the spelling of its enumerator, and named() depends on the texts being
// different from one another. They are string literals, so the returned view stays valid for the
// whole run. With no default case, a compiler that checks switches can report an enumerator left
// without a name.
std::string_view name(FeatureBreak which) {
    switch (which) {
        case FeatureBreak::dragSnapRelease:
            return "dragSnapRelease";
        case FeatureBreak::scrollReversal:
            return "scrollReversal";
        case FeatureBreak::wheelVolumeHandler:
            return "wheelVolumeHandler";
        case FeatureBreak::wheelVolumeRule:
            return "wheelVolumeRule";
        case FeatureBreak::inputLock:
            return "inputLock";
        case FeatureBreak::uninstallListing:
            return "uninstallListing";
        case FeatureBreak::homeEnd:
            return "homeEnd";
        case FeatureBreak::altTabRaise:
            return "altTabRaise";
        case FeatureBreak::snapAssistOffer:
            return "snapAssistOffer";
        case FeatureBreak::grabMove:
            return "grabMove";
        case FeatureBreak::keepOnTopPin:
            return "keepOnTopPin";
        case FeatureBreak::runPutsBack:
            return "runPutsBack";
        case FeatureBreak::keyboardSnap:
            return "keyboardSnap";
        case FeatureBreak::ctrlAsCommand:
            return "ctrlAsCommand";
        case FeatureBreak::clipboardHistory:
            return "clipboardHistory";
        case FeatureBreak::desktopOrder:
            return "desktopOrder";
        case FeatureBreak::greenButton:
            return "greenButton";
        case FeatureBreak::livePreviews:
            return "livePreviews";
        case FeatureBreak::finderKeys:
            return "finderKeys";
        case FeatureBreak::finderCutPaste:
            return "finderCutPaste";
        case FeatureBreak::closeQuits:
            return "closeQuits";
        case FeatureBreak::endTask:
            return "endTask";
        case FeatureBreak::pause:
            return "pause";
        case FeatureBreak::exclusions:
            return "exclusions";
        case FeatureBreak::plainPaste:
            return "plainPaste";
        case FeatureBreak::wheelRoad:
            return "wheelRoad";
        case FeatureBreak::keepOnTopUnpin:
            return "keepOnTopUnpin";
        case FeatureBreak::grabPointer:
            return "grabPointer";
        case FeatureBreak::backupUnknownMember:
            return "backupUnknownMember";
        case FeatureBreak::clipboardClickOutside:
            return "clipboardClickOutside";
        case FeatureBreak::snapAssistClickOutside:
            return "snapAssistClickOutside";
        case FeatureBreak::dockNewWindowClick:
            return "dockNewWindowClick";
        // This name begins with the whole of another, "pause", as "grabMoveButtons" does with
        // "grabMove". named() compares full texts, so the shorter one, which comes earlier, is not
        // returned by mistake.
        case FeatureBreak::pauseEnd:
            return "pauseEnd";
        case FeatureBreak::addressBarEditKeys:
            return "addressBarEditKeys";
        case FeatureBreak::inputLockHeldModifier:
            return "inputLockHeldModifier";
        case FeatureBreak::newItemMode:
            return "newItemMode";
        case FeatureBreak::explorerWindowsRestore:
            return "explorerWindowsRestore";
        case FeatureBreak::newItemLeavesOpen:
            return "newItemLeavesOpen";
        case FeatureBreak::foldersFirstSetting:
            return "foldersFirstSetting";
        case FeatureBreak::desktopCellSize:
            return "desktopCellSize";
        case FeatureBreak::desktopNewOnKept:
            return "desktopNewOnKept";
        case FeatureBreak::desktopSwitchOff:
            return "desktopSwitchOff";
        case FeatureBreak::addressBarList:
            return "addressBarList";
        case FeatureBreak::addressBarHint:
            return "addressBarHint";
        case FeatureBreak::addressBarPaste:
            return "addressBarPaste";
        case FeatureBreak::newItemDesktop:
            return "newItemDesktop";
        case FeatureBreak::keepOnTopBorder:
            return "keepOnTopBorder";
        case FeatureBreak::keepOnTopShadow:
            return "keepOnTopShadow";
        case FeatureBreak::snapAssistTileTitle:
            return "snapAssistTileTitle";
        case FeatureBreak::snapMoveTrace:
            return "snapMoveTrace";
        case FeatureBreak::grabMoveButtons:
            return "grabMoveButtons";
        case FeatureBreak::otherScreenZone:
            return "otherScreenZone";
        case FeatureBreak::grabMoveLevel:
            return "grabMoveLevel";
        case FeatureBreak::taskManagerFirstSample:
            return "taskManagerFirstSample";
        case FeatureBreak::taskManagerTipOnMinimise:
            return "taskManagerTipOnMinimise";
        case FeatureBreak::taskManagerSample:
            return "taskManagerSample";
        case FeatureBreak::taskManagerKeepsSelection:
            return "taskManagerKeepsSelection";
        case FeatureBreak::taskManagerTipRoom:
            return "taskManagerTipRoom";
        case FeatureBreak::inputLockHeldButton:
            return "inputLockHeldButton";
        case FeatureBreak::ctrlAsCommandOff:
            return "ctrlAsCommandOff";
        case FeatureBreak::excludedAppName:
            return "excludedAppName";
        case FeatureBreak::finderKeysOtherKey:
            return "finderKeysOtherKey";
        case FeatureBreak::switcherPicturesOff:
            return "switcherPicturesOff";
        case FeatureBreak::livePreviewsOff:
            return "livePreviewsOff";
        case FeatureBreak::swallowedKeyUp:
            return "swallowedKeyUp";
        case FeatureBreak::addressBarKeyUp:
            return "addressBarKeyUp";
        case FeatureBreak::dockPreviewSize:
            return "dockPreviewSize";
        case FeatureBreak::windowlessAppsSetting:
            return "windowlessAppsSetting";
        case FeatureBreak::snapAssistLayout:
            return "snapAssistLayout";
        case FeatureBreak::dragSnapDialog:
            return "dragSnapDialog";
        case FeatureBreak::keepOnTopFrameRate:
            return "keepOnTopFrameRate";
        // named() ends its walk at this enumerator. One declared after it needs a case here and
        // also a new bound in that loop, or its name would never be found.
        case FeatureBreak::keepOnTopFollow:
            return "keepOnTopFollow";
    }
    // Reached only for a value that matches no enumerator above, such as an integer cast to the
    // type. Returning a text keeps the function defined for that input too.
    return "?";
}

// The reverse of name(): it tries the values in turn and compares their texts, so no second table
// has to be kept in step. The match is exact, case included: "homeEnd" is found, while "HomeEnd"
// and an empty text give nothing.
std::optional<FeatureBreak> named(std::string_view text) {
    // The cast relies on the enumerators running from 0 without gaps up to keepOnTopFollow, which
    // the <= includes. An enumerator with a value outside that range would be passed over.
    for (int i = 0; i <= static_cast<int>(FeatureBreak::keepOnTopFollow); ++i)
        if (name(static_cast<FeatureBreak>(i)) == text)
            return static_cast<FeatureBreak>(i);
    return std::nullopt;
}

}  // namespace cv::BreakTable
