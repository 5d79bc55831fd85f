#pragma once

#include <optional>
#include <string_view>

namespace cv {

// The features whose self-test lines must fail when the feature is broken, each with a break at
// its last real step: the frame a drag snap sets on release, the wheel's reversal, the volume
// step the wheel handler posts, the rule that tells which way the wheel turned, the input lock's
// answer for the person's own input, the uninstaller's list holding the settings file, Home and
// End's rewritten key, the window Alt-Tab raises, Snap Assist's panel, the frame grab and move
// sets, the pin keep on top makes, the self-test's putting back of what a run changed, the frame
// a ⌃⌥ arrow sets, the key Control as Command rewrites, the copy clipboard history records, the
// order of the desktop's items, the frame the green button sets, the picture a live preview
// passes on, the key Finder's Explorer keys rewrite, the paste that moves what was cut, the quit
// of an app whose last window closed, the quit End task sends, a pause in force, the exclusion
// of the app in front and the pasteboard a plain paste puts back; and, found by the mutation run
// (tools/mutate), the wheel's step on the event road, the pin keep on top lets go, the corner
// pointer a resize shows, the member of a settings file that an import leaves out, the click
// outside clipboard history's panel and outside Snap Assist's, and the rule that tells a Dock
// click for a new window from a plain one, the end of a pause, the address bar's ⌘A and the
// modifier the input lock lets go of, and the mode of a document the New menu makes; the
// Finder settings Explorer-style windows put back, the files the New menu leaves open, Finder's
// folders-first setting as read, the desktop's grid cell, a new icon on a kept icon's spot, the
// desktop order switched off and on, the address bar's list, hint and paste, and the desktop
// the New menu tells from a folder; the ring keep on top draws round a pinned window, the shadow
// its copy drops once the real window is in front, the window title under each of Snap Assist's
// tiles, the check a ⌃⌥ snap's trace records after it, the buttons grab and move takes, the half
// a window keeps as ⌃⌥⇧ moves it to another screen, and a grab that starts straight across; the
// task manager's first sample on opening, the tip put away on minimising, each timed sample, the
// selection kept over a refresh and the room left under the list for the tip; the mouse button the
// input lock lets go of, Control as Command's quick answer with the fix switched off, the name the
// status menu gives the app in front, and Finder's keys taken on the keypad's Enter; Alt-Tab's
// pictures with previews off, live previews delivered while switched off, the key releases Snap
// Assist's choice and the address bar swallow, the size Dock previews are shown at and the apps
// without windows Alt-Tab offers as chosen; Snap Assist's layout, a dialog dragged to an edge, the
// live copy's frame rate and the border that follows a dragged pinned window.
enum class FeatureBreak {
    dragSnapRelease,
    scrollReversal,
    wheelVolumeHandler,
    wheelVolumeRule,
    inputLock,
    uninstallListing,
    homeEnd,
    altTabRaise,
    snapAssistOffer,
    grabMove,
    keepOnTopPin,
    runPutsBack,
    keyboardSnap,
    ctrlAsCommand,
    clipboardHistory,
    desktopOrder,
    greenButton,
    livePreviews,
    finderKeys,
    finderCutPaste,
    closeQuits,
    endTask,
    pause,
    exclusions,
    plainPaste,
    wheelRoad,
    keepOnTopUnpin,
    grabPointer,
    backupUnknownMember,
    clipboardClickOutside,
    snapAssistClickOutside,
    dockNewWindowClick,
    pauseEnd,
    addressBarEditKeys,
    inputLockHeldModifier,
    newItemMode,
    explorerWindowsRestore,
    newItemLeavesOpen,
    foldersFirstSetting,
    desktopCellSize,
    desktopNewOnKept,
    desktopSwitchOff,
    addressBarList,
    addressBarHint,
    addressBarPaste,
    newItemDesktop,
    keepOnTopBorder,
    keepOnTopShadow,
    snapAssistTileTitle,
    snapMoveTrace,
    grabMoveButtons,
    otherScreenZone,
    grabMoveLevel,
    taskManagerFirstSample,
    taskManagerTipOnMinimise,
    taskManagerSample,
    taskManagerKeepsSelection,
    taskManagerTipRoom,
    inputLockHeldButton,
    ctrlAsCommandOff,
    excludedAppName,
    finderKeysOtherKey,
    switcherPicturesOff,
    livePreviewsOff,
    swallowedKeyUp,
    addressBarKeyUp,
    dockPreviewSize,
    windowlessAppsSetting,
    snapAssistLayout,
    dragSnapDialog,
    keepOnTopFrameRate,
    keepOnTopFollow,
};

// A test build's named breaks. Only a build configured with CORVALEN_BREAK_TABLE holds them (tests
// turn it on); in any other `isBroken` is a constant false, so every branch on it compiles away
// and the application has no break at all.
namespace BreakTable {

// Whether this build holds the breaks.
bool built();
// Breaks `which` until the next call, or mends every break when nothing is given. Does nothing
// in a build without the breaks.
void set(std::optional<FeatureBreak> which);
// The break's name, as tests write it, and the break of a name.
std::string_view name(FeatureBreak which);
std::optional<FeatureBreak> named(std::string_view name);

#ifdef CORVALEN_BREAK_TABLE
bool isBroken(FeatureBreak which);
#else
static constexpr bool isBroken(FeatureBreak) {
    return false;
}
#endif

}  // namespace BreakTable

}  // namespace cv
