#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace mac::sim {

// The privacy permissions the user has decided on, kept in the simulated system's folder so that
// they last from one boot to the next, as on a Mac. Services carry the names the permission tool
// uses: "Accessibility", "ScreenCapture", "AppleEvents".
class PrivacyDatabase {
  public:
    static constexpr const char* accessibility = "Accessibility";
    static constexpr const char* screenCapture = "ScreenCapture";
    static constexpr const char* appleEvents = "AppleEvents";

    struct Entry {
        std::string service;
        std::string bundleIdentifier;
        bool allowed = false;
    };

    explicit PrivacyDatabase(std::filesystem::path file) : file_(std::move(file)) {}
    // The database of a home's system folder.
    static std::filesystem::path fileIn(const std::filesystem::path& systemFolder);

    // Reads the file; a missing file is an empty database, lines that cannot be read are skipped.
    std::vector<Entry> load() const;
    // The decision for one app, nothing when it has not been made.
    std::optional<bool> allowed(const std::string& service, const std::string& bundleIdentifier) const;
    // Records a decision. False when the file cannot be written.
    bool set(const std::string& service, const std::string& bundleIdentifier, bool allowed) const;
    // Forgets the decisions for a service ("All": every service), for one app or for all when
    // `bundleIdentifier` is empty. False when the file cannot be written.
    bool reset(const std::string& service, const std::string& bundleIdentifier) const;

  private:
    bool save(const std::vector<Entry>& entries) const;
    std::filesystem::path file_;
};

}  // namespace mac::sim
