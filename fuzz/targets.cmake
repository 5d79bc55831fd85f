# The fuzz targets: each is fuzz/<Name>Fuzz.cpp with its seed corpus in fuzz/corpus/<Name>, and
# the sources it reads with (of the simulated platform or of the application).
set(CORVALEN_FUZZ_TARGETS PlistReader NotificationDatagram FinderSyncReply CommandLine NewItemRequest ReleaseNotes
    UpdateFeed SettingsBackup SiteReply SiteOutcome PendingReview StartupJob Picture
    CrashLog RestoreJournal RecentFolder UpdateArchive ProcStat ClipboardLabel WindowTitle
    WhatsNewLayout)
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
    platform/sim/ui/ScaledCopies.cpp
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
# The "Corvalen was updated" window's content: the toolkit's views, text and drawing, without the
# simulated desktop (fuzz/libfuzzer/NoDesktop.cpp answers for it).
set(CORVALEN_FUZZ_SOURCES_WhatsNewLayout main/onboarding/UpdatedWindow.cpp main/onboarding/WhatsNewController.cpp
    main/onboarding/WhatsNewReleases.cpp main/core/app/OutsideText.cpp main/blocks/AppIcon.cpp
    main/blocks/PageBlocks.cpp main/blocks/InsetView.cpp main/blocks/WindowPalette.cpp main/core/look/BrandFont.cpp
    main/core/look/ClosureButton.cpp main/core/look/ReadableColours.cpp main/core/look/LayerColours.cpp
    fuzz/libfuzzer/NoDesktop.cpp
    platform/sim/ui/View.cpp platform/sim/ui/ImageView.cpp platform/sim/ui/ScrollView.cpp platform/sim/ui/StackView.cpp
    platform/sim/ui/TextField.cpp platform/sim/ui/TextEditing.cpp platform/sim/ui/TableView.cpp
    platform/sim/ui/Button.cpp platform/sim/ui/Control.cpp platform/sim/ui/Symbols.cpp platform/sim/ui/Font.cpp
    platform/sim/ui/Color.cpp platform/sim/ui/Appearance.cpp platform/sim/ui/AttributedString.cpp
    platform/sim/ui/TextEngine.cpp platform/sim/ui/Path.cpp platform/sim/ui/Window.cpp platform/sim/ui/AppWindows.cpp
    platform/sim/ui/Rendering.cpp platform/sim/ui/ViewPainter.cpp platform/sim/ui/CairoContext.cpp
    platform/sim/Bundle.cpp platform/sim/SimHome.cpp platform/sim/PlistCodec.cpp platform/sim/BinaryPlist.cpp
    platform/sim/RunLoop.cpp platform/sim/Clock.cpp platform/sim/CrashCapture.cpp platform/sim/Characters.cpp
    platform/sim/Utf8.cpp)
