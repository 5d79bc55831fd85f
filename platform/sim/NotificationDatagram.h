#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mac::sim {

// One distributed notification as it travels between processes of the simulated session: a
// non-empty UTF-8 name and an optional UTF-8 text object.
//
// Layout, all integers little-endian:
//   magic "CVDN" | version (1 byte, 1) | flags (1 byte; bit 0: an object follows) |
//   name length (2 bytes) | object length (4 bytes) | name bytes | object bytes
// A datagram is exactly that long; anything else is refused.
struct NotificationDatagram {
    std::string name;
    std::optional<std::string> object;

    // Datagrams are never longer than this; the receiver drops longer ones unread.
    static constexpr size_t maxSize = 64 * 1024;
    static constexpr size_t headerSize = 12;

    // The bytes to send, or nothing when the name is empty, either text is not valid UTF-8 or
    // the whole would exceed `maxSize`.
    std::optional<std::vector<std::byte>> encode() const;
};

// Why a datagram was refused, for the one log line the receiver writes.
enum class DatagramError : uint8_t {
    none,
    tooShort,
    badMagic,
    badVersion,
    badFlags,
    badLength,
    emptyName,
    badUtf8,
    nulInName
};

struct DecodedDatagram {
    std::optional<NotificationDatagram> datagram;
    DatagramError error = DatagramError::none;
};

// Reads a received datagram; on refusal `datagram` is empty and `error` says why.
DecodedDatagram decodeDatagram(std::span<const std::byte> bytes);

const char* describe(DatagramError error);

}  // namespace mac::sim
