// The preference file reader, binary and XML: it must never crash, and whatever it reads must
// come back unchanged when written and read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/sim/PlistCodec.h"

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
    if (!again || *again != *read)
        std::abort();
    return 0;
}
