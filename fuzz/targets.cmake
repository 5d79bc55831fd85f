# The fuzz targets: each is fuzz/<Name>Fuzz.cpp with its seed corpus in fuzz/corpus/<Name>, and
# the sources it reads with (of the simulated platform or of the application).
set(CORVALEN_FUZZ_TARGETS PlistReader NotificationDatagram FinderSyncReply CommandLine NewItemRequest ReleaseNotes
    UpdateFeed)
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
