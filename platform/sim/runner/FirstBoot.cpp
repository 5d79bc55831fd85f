/*
 * Fills a new home with sample files and lays out two windows over them. A marker file in the
 * home's system folder tells a used home from a new one: prepareFiles answers false once it
 * exists. openWindows does not look at the marker and opens the welcome document, so it belongs
 * after a prepareFiles that answered true.
 */
#include "platform/sim/runner/FirstBoot.h"

#include <filesystem>
#include <fstream>

#include "platform/sim/Desktop.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"

namespace mac::sim::FirstBoot {

namespace fs = std::filesystem;

namespace {

constexpr const char* kWelcomeName = "Try Corvalen.txt";

constexpr const char* kWelcomeText =
    "This is TextEdit on the simulated Mac. Click into this text and try\n"
    "the keys a Windows keyboard has taught you.\n"
    "\n"
    "Home and End: on a Mac they only scroll the document. With Corvalen\n"
    "they move the caret to the start and the end of the line.\n"
    "\n"
    "Control+C, Control+V and Control+Z: on a Mac these are Command (the\n"
    "Windows key). Turn on \"Ctrl works like \u2318\" in Corvalen's menu \u203a Fixes,\n"
    "or choose \"I use Windows too\" in its welcome guide, and Control does\n"
    "what Command does.\n"
    "\n"
    "Alt+F4 quits the application in front; TextEdit keeps this text. After\n"
    "the guide's \"I've just switched\", Windows key+Tab switches windows.\n"
    "\n"
    "In the Finder window beside this one, Enter opens and F2 renames;\n"
    "Command+X and Command+V move files (Control+X and Control+V with the fix\n"
    "on).\n"
    "\n"
    "Corvalen's menu sits at the right of the menu bar: every fix can be\n"
    "switched on or off there.\n";

// Leaves a file that already exists as it is and counts it as success, so a user's own file with
// the same name survives the first boot.
bool writeFile(const fs::path& path, const std::string& text) {
    std::error_code ec;
    if (fs::exists(path, ec))
        return true;
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

fs::path marker(const SimHome& home) {
    return home.system() / "first-boot-done";
}

}  // namespace

bool prepareFiles(const SimHome& home) {
    std::error_code ec;
    if (fs::exists(marker(home), ec))
        return false;
    writeFile(home.documents() / kWelcomeName, kWelcomeText);
    writeFile(home.documents() / "Shopping List.txt", "Bread\nCoffee\nApples\n");
    writeFile(home.documents() / "Budget.csv", "Month,Rent,Food\nJanuary,900,320\nFebruary,900,298\n");
    fs::create_directories(home.documents() / "Photos", ec);
    writeFile(home.desktop() / "Notes.txt", "Call the bank on Monday.\n");
    writeFile(home.desktop() / "Ideas.txt", "A shorter way to the office.\n");
    fs::create_directories(home.desktop() / "Invoices", ec);
    // The marker comes last: a set-up that is cut short runs again at the next boot, and writeFile
    // then fills in what is missing. Once the marker is there, a sample the user has deleted does
    // not come back.
    writeFile(marker(home), "");
    return true;
}

void openWindows(Desktop& desktop, const SimHome& home) {
    auto& ws = desktop.windowServer();
    for (const auto& app : desktop.apps())
        if (auto* finder = dynamic_cast<Finder*>(app.get())) {
            uint32_t window = finder->openFolder(home.documents());
            ws.setFrame(window, {780, 140, 600, 380});
        }
    const InstalledApp* textEdit = desktop.workspace().installed(TextEdit::bundleID);
    // The editor is null when TextEdit is not installed or when what opened is not a TextEdit; the
    // Finder window then stays open alone.
    auto* editor = textEdit ? dynamic_cast<TextEdit*>(desktop.workspace().open(*textEdit, {})) : nullptr;
    if (!editor || !editor->openDocument((home.documents() / kWelcomeName).string()))
        return;
    if (uint32_t window = editor->keyWindow()) {
        // This window spans 90 to 730 across and the Finder window starts at 780, so they stand
        // side by side with 50 points between them.
        ws.setFrame(window, {90, 80, 640, 500});
        ws.raise(window);
    }
    desktop.activate(editor->pid());
}

}  // namespace mac::sim::FirstBoot
