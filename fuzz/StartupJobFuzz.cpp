// A launch agent's or daemon's job file, as the Startup apps page reads it. Reading it must
// never crash; a job it gives is never one of the system's, and its readable name is made of
// its label's own characters.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "main/taskmanager/StartupItems.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto job = cv::StartupItems::readJob(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!job)
        return 0;
    if (job->label.starts_with("com.apple."))
        std::abort();
    if (cv::StartupItems::readableName(job->label).size() > job->label.size())
        std::abort();
    return 0;
}
