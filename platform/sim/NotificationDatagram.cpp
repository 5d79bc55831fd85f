/*
 * Turns a notification into its bytes and back. Both directions apply the same limits on size,
 * UTF-8 and NUL, so what encode() produces is accepted by decodeDatagram(). Decoding checks from
 * the outside in, header before lengths and lengths before text, and stops at the first failure
 * with the reason that describe() puts into words.
 */
#include "platform/sim/NotificationDatagram.h"

#include "platform/Utf8.h"

#include <cstring>

namespace mac::sim {

namespace {

constexpr std::byte magic[4] = {std::byte{'C'}, std::byte{'V'}, std::byte{'D'}, std::byte{'N'}};
constexpr uint8_t version = 1;
constexpr uint8_t hasObject = 0x01;

// Writes the lowest byte first: 300 in two bytes becomes 0x2C, 0x01. `bytes` may be at most 4, the
// width of the value.
void putLe(std::vector<std::byte>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.push_back(std::byte(value >> (8 * i)));
}

// Does no bounds check of its own; the caller must know that `at + bytes` lies within the input.
uint32_t getLe(std::span<const std::byte> in, size_t at, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value |= uint32_t(in[at + i]) << (8 * i);
    return value;
}

}  // namespace

std::optional<std::vector<std::byte>> NotificationDatagram::encode() const {
    size_t objectSize = object ? object->size() : 0;
    // The name must fit its two-byte length field as well as the total: a name of 65000 bytes
    // leaves 65536 - 12 - 65000 = 524 for the object.
    if (name.empty() || name.size() > 0xFFFF || headerSize + name.size() + objectSize > maxSize)
        return std::nullopt;
    if (!isValidUtf8(name) || (object && !isValidUtf8(*object)))
        return std::nullopt;
    // A name is a C string on the receiving side: one with a NUL would be read as another.
    if (name.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::byte> out;
    out.reserve(headerSize + name.size() + objectSize);
    out.insert(out.end(), std::begin(magic), std::end(magic));
    out.push_back(std::byte{version});
    // The flag tells an empty object from none, as both have length 0.
    out.push_back(std::byte{object ? hasObject : uint8_t(0)});
    putLe(out, uint32_t(name.size()), 2);
    putLe(out, uint32_t(objectSize), 4);
    auto append = [&out](const std::string& text) {
        auto bytes = reinterpret_cast<const std::byte*>(text.data());
        out.insert(out.end(), bytes, bytes + text.size());
    };
    append(name);
    if (object)
        append(*object);
    return out;
}

DecodedDatagram decodeDatagram(std::span<const std::byte> bytes) {
    constexpr size_t headerSize = NotificationDatagram::headerSize;
    constexpr size_t maxSize = NotificationDatagram::maxSize;
    // Comes first because the checks below read fixed offsets up to byte 11.
    if (bytes.size() < headerSize)
        return {std::nullopt, DatagramError::tooShort};
    if (std::memcmp(bytes.data(), magic, sizeof magic) != 0)
        return {std::nullopt, DatagramError::badMagic};
    if (uint8_t(bytes[4]) != version)
        return {std::nullopt, DatagramError::badVersion};
    uint8_t flags = uint8_t(bytes[5]);
    if ((flags & ~hasObject) != 0)
        return {std::nullopt, DatagramError::badFlags};
    size_t nameSize = getLe(bytes, 6, 2);
    // A name of 3 bytes and an object of 2 must come in a datagram of exactly 12 + 3 + 2 = 17.
    size_t objectSize = getLe(bytes, 8, 4);
    // Both lengths are bounded (16 and 32 bits), so the sum cannot overflow a size_t.
    if (bytes.size() > maxSize || headerSize + nameSize + objectSize != bytes.size())
        return {std::nullopt, DatagramError::badLength};
    // Without this, bytes counted as an object but not flagged as one would be silently ignored.
    if (!(flags & hasObject) && objectSize != 0)
        return {std::nullopt, DatagramError::badLength};
    if (nameSize == 0)
        return {std::nullopt, DatagramError::emptyName};
    // Relies on the length check above, which has shown that both texts lie inside the datagram.
    auto text = [&](size_t at, size_t size) {
        return std::string(reinterpret_cast<const char*>(bytes.data()) + at, size);
    };
    NotificationDatagram out;
    out.name = text(headerSize, nameSize);
    if (flags & hasObject)
        out.object = text(headerSize + nameSize, objectSize);
    if (!isValidUtf8(out.name) || (out.object && !isValidUtf8(*out.object)))
        return {std::nullopt, DatagramError::badUtf8};
    if (out.name.find('\0') != std::string::npos)
        return {std::nullopt, DatagramError::nulInName};
    return {std::move(out), DatagramError::none};
}

const char* describe(DatagramError error) {
    switch (error) {
        case DatagramError::none:
            return "well-formed";
        case DatagramError::tooShort:
            return "shorter than its header";
        case DatagramError::badMagic:
            return "not a notification";
        case DatagramError::badVersion:
            return "unknown format version";
        case DatagramError::badFlags:
            return "unknown flags";
        case DatagramError::badLength:
            return "lengths do not match its size";
        case DatagramError::emptyName:
            return "empty name";
        case DatagramError::badUtf8:
            return "text is not valid UTF-8";
        case DatagramError::nulInName:
            return "a NUL character in its name";
    }
    // Reached only by a value outside the enumerators; with no default case, compilers can warn
    // when a new one is left out of the switch.
    return "malformed";
}

}  // namespace mac::sim
