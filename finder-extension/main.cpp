#include "finder-extension/CVFinderSync.h"

// The system starts the extension for Finder; everything else happens in CVFinderSync.
int main() {
    return mac::finderSyncMain([] { return std::make_unique<CVFinderSync>(); });
}
