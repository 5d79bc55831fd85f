#include "platform/sim/apps/FinderClipboard.h"

#include <mutex>

namespace mac::sim::FinderClipboard {

namespace {
struct Board {
    std::mutex mutex;
    std::vector<std::string> urls;
    std::string text;
};
Board& board() {
    static Board b;
    return b;
}
}  // namespace

void writeFiles(const std::vector<std::string>& fileURLs, const std::string& names) {
    std::lock_guard lock(board().mutex);
    board().urls = fileURLs;
    board().text = names;
}

std::vector<std::string> readFiles() {
    std::lock_guard lock(board().mutex);
    return board().urls;
}

void writeText(const std::string& text) {
    std::lock_guard lock(board().mutex);
    board().urls.clear();
    board().text = text;
}

std::string readText() {
    std::lock_guard lock(board().mutex);
    return board().text;
}

}  // namespace mac::sim::FinderClipboard
