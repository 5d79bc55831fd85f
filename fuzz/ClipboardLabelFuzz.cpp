// A row's label in the clipboard-history panel, made from whatever text was copied. Making it
// must never crash, and a label is one line of at most `labelLimit` characters with no blank at
// either end, valid UTF-8 when the copied text was.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "main/core/clipboard/ClipboardHistory.h"
#include "platform/Utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view clip(reinterpret_cast<const char*>(data), size);
    const std::string label = cv::ClipboardHistory::rowLabel(clip);
    if (label.empty())
        return 0;
    size_t codePoints = 0;
    for (unsigned char c : label)
        codePoints += (c & 0xC0) != 0x80;
    if (codePoints > cv::ClipboardHistory::labelLimit ||
        label.find_first_of("\n\r\v\f") != std::string::npos || label.find("\u2028") != std::string::npos ||
        label.find("\u2029") != std::string::npos || label.front() == ' ' || label.front() == '\t' ||
        label.back() == ' ' || label.back() == '\t')
        std::abort();
    if (mac::isValidUtf8(clip) && !mac::isValidUtf8(label))
        std::abort();
    return 0;
}
