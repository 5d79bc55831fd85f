#include "main/finder/FinderWindowFolder.h"

#include <filesystem>
#include <map>
#include <memory>

#include "main/core/app/FileURL.h"
#include "main/core/keys/KeyTarget.h"
#include "main/core/keys/PostedEvents.h"
#include "platform/KeyCodes.h"
#include "platform/Workspace.h"

namespace cv::FinderWindowFolder {

namespace {

constexpr std::string_view finderID = "com.apple.finder";
constexpr int maxChecks = 40;
constexpr double checkInterval = 0.05;

struct Walk {
    std::map<std::string, int> counts;
    int visits = 0;

    void visit(const mac::AXElement& element, int depth) {
        if (++visits > maxVisits)
            return;
        // An element with a URL is an item: it counts for its folder and is not looked into.
        element.setMessagingTimeout(messagingTimeout);
        auto url = element.attribute("AXURL");
        // Finder not answering in time ends the walk: every later message would wait as long.
        if (url.error() == mac::AXError::cannotComplete) {
            visits = maxVisits + 1;
            return;
        }
        if (url.ok()) {
            if (const auto* text = std::get_if<std::string>(&url.value()))
                if (auto path = pathOfFileURL(*text)) {
                    std::string parent = std::filesystem::path(*path).parent_path().string();
                    if (!parent.empty())
                        ++counts[parent];
                }
            return;
        }
        if (depth >= maxDepth)
            return;
        auto children = element.get<std::vector<mac::AXElement>>("AXChildren");
        if (!children)
            return;
        for (size_t i = 0; i < children->size() && i < maxChildren; ++i) {
            visit((*children)[i], depth + 1);
            if (visits > maxVisits)
                return;
        }
    }
};

bool isTextRole(const std::string& role) {
    return role == "AXTextField" || role == "AXComboBox" || role == "AXTextArea";
}

// Whether the focused element is Finder's Go to Folder field: a text field in the Go to Folder
// sheet or window, never a rename field or a field of another application.
bool goToFieldHasFocus(const mac::AXElement& app) {
    auto front = mac::Workspace::frontmostApplication();
    if (!front || front->bundleIdentifier() != std::string(finderID))
        return false;
    auto focused = app.get<mac::AXElement>("AXFocusedUIElement");
    if (!focused || !isTextRole(focused->get<std::string>("AXRole").value_or("")))
        return false;
    if (auto parent = focused->get<mac::AXElement>("AXParent");
        parent && parent->get<std::string>("AXRole") == "AXSheet")
        return true;
    auto window = focused->get<mac::AXElement>("AXWindow");
    return window && window->get<std::string>("AXTitle") == "Go to Folder";
}

void check(std::shared_ptr<int> counter, std::string path, mac::AXElement app, mac::RunLoop* loop) {
    ++*counter;
    if (goToFieldHasFocus(app)) {
        // Return goes only to the field the path was typed into: a user who switched away in
        // the meantime gets no line break in another application.
        const std::optional<KeyTarget> target = app.pid() ? KeyTarget::of(*app.pid()) : std::nullopt;
        if (!target)
            return;
        postKeystroke(mac::KeyCode::a, mac::EventFlag::command);
        postText(path);
        loop->asyncAfter(0.25, [target] {
            if (target->holds())
                postKeystroke(mac::KeyCode::returnKey, 0);
        });
        return;
    }
    if (*counter >= maxChecks)
        return;
    loop->asyncAfter(checkInterval, [counter, path, app, loop] { check(counter, path, app, loop); });
}

}  // namespace

std::optional<std::string> folderPath(const mac::AXElement& window) {
    window.setMessagingTimeout(messagingTimeout);
    if (auto document = window.get<std::string>("AXDocument"))
        if (auto path = pathOfFileURL(*document))
            return path;
    std::string title = window.get<std::string>("AXTitle").value_or("");
    Walk walk;
    walk.visit(window, 0);
    std::optional<std::string> best;
    int bestCount = 0;
    for (const auto& [folder, count] : walk.counts) {
        std::filesystem::path p(folder);
        std::string name = folder == "/" ? "/" : p.filename().string();
        bool matches = name == title || mac::Workspace::displayName(folder) == title;
        if (matches && count > bestCount) {
            best = folder;
            bestCount = count;
        }
    }
    return best;
}

void openInFinder(const std::string& path, int32_t pid, mac::RunLoop& loop) {
    if (auto app = mac::RunningApplication::withPid(pid))
        app->activate();
    mac::RunLoop* l = &loop;
    loop.asyncAfter(0.15, [path, pid, l] {
        // Finder must have come forward: otherwise the chain ends and nothing is posted.
        auto front = mac::Workspace::frontmostApplication();
        if (!front || front->processIdentifier() != pid)
            return;
        postKeystroke(mac::KeyCode::g, mac::EventFlag::shift | mac::EventFlag::command);
        check(std::make_shared<int>(0), path, mac::AXElement::application(pid), l);
    });
}

std::vector<std::string> textPieces(std::string_view text) {
    std::vector<std::string> pieces;
    std::string piece;
    int units = 0;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        length = std::min(length, text.size() - i);
        int width = length == 4 ? 2 : 1;  // characters beyond the basic plane take two units
        if (units + width > 20) {
            pieces.push_back(std::move(piece));
            piece.clear();
            units = 0;
        }
        piece.append(text.substr(i, length));
        units += width;
        i += length;
    }
    if (!piece.empty())
        pieces.push_back(std::move(piece));
    return pieces;
}

void postText(std::string_view text) {
    for (const auto& piece : textPieces(text)) {
        for (bool down : {true, false}) {
            mac::Event event = mac::Event::keyboard(ownEventSource(), 0, down);
            event.setFlags(0);
            event.setText(piece);
            mac::postEvent(event);
        }
    }
}

}  // namespace cv::FinderWindowFolder
