// The distributed notification datagram decoder: it must never crash, and a datagram it accepts
// must be exactly what encoding its notification gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/sim/NotificationDatagram.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    auto decoded = mac::sim::decodeDatagram(bytes);
    if (!decoded.datagram)
        return 0;
    auto encoded = decoded.datagram->encode();
    if (!encoded || !std::equal(encoded->begin(), encoded->end(), bytes.begin(), bytes.end()))
        std::abort();
    return 0;
}
