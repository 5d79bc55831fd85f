/*
 * Checks that encodePlist() and decodePlist() are inverses for preference values and refuse what
 * they cannot represent. Fixed samples cover each type in the binary and XML forms, while
 * RandomValues builds nested dictionaries from a fixed seed for a write, read, write, read cycle.
 * Dates get special care: they are stored relative to 2001, lose precision far from it and cannot
 * lie in the last second before it. readBackAs() allows for that loss, and the second trip must be
 * exact.
 */
#include "platform/sim/PlistCodec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace mac;
using namespace mac::sim;

namespace {

// One entry for each type and its edges: both ends of int64, a whole number that must stay a real,
// empty text, an empty key, and a date 100 seconds before 2001, which is negative in the format's
// own count.
PrefValue::Dictionary everyType() {
    PrefValue::Dictionary nested{
        {"inner", PrefValue(PrefValue::List{PrefValue(1), PrefValue("two"), PrefValue(false)})}};
    return {
        {"true", PrefValue(true)},
        {"false", PrefValue(false)},
        {"negative", PrefValue(int64_t{-42})},
        {"largest", PrefValue(std::numeric_limits<int64_t>::max())},
        {"smallest", PrefValue(std::numeric_limits<int64_t>::min())},
        {"real", PrefValue(0.1)},
        {"whole real", PrefValue(2.0)},
        {"text", PrefValue("Grüße ✓ <&>")},
        {"empty text", PrefValue("")},
        {"date", PrefValue(Date{1'798'761'600})},
        {"before 2001", PrefValue(Date{978'307'100})},
        {"data", PrefValue(PrefValue::Bytes{0, 1, 0xfe, 0xff})},
        {"list", PrefValue(PrefValue::List{PrefValue(true), PrefValue(1), PrefValue(1.5)})},
        {"dictionary", PrefValue(nested)},
        {"", PrefValue("empty key")},
    };
}

TEST(PlistCodec, EveryTypeRoundTripsInBothForms) {
    for (PlistFormat format : {PlistFormat::binary, PlistFormat::xml}) {
        auto bytes = encodePlist(PrefValue(everyType()), format);
        ASSERT_TRUE(bytes);
        // decodePlist() is not told the format; it has to recognise it from the bytes.
        auto back = decodePlist(*bytes);
        ASSERT_TRUE(back && back->asDictionary());
        for (const auto& [key, value] : everyType()) {
            auto it = back->asDictionary()->find(key);
            ASSERT_NE(it, back->asDictionary()->end()) << key;
            EXPECT_EQ(it->second, value) << key << (format == PlistFormat::xml ? " (xml)" : " (binary)");
        }
    }
}

TEST(PlistCodec, BinaryKeepsFractionsOfSeconds) {
    // A quarter and a half are exact in binary floating point, so the dates can be compared for
    // equality without a tolerance.
    for (double t : {1'798'761'600.25, 978'307'100.5}) {
        auto back = decodePlist(*encodePlist(PrefValue(Date{t})));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->asDate(), Date{t});
    }
}

TEST(PlistCodec, BytesThatAreNoPropertyListGiveNothing) {
    // Well-formed XML nested 200 arrays deep. Nothing but the depth is wrong with it, so
    // decodePlist() must limit nesting.
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "<array>";
    deep = "<?xml version=\"1.0\"?><plist>" + deep;
    for (int i = 0; i < 200; ++i)
        deep += "</array>";
    deep += "</plist>";
    // The binary row passes its length, 8 bytes of "bplist00" and 5 more, because the string would
    // otherwise end at the NUL inside it.
    std::vector<std::string> rows = {
        "",
        "garbage bytes",
        std::string("bplist00\xff\xff\xff\x00\x01", 13),
        "<?xml version=\"1.0\"?><plist><dict><key>a</key>",
        deep,
    };
    for (const auto& bytes : rows)
        EXPECT_FALSE(decodePlist(bytes)) << bytes.substr(0, 20);
}

TEST(PlistCodec, DateTheFormatCannotHoldIsNotWritten) {
    // 1e12 seconds is roughly 31,700 years away from 1970.
    EXPECT_FALSE(encodePlist(PrefValue(Date{1e12})));
    // One bad date inside a list makes the whole encoding fail; the element is not silently left
    // out.
    EXPECT_FALSE(encodePlist(PrefValue(PrefValue::List{PrefValue(Date{-1e12})})));
}

// Random values of every type, for the round-trip property.
class RandomValues {
  public:
    explicit RandomValues(uint32_t seed) : random_(seed) {}

    // Any valid Unicode text but the NUL character, which the file's writer cannot hold.
    std::string text() {
        std::string out;
        for (int n = pick(0, 12); n > 0; --n) {
            char32_t c;
            // Choosing the UTF-8 length first makes one- to four-byte characters equally common. A
            // single draw over all code points would give almost only four-byte ones.
            switch (pick(0, 3)) {
                case 0:
                    c = static_cast<char32_t>(pick(1, 0x7f));
                    break;
                case 1:
                    c = static_cast<char32_t>(pick(0x80, 0x7ff));
                    break;
                case 2:
                    c = static_cast<char32_t>(pick(0x800, 0xffff));
                    break;
                default:
                    c = static_cast<char32_t>(pick(0x10000, 0x10ffff));
                    break;
            }
            // The three-byte range includes the surrogates, which are not valid characters, so
            // they become U+FFFD.
            if (c >= 0xd800 && c <= 0xdfff)
                c = 0xfffd;
            appendUtf8(out, c);
        }
        return out;
    }

    // Lists and dictionaries are cases 6 and 7, drawn only while depth is below 3. Each nested
    // container passes depth + 1, so at depth 3 only plain values remain and the recursion ends.
    PrefValue value(int depth) {
        switch (pick(0, depth < 3 ? 7 : 5)) {
            case 0:
                return PrefValue(pick(0, 1) == 1);
            case 1:
                // The generator yields 32 bits without a sign, so these integers run from 0 to
                // 4294967295; the int64 limits are covered by everyType().
                return PrefValue(static_cast<int64_t>(random_()));
            case 2:
                return PrefValue(std::uniform_real_distribution<double>(-1e12, 1e12)(random_));
            case 3:
                return PrefValue(text());
            case 4: {
                // Whole microseconds from the format's epoch, as the binary form keeps them.
                double seconds = pick(-900'000'000, 900'000'000);
                // Negative counts start at -2 this way, clear of the last second before 2001,
                // where encodePlist() refuses a date.
                if (seconds == -1 || seconds == 0)
                    seconds = 1;
                double micro = pick(0, 999'999) / 1e6;
                // The fraction moves the date away from 2001 on either side: -5 and 0.25 give
                // -5.25, not -4.75.
                return PrefValue(Date{978'307'200 + (seconds < 0 ? seconds - micro : seconds + micro)});
            }
            case 5: {
                PrefValue::Bytes bytes(static_cast<size_t>(pick(0, 16)));
                // Drawn as int and narrowed, because uniform_int_distribution is not defined for
                // 8-bit types.
                for (auto& b : bytes)
                    b = static_cast<uint8_t>(pick(0, 255));
                return PrefValue(std::move(bytes));
            }
            case 6: {
                PrefValue::List list;
                for (int n = pick(0, 4); n > 0; --n)
                    list.push_back(value(depth + 1));
                return PrefValue(std::move(list));
            }
            default:
                return PrefValue(dictionary(depth + 1));
        }
    }

    PrefValue::Dictionary dictionary(int depth) {
        PrefValue::Dictionary dict;
        // Two equal random keys, such as two empty ones, leave a single entry with the later
        // value, so the result may have fewer than n entries.
        for (int n = pick(0, 6); n > 0; --n)
            dict.insert_or_assign(text(), value(depth));
        return dict;
    }

  private:
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
    // Expects a valid code point, as text() ensures. U+20AC takes the three-byte branch: E0 | 2,
    // 80 | 02 and 80 | 2C give E2 82 AC.
    static void appendUtf8(std::string& out, char32_t c) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xc0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xe0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        } else {
            out += static_cast<char>(0xf0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (c & 0x3f));
        }
    }

    // Every draw advances this one state, so adding or reordering a draw changes all values after
    // it for the same seed.
    std::mt19937 random_;
};

// Whether `read` is `written` read back: the same in every part, dates to the microsecond (the
// binary form cannot hold every microsecond of a date far from its epoch).
bool readBackAs(const PrefValue& written, const PrefValue& read) {
    // Applies only when both sides are dates. Values of different kinds match none of these
    // branches and reach the plain comparison at the end, which fails them.
    if (auto a = written.asDate(), b = read.asDate(); a && b)
        return std::abs(a->sinceEpoch - b->sinceEpoch) <= 1.5e-6;
    // Compared element by element, not with ==, so that the date tolerance also holds inside
    // containers.
    if (auto a = written.asList(), b = read.asList(); a && b) {
        if (a->size() != b->size())
            return false;
        for (size_t i = 0; i < a->size(); ++i)
            if (!readBackAs((*a)[i], (*b)[i]))
                return false;
        return true;
    }
    if (auto a = written.asDictionary(), b = read.asDictionary(); a && b) {
        if (a->size() != b->size())
            return false;
        // With equal sizes, finding every written key in `read` also proves that `read` has no
        // extra ones.
        for (const auto& [key, value] : *a) {
            auto it = b->find(key);
            if (it == b->end() || !readBackAs(value, it->second))
                return false;
        }
        return true;
    }
    return written == read;
}

// Read, write, read gives the same values: every type, dates without drift, any valid Unicode.
TEST(PlistCodec, RandomDomainsReadBackAsWrittenAndStayThatWay) {
    // The fixed seed lets a failing round be repeated with the same library build.
    RandomValues random(2027);
    for (int round = 0; round < 300; ++round) {
        PrefValue written(random.dictionary(0));
        auto bytes = encodePlist(written);
        ASSERT_TRUE(bytes) << "round " << round;
        auto read = decodePlist(*bytes);
        ASSERT_TRUE(read) << "round " << round;
        EXPECT_TRUE(readBackAs(written, *read)) << "round " << round;
        // The first trip may round a date. This second one starts from the rounded value and must
        // change nothing, or preferences would drift a little with each save.
        auto again = decodePlist(*encodePlist(*read));
        ASSERT_TRUE(again) << "round " << round;
        EXPECT_EQ(*again, *read) << "round " << round;
    }
}

TEST(PlistCodec, DatesJustBeforeTheEpochAreRefusedRatherThanMoved) {
    // The library reads a date within the second before 2001 back without its sign.
    EXPECT_FALSE(encodePlist(PrefValue(Date{978'307'200 - 0.5})));
    // Half a second beyond the refused range, a date with a fraction is written and keeps both its
    // sign and its fraction.
    auto whole = decodePlist(*encodePlist(PrefValue(Date{978'307'200 - 1.5})));
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->asDate(), Date{978'307'200 - 1.5});
}

}  // namespace
