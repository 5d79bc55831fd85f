// The preference file reader, binary and XML: it must never crash, and whatever it reads must
// come back unchanged when written and read again.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/sim/PlistCodec.h"

namespace {

// Equality of values where a real that is not a number equals itself.
bool same(const mac::PrefValue& a, const mac::PrefValue& b) {
    if (auto x = a.asReal(), y = b.asReal(); x && y)
        return *x == *y || (std::isnan(*x) && std::isnan(*y));
    if (auto x = a.asList(), y = b.asList(); x && y)
        return std::equal(x->begin(), x->end(), y->begin(), y->end(), same);
    if (auto x = a.asDictionary(), y = b.asDictionary(); x && y)
        return std::equal(x->begin(), x->end(), y->begin(), y->end(), [](const auto& p, const auto& q) {
            return p.first == q.first && same(p.second, q.second);
        });
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto read = mac::sim::decodePlist(bytes);
    if (!read)
        return 0;
    // A date beyond what the binary form holds cannot be written; everything else can.
    auto written = mac::sim::encodePlist(*read);
    if (!written)
        return 0;
    auto again = mac::sim::decodePlist(*written);
    if (!again || !same(*again, *read))
        std::abort();
    return 0;
}
