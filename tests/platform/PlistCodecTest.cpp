#include "platform/sim/PlistCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

using namespace mac;
using namespace mac::sim;

namespace {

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
    for (double t : {1'798'761'600.25, 978'307'100.5}) {
        auto back = decodePlist(*encodePlist(PrefValue(Date{t})));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->asDate(), Date{t});
    }
}

TEST(PlistCodec, BytesThatAreNoPropertyListGiveNothing) {
    std::string deep;
    for (int i = 0; i < 200; ++i)
        deep += "<array>";
    deep = "<?xml version=\"1.0\"?><plist>" + deep;
    for (int i = 0; i < 200; ++i)
        deep += "</array>";
    deep += "</plist>";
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
    EXPECT_FALSE(encodePlist(PrefValue(Date{1e12})));
    EXPECT_FALSE(encodePlist(PrefValue(PrefValue::List{PrefValue(Date{-1e12})})));
}

}  // namespace
