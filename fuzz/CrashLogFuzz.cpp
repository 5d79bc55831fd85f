// The crash log of the last run, read back at launch and made into the anonymous report. The
// log holds whatever the crashing process wrote, an exception's text included. Scrubbing must
// never crash, and the report's text never names the home folder, holds the user's name as a
// word of its own, or breaks a UTF-8 sequence.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "main/onboarding/CrashReports.h"
#include "platform/Utf8.h"

namespace {

bool isWordCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The log is read as the launch reads it: its first 64 KiB, and only when it is UTF-8.
    const std::string log(reinterpret_cast<const char*>(data),
                          std::min(size, cv::CrashReports::maxPendingBytes));
    if (!mac::isValidUtf8(log))
        return 0;
    const std::string home = "/Users/ana";
    const std::string text =
        mac::leadingCharacters(cv::CrashReports::scrubbed(log, home), cv::CrashReports::reportCharacters);
    if (!mac::isValidUtf8(text) || text.find(home) != std::string::npos)
        std::abort();
    for (size_t at = text.find("ana"); at != std::string::npos; at = text.find("ana", at + 1))
        if ((at == 0 || !isWordCharacter(text[at - 1])) &&
            (at + 3 >= text.size() || !isWordCharacter(text[at + 3])))
            std::abort();
    return 0;
}
