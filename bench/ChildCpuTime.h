#pragma once

// The CPU seconds, user and system, of the child processes this benchmark has waited for.

#include <sys/resource.h>

namespace bench {

inline double childCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace bench
