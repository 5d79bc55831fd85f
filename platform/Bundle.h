#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mac {

// An application or plug-in bundle: a folder "Name.app" (or "Name.appex") holding Contents/ with
// its information dictionary, its executable in MacOS/, its Resources/ and its PlugIns/.
class Bundle {
  public:
    // The bundle of the running application.
    static const Bundle& main();

    // Reads the bundle at `path`; a bundle without a readable information dictionary has none.
    explicit Bundle(std::filesystem::path path);
    ~Bundle();
    Bundle(Bundle&&) noexcept;
    Bundle& operator=(Bundle&&) noexcept;

    const std::filesystem::path& bundlePath() const { return path_; }
    // A text value of the information dictionary; nothing when missing or not text.
    std::optional<std::string> infoString(std::string_view key) const;
    // A Boolean value of the information dictionary; nothing when missing or not a Boolean.
    std::optional<bool> infoBoolean(std::string_view key) const;
    // "CFBundleIdentifier".
    std::optional<std::string> identifier() const;
    // "CFBundleShortVersionString", the version people see.
    std::optional<std::string> shortVersion() const;
    // "CFBundleVersion", the build.
    std::optional<std::string> version() const;

    // The executable named by "CFBundleExecutable" in Contents/MacOS; nothing without that key.
    std::optional<std::filesystem::path> executablePath() const;
    std::filesystem::path resourcesPath() const;
    // The resource "name.type" in Resources; nothing when there is no such file.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) const;
    // Contents/PlugIns; nothing when the bundle has no such folder.
    std::optional<std::filesystem::path> builtInPlugInsPath() const;

  private:
    struct Info;
    static std::unique_ptr<Info> readInfo(const std::filesystem::path& bundle);
    std::filesystem::path path_;
    std::unique_ptr<Info> info_;
};

}  // namespace mac
