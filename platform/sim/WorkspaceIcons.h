#pragma once

#include <string>

#include "platform/sim/IconTheme.h"

namespace mac::sim {

struct InstalledApp;

// The art of applications, files and folders, drawn from the workspace's icon theme and shared by
// the workspace's icon calls and by every drawer of the simulated Mac (Dock, Finder, the desktop,
// alerts). When no theme has an icon, a plain square in a colour of its kind stands in. Never null.
namespace WorkspaceIcons {

IconSurface forApplication(const InstalledApp& app, int pixels);
// The application bundle at a path: an installed application's icon, else the icon file the
// bundle names in its information, else a generic application icon.
IconSurface forBundle(const std::string& bundlePath, int pixels);
// Documents of a content type; "public.folder" for folders.
IconSurface forContentType(const std::string& contentType, int pixels);
// What the file manager shows for an item of a folder, from its name and kind alone: a bundle's,
// a special folder's, a folder's or its content type's icon.
IconSurface forItem(const std::string& path, bool isFolder, int pixels);
// The Bin in the Dock.
IconSurface forBin(bool full, int pixels);
// A mounted volume on the desktop.
IconSurface forVolume(int pixels);

}  // namespace WorkspaceIcons

}  // namespace mac::sim
