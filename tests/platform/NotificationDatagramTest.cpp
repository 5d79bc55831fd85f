/*
 * Checks the byte format of a notification in both directions: NotificationDatagram::encode()
 * builds the bytes and decodeDatagram() gives back either a datagram or an error. Most malformed
 * inputs start as a good encoding that is then damaged in one place, so the header offsets used
 * here must follow the format. Encoding and decoding are expected to refuse the same kinds of
 * name, and isValidUtf8() is tested on its own at the end.
 */
#include "platform/Utf8.h"
#include "platform/sim/NotificationDatagram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using mac::sim::decodeDatagram;
using mac::sim::NotificationDatagram;
using Error = mac::sim::DatagramError;

namespace {

// A function that returns a value cannot use ASSERT, so a refused encoding is reported here and
// the caller goes on with an empty vector.
std::vector<std::byte> encoded(const std::string& name, std::optional<std::string> object) {
    auto bytes = NotificationDatagram{name, std::move(object)}.encode();
    EXPECT_TRUE(bytes);
    return bytes.value_or(std::vector<std::byte>{});
}

}  // namespace

TEST(NotificationDatagram, RoundTripsNameAndObject) {
    struct Row {
        std::string name;
        std::optional<std::string> object;
    };
    // The last row fills a datagram to exactly maxSize: the 3 taken off is the length of "big".
    // One more byte would be refused.
    const Row rows[] = {
        {"com.corvalen.mac.selftest", std::nullopt},
        {"com.corvalen.mac.newitem", "text|/tmp/a|b"},
        // An empty object is still an object, unlike a missing one.
        {"com.corvalen.mac.tmpicture", ""},
        {"n\xC3\xA4me \xE5\x90\x8D", "\xF0\x9F\x98\x80 \xC3\xBC"},
        {"big", std::string(NotificationDatagram::maxSize - NotificationDatagram::headerSize - 3, 'x')},
    };
    for (const auto& row : rows) {
        auto decoded = decodeDatagram(encoded(row.name, row.object));
        ASSERT_TRUE(decoded.datagram) << row.name << ": " << mac::sim::describe(decoded.error);
        EXPECT_EQ(decoded.datagram->name, row.name);
        EXPECT_EQ(decoded.datagram->object, row.object) << row.name;
    }
}

TEST(NotificationDatagram, RefusesToEncodeWhatCannotTravel) {
    // The rows are an empty name, an overlong NUL (C0 80) in the name, a surrogate (ED A0 80) in
    // the object, and an object that alone takes up maxSize, leaving no room for header and name.
    const NotificationDatagram rows[] = {
        {"", "text"},
        {"bad\xC0\x80", std::nullopt},
        {"name", std::string("\xED\xA0\x80")},
        {"name", std::string(NotificationDatagram::maxSize, 'x')},
    };
    for (const auto& row : rows)
        EXPECT_FALSE(row.encode()) << row.name;
}

