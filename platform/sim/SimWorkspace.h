#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/Workspace.h"

namespace mac::sim {

// The simulated workspace's state: the frontmost application and the installed applications.
namespace SimWorkspace {

// Makes `app` the frontmost application and posts the activation notice.
void activate(const RunningApplication& app);
// Posts an activation notice without an application.
void activateUnknown();
// Sets the frontmost application without a notice (the state at launch).
void setFrontmost(std::optional<RunningApplication> app);
// Registers an installed application bundle.
void install(const std::string& bundleIdentifier, const std::filesystem::path& bundlePath);
// Forgets everything.
void reset();

}  // namespace SimWorkspace

}  // namespace mac::sim
