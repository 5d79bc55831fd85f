#pragma once

#include <optional>
#include <string>

#include "platform/ChildProcess.h"
#include "tests/app/AppScene.h"

namespace cv::test {

// A simulated Mac on which hooks come from the shell tool, as a user's script posts them.
class HookScene : public AppScene {
  protected:
    // Posts "com.corvalen.mac." followed by `hook`, with `object` when given; the tool's exit
    // status, -1 when it did not end.
    int post(const std::string& hook, std::optional<std::string> object = std::nullopt) {
        mac::ChildProcess tool;
        tool.executable = std::string(CORVALEN_TOOLS_DIR) + "/post";
        tool.arguments = {"com.corvalen.mac." + hook};
        if (object)
            tool.arguments.push_back(*object);
        tool.environment["CORVALEN_HOME"] = home->root().string();
        tool.timeLimit = 30;
        return tool.run().exitStatus.value_or(-1);
    }
};

}  // namespace cv::test
