#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace mac {

// Diagnostic files in the user's Library/Logs folder, named "Corvalen-" followed by a topic.
// Every write replaces the whole file atomically. A topic is a plain name: empty topics and ones
// holding "/" or NUL are refused.
struct LogFiles {
    // Library/Logs/Corvalen-<topic><extension>, for example ("status", ".log").
    static std::filesystem::path path(std::string_view topic, std::string_view extension);
    // Writes "Corvalen-<topic>.log" in UTF-8; invalid UTF-8 in `text` is replaced. False on failure.
    static bool writeText(std::string_view topic, std::string_view text);
    // Writes "Corvalen-<topic>.png" with the picture's encoded bytes. False on failure.
    static bool writePicture(std::string_view topic, std::span<const uint8_t> png);
};

}  // namespace mac
