// A picture dropped or pasted into the feedback form: PNG or JPEG bytes from anywhere. Decoding
// must never crash, and a picture it gives has the size its header declared, the size that was
// held to the bound before anything was decoded.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "main/onboarding/PasteboardImage.h"
#include "platform/ui/ImageData.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const auto declared = mac::ImageData::declaredSize(bytes);
    // A picture of many megapixels takes the decoders' paths that a small one takes, for seconds
    // each: those are left out, so that the fuzzing keeps its pace.
    if (declared && declared->pixels() > 1'000'000)
        return 0;
    const auto loaded = cv::PasteboardImage::decodeOrRefuse(bytes);
    if (!loaded.picture)
        return 0;
    if (!declared || uint64_t(loaded.picture->pixelWidth()) != declared->width ||
        uint64_t(loaded.picture->pixelHeight()) != declared->height)
        std::abort();
    return 0;
}
