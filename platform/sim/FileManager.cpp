#include "platform/FileManager.h"

#include "platform/DispatchQueue.h"
#include "platform/RunLoop.h"
#include "platform/Workspace.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimRoot.h"
#include "platform/sim/apps/FinderNames.h"

namespace fs = std::filesystem;

namespace mac {

namespace FileManager {

// The simulated user's Bin is the home's ".Trash", the folder Finder and the Dock show.
FileResult trashItem(const fs::path& item) {
    const std::string name = item.filename().string();
    std::error_code ec;
    if (!sim::SimRoot::current().holdsItem(item) || name.empty())
        return {std::nullopt,
                "\u201c" + name + "\u201d can't be moved to the Bin because it isn't on this Mac."};
    const fs::file_type type = fs::symlink_status(item, ec).type();
    if (type == fs::file_type::not_found || type == fs::file_type::none)
        return {std::nullopt,
                "\u201c" + name + "\u201d couldn't be moved to the Bin because it doesn't exist."};
    const fs::path bin = sim::currentHome().root() / ".Trash";
    fs::create_directories(bin, ec);
    const fs::path target = bin / sim::FinderNames::unusedName(bin, name);
    fs::rename(item, target, ec);
    if (ec)
        return {std::nullopt, "\u201c" + name + "\u201d couldn't be moved to the Bin: " + ec.message() + "."};
    return {target, {}};
}

}  // namespace FileManager

namespace Workspace {

void recycle(const std::vector<std::string>& paths, std::function<void(std::vector<FileResult>)> completion) {
    DispatchQueue::global().async([paths, completion = std::move(completion)] {
        std::vector<FileResult> results;
        for (const auto& path : paths)
            results.push_back(FileManager::trashItem(path));
        RunLoop::main().async([results = std::move(results), completion] { completion(results); });
    });
}

}  // namespace Workspace

}  // namespace mac
