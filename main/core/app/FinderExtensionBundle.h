#pragma once

#include <filesystem>
#include <optional>

#include "platform/Bundle.h"

namespace cv {

// The Finder extension that ships inside the application, as the New menu's registration and the
// uninstaller both name it to the system's extension tool.
namespace FinderExtensionBundle {

inline constexpr const char* extensionID = "com.corvalen.mac.FinderExtension";
// The system's tool that registers, enables and removes extensions.
inline constexpr const char* pluginkitPath = "/usr/bin/pluginkit";

// The extension's bundle inside the running application, or nothing when the application has no
// plug-ins folder.
inline std::optional<std::filesystem::path> path() {
    auto plugIns = mac::Bundle::main().builtInPlugInsPath();
    if (!plugIns)
        return std::nullopt;
    return *plugIns / "Pellory.appex";
}

}  // namespace FinderExtensionBundle

}  // namespace cv