TEST(NotificationDatagram, DropsMalformedDatagrams) {
    using Bytes = std::vector<std::byte>;
    // Name length 4 and object length 6, ten bytes after the header. The offsets and lengths in
    // the rows below depend on these two strings.
    auto good = [] { return encoded("name", "object"); };
    // Returns a function that overwrites one byte; `at` and `value` are captured by copy because
    // they are gone when the row runs.
    auto setByte = [](size_t at, uint8_t value) { return [=](Bytes& b) { b[at] = std::byte{value}; }; };
    struct Row {
        const char* what;
        std::function<void(Bytes&)> damage;
        Error expected;
    };
    // Bytes 0, 4 and 5 belong to magic, version and flags. The name length is at 6 and 7 and the
    // object length at 8 to 11, low byte first. Setting byte 7 to 0x10 thus turns length 4 into
    // 0x1004, or 4100, and 0xFF in byte 11 makes the object length 0xFF000006, which a careless
    // 32-bit sum could wrap.
    const Row rows[] = {
        {"empty", [](Bytes& b) { b.clear(); }, Error::tooShort},
        {"cut inside the header", [](Bytes& b) { b.resize(NotificationDatagram::headerSize - 1); },
         Error::tooShort},
        {"wrong magic", setByte(0, 'X'), Error::badMagic},
        {"newer version", setByte(4, 2), Error::badVersion},
        {"unknown flag", setByte(5, 0x03), Error::badFlags},
        {"cut in the object", [](Bytes& b) { b.pop_back(); }, Error::badLength},
        {"trailing byte", [](Bytes& b) { b.push_back(std::byte{'x'}); }, Error::badLength},
        {"name length past the end", setByte(7, 0x10), Error::badLength},
        {"object without its flag", setByte(5, 0x00), Error::badLength},
        {"huge object length", setByte(11, 0xFF), Error::badLength},
        {"empty name",
         [](Bytes& b) {
             // Name length 0 and object length 10 keep the total consistent.
             b[6] = std::byte{0};
             // 4 + 6 = 0 + 10, so the length check passes and the empty name is what gets
             // reported.
             b[8] = std::byte{10};
         },
         Error::emptyName},
        {"overlong encoding in the name", setByte(NotificationDatagram::headerSize, 0xC0), Error::badUtf8},
        {"stray continuation byte in the object", setByte(NotificationDatagram::headerSize + 4, 0x80),
         Error::badUtf8},
    };
    for (const auto& row : rows) {
        // A fresh copy for each row keeps one row's damage out of the next.
        Bytes bytes = good();
        row.damage(bytes);
        auto decoded = decodeDatagram(bytes);
        EXPECT_FALSE(decoded.datagram) << row.what;
        EXPECT_EQ(decoded.error, row.expected) << row.what;
    }

    // Encoded below the limit, since encode() would refuse a larger one, then grown to one byte
    // over maxSize.
    Bytes oversized = encoded("n", std::string(60000, 'x'));
    oversized.resize(NotificationDatagram::maxSize + 1, std::byte{'x'});
    // The 1 is the length of the name "n". With the object length rewritten to match, the total
    // size is the only thing wrong.
    uint32_t objectSize = uint32_t(oversized.size() - NotificationDatagram::headerSize - 1);
    for (int i = 0; i < 4; ++i)
        oversized[8 + i] = std::byte(objectSize >> (8 * i));
    EXPECT_EQ(decodeDatagram(oversized).error, Error::badLength);
}

// A name with a NUL would be read as a shorter one by whoever takes it as a C string: neither
// side lets one through. An object may hold one: it is text, delivered whole.
TEST(NotificationDatagram, ANameWithANulIsRefusedOnBothSides) {
    using namespace std::string_literals;
    // The s suffix keeps the bytes after each NUL; a plain literal would end at the first one. The
    // first name is one byte long, so it counts as holding a NUL and not as empty.
    const std::string names[] = {"\0"s, "com.corvalen.mac.newitem\0evil"s, "\0com.corvalen.mac.newitem"s,
                                 "com.corvalen\0.mac"s};
    for (const auto& name : names) {
        SCOPED_TRACE(name.size());
        EXPECT_FALSE((NotificationDatagram{name, "text|/tmp"}.encode()));
        // The same datagram made by hand, as another program might send it.
        auto bytes = encoded(std::string(name.size(), 'n'), "text|/tmp");
        // The filler name has the same size, so writing over it leaves the header's lengths
        // correct.
        std::memcpy(bytes.data() + NotificationDatagram::headerSize, name.data(), name.size());
        auto decoded = decodeDatagram(bytes);
        EXPECT_FALSE(decoded.datagram);
        EXPECT_EQ(decoded.error, Error::nulInName);
    }
    auto withNulObject = decodeDatagram(encoded("name", "a\0b"s));
    ASSERT_TRUE(withNulObject.datagram);
    EXPECT_EQ(*withNulObject.datagram->object, "a\0b"s);
}

TEST(NotificationDatagram, ValidatesUtf8) {
    struct Row {
        const char* text;
        bool valid;
    };
    // Decoded by hand, F4 90 80 80 would be 0x110000, one past the last code point. E0 80 AF would
    // be 0x2F, which needs a single byte, and ED BF BF would be 0xDFFF, the last surrogate.
    const Row rows[] = {
        {"plain ascii", true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", true},  // é € and an emoji
        {"\xF4\x8F\xBF\xBF", true},                      // U+10FFFF
        {"\xF4\x90\x80\x80", false},                     // above U+10FFFF
        {"\xE0\x80\xAF", false},                         // overlong '/'
        {"\xED\xBF\xBF", false},                         // surrogate
        {"\xE2\x82", false},                             // cut short
        {"\x80", false},                                 // stray continuation
        {"\xF8\x88\x80\x80\x80", false},                 // five-byte form
    };
    for (const auto& row : rows)
        EXPECT_EQ(mac::isValidUtf8(row.text), row.valid) << row.text;
}
