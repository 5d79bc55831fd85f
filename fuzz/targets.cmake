# The fuzz targets: each is fuzz/<Name>Fuzz.cpp with its seed corpus in fuzz/corpus/<Name>, and
# the sources of the simulated platform it reads with.
set(CORVALEN_FUZZ_TARGETS PlistReader NotificationDatagram FinderSyncReply CommandLine)
set(CORVALEN_FUZZ_SOURCES_PlistReader platform/sim/PlistCodec.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_NotificationDatagram platform/sim/NotificationDatagram.cpp platform/sim/Utf8.cpp)
set(CORVALEN_FUZZ_SOURCES_FinderSyncReply platform/sim/apps/FinderSyncReply.cpp)
set(CORVALEN_FUZZ_SOURCES_CommandLine platform/sim/CommandLine.cpp)
