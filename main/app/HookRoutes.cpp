/*
 * Walks the whole table for each batch, skips routes without a handler and chooses dispatch by
 * exact name, so renaming an immediate hook means changing dispatchOf too.
 */
#include "main/app/HookRoutes.h"

namespace cv {

void HookRoutes::registerBatch(Batch batch, HookRegistry& registry) const {
    for (const Route& route : routes_)
        if (route.batch == batch && route.handler)
            registry.add(route.name, *route.handler, dispatchOf(route.name));
}

HookRegistry::Dispatch HookRoutes::dispatchOf(std::string_view name) {
    return name == "selftestesc" || name == "uiexplore" ? HookRegistry::Dispatch::immediate
                                                        : HookRegistry::Dispatch::queued;
}

}  // namespace cv
