/*
 * Loads the site server's module on first use and hands out its table of entry points.
 */
#include "platform/sim/SiteServer.h"

#include <dlfcn.h>

#include <cstdio>

namespace mac::sim {

const SiteServer::Module* SiteServer::module() {
    // The static runs the lambda once per process, so a failed load is remembered and not retried.
    // The library is never closed, since the table's functions live in it.
    static const Module* const opened = []() -> const Module* {
        const std::string file = (std::filesystem::path(CORVALEN_BUILD_DIR) / moduleFile).string();
        void* library = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            std::fprintf(stderr, "SiteStandIn: cannot open %s: %s\n", file.c_str(), ::dlerror());
            return nullptr;
        }
        auto entry = reinterpret_cast<const Module* (*)()>(::dlsym(library, moduleFunction));
        if (!entry) {
            std::fprintf(stderr, "SiteStandIn: %s has no %s\n", file.c_str(), moduleFunction);
            return nullptr;
        }
        return entry();
    }();
    return opened;
}

}  // namespace mac::sim
