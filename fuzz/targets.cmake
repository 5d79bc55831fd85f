# The fuzz targets: each is fuzz/<Name>Fuzz.cpp with its seed corpus in fuzz/corpus/<Name>, and
# the sources it reads with (of the simulated platform or of the application).
set(CORVALEN_FUZZ_TARGETS PlistReader NotificationDatagram FinderSyncReply CommandLine NewItemRequest ReleaseNotes
    UpdateFeed SettingsBackup SiteReply SiteOutcome PendingReview StartupJob Picture
    CrashLog RestoreJournal RecentFolder UpdateArchive ProcStat ClipboardLabel WindowTitle)
set(CORVALEN_FUZZ_SOURCES_PlistReader platform/sim/PlistCodec.cpp platform/sim/BinaryPlist.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_NotificationDatagram platform/sim/NotificationDatagram.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_FinderSyncReply platform/sim/apps/FinderSyncReply.cpp)
set(CORVALEN_FUZZ_SOURCES_CommandLine platform/sim/CommandLine.cpp)
set(CORVALEN_FUZZ_SOURCES_NewItemRequest main/finder/NewItemRequest.cpp platform/sim/ProcessPath.cpp)
set(CORVALEN_FUZZ_SOURCES_ReleaseNotes main/onboarding/WhatsNewReleases.cpp main/core/app/OutsideText.cpp
    platform/sim/Characters.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_UpdateFeed main/onboarding/UpdateFeed.cpp main/onboarding/WhatsNewReleases.cpp main/core/app/OutsideText.cpp
    platform/sim/Characters.cpp
    platform/sim/Utf8.cpp)
# The settings import names shortcuts' keys; the keyboard layout lives in the simulated desktop,
# which is not linked (fuzz/libfuzzer/NoKeyboard.cpp answers instead).
set(CORVALEN_FUZZ_SOURCES_SettingsBackup main/settings/SettingsBackup.cpp main/core/app/OutsideText.cpp
    main/core/fixes/Fix.cpp main/core/fixes/ExcludedApps.cpp main/core/look/AppAppearance.cpp
    main/core/shortcuts/Shortcuts.cpp main/core/shortcuts/Shortcut.cpp main/core/shortcuts/ShortcutAction.cpp
    fuzz/libfuzzer/NoKeyboard.cpp
    platform/sim/Bundle.cpp platform/sim/SimHome.cpp platform/sim/Preferences.cpp platform/sim/PreferenceStore.cpp
    platform/sim/PlistCodec.cpp platform/sim/BinaryPlist.cpp platform/sim/RunLoop.cpp platform/sim/Clock.cpp
    platform/sim/CrashCapture.cpp
    platform/sim/Characters.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_SiteReply main/onboarding/SiteRequest.cpp)
set(CORVALEN_FUZZ_SOURCES_SiteOutcome main/onboarding/FeedbackPage.cpp main/onboarding/NewsEmails.cpp
    main/onboarding/ReviewSender.cpp main/onboarding/SiteRequest.cpp main/core/app/OutsideText.cpp
    platform/sim/Characters.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_PendingReview main/onboarding/ReviewSender.cpp main/onboarding/SiteRequest.cpp
    main/core/app/OutsideText.cpp platform/sim/Characters.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_StartupJob main/taskmanager/StartupItems.cpp platform/sim/PropertyList.cpp
    platform/sim/PlistCodec.cpp platform/sim/BinaryPlist.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_Picture main/onboarding/PasteboardImage.cpp platform/sim/ui/ImageData.cpp platform/sim/ui/Picture.cpp
    platform/sim/ui/Bitmap.cpp)
set(CORVALEN_FUZZ_SOURCES_CrashLog main/onboarding/CrashReports.cpp platform/sim/Characters.cpp platform/sim/Utf8.cpp)
# Restoring applies preferences, the pasteboard and the volume; the simulated desktop that answers
# the volume's script is not linked (fuzz/libfuzzer/NoScripts.cpp answers instead).
set(CORVALEN_FUZZ_SOURCES_RestoreJournal main/selftest/RestoreJournal.cpp main/selftest/JournalFile.cpp
    platform/sim/FileLocations.cpp platform/sim/Pasteboard.cpp platform/sim/Preferences.cpp
    platform/sim/PreferenceStore.cpp platform/sim/PlistCodec.cpp platform/sim/BinaryPlist.cpp
    platform/sim/SimHome.cpp platform/sim/Bundle.cpp platform/sim/AtomicFile.cpp platform/sim/RunLoop.cpp
    platform/sim/Clock.cpp platform/sim/CrashCapture.cpp platform/sim/Characters.cpp platform/sim/Utf8.cpp
    fuzz/libfuzzer/NoScripts.cpp)
set(CORVALEN_FUZZ_SOURCES_RecentFolder main/finder/NewItem.cpp platform/sim/Bookmark.cpp platform/sim/Preferences.cpp
    platform/sim/PreferenceStore.cpp platform/sim/PlistCodec.cpp platform/sim/BinaryPlist.cpp platform/sim/SimHome.cpp
    platform/sim/Bundle.cpp platform/sim/AtomicFile.cpp platform/sim/RunLoop.cpp platform/sim/Clock.cpp
    platform/sim/CrashCapture.cpp platform/sim/Characters.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_UpdateArchive main/onboarding/UpdateInstaller.cpp platform/sim/ChildProcess.cpp
    platform/sim/ChildProcessAsync.cpp platform/sim/ToolPaths.cpp platform/sim/Bundle.cpp platform/sim/SimHome.cpp
    platform/sim/PlistCodec.cpp platform/sim/BinaryPlist.cpp platform/sim/AtomicFile.cpp platform/sim/RunLoop.cpp
    platform/sim/Clock.cpp platform/sim/CrashCapture.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_ProcStat platform/sim/ProcStat.cpp)
set(CORVALEN_FUZZ_SOURCES_ClipboardLabel main/core/clipboard/ClipboardHistory.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_WindowTitle main/switcher/SwitcherSearch.cpp platform/sim/TextCompare.cpp
    platform/sim/Preferences.cpp platform/sim/PreferenceStore.cpp platform/sim/PlistCodec.cpp platform/sim/BinaryPlist.cpp
    platform/sim/SimHome.cpp platform/sim/Bundle.cpp platform/sim/AtomicFile.cpp platform/sim/RunLoop.cpp
    platform/sim/Clock.cpp platform/sim/CrashCapture.cpp platform/sim/Characters.cpp platform/sim/Utf8.cpp)
