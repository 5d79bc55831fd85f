/*
 * Puts a test document on disk, finds TextEdit through the bundle identifier in TestOperations,
 * and asks the workspace to open the one with the other.
 */
#include "main/uitests/TextEditDocuments.h"

#include "main/selftest/TestOperations.h"
#include "platform/AtomicFile.h"

namespace cv {

namespace TextEditDocuments {

std::filesystem::path write(const std::filesystem::path& folder, std::string_view name,
                            std::string_view text) {
    auto file = folder / name;
    mac::writeFileAtomically(file, text);
    // The path comes back after a failed write too, so it doesn't prove the file exists.
    return file;
}

std::optional<std::string> textEditLocation() {
    return mac::Workspace::urlForApplication(TestOperations::textEditID);
}

void open(const std::string& textEdit, const std::filesystem::path& file) {
    mac::Workspace::openFiles({file.string()}, textEdit, TestOperations::freshLaunch());
}

bool textEditRuns() {
    return TestOperations::runningApp(TestOperations::textEditID).has_value();
}

}  // namespace TextEditDocuments

}  // namespace cv
