#pragma once

#include <cstddef>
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
    // Adds `text` at the end of "Corvalen-<topic>.log", replacing the file as a whole like
    // `writeText`; at most `maxAppendedLog` bytes of what it held are kept.
    static bool appendText(std::string_view topic, std::string_view text);
    static constexpr size_t maxAppendedLog = 1 << 20;
    // Writes "Corvalen-<topic>.png" with the picture's encoded bytes. False on failure.
    static bool writePicture(std::string_view topic, std::span<const uint8_t> png);
};

}  // namespace mac
