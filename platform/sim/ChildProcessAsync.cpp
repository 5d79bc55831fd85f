#include <thread>

#include "platform/ChildProcess.h"
#include "platform/RunLoop.h"
#include "platform/Thread.h"

namespace mac {

void ChildProcess::runAsync(std::function<void(ChildResult)> completion) const {
    RunLoop& loop = RunLoop::main();
    // Held from the start until the completion runs, so virtual time waits for the child.
    auto work = std::make_shared<RealWork>(loop);
    startThread([child = *this, &loop, work = std::move(work), completion = std::move(completion)]() mutable {
        ChildResult result = child.run();
        loop.async([work = std::move(work), completion = std::move(completion),
                    result = std::move(result)]() mutable {
            work->end();
            if (completion)
                completion(std::move(result));
        });
    }).detach();
}

}  // namespace mac
