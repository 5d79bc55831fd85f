/*
 * Drives the simulated TextEdit through key presses and accessibility calls, then checks its
 * caret, editing, scrolling, windows and saving. The fixture writes a two-line file into a
 * temporary home, opens it through Workspace and holds on to the focused text element. Tests place
 * the caret or send keys through the scene and read the outcome back from accessibility
 * attributes, the pasteboard or the disk. Steps within a test build on each other: a key press
 * acts on whatever window and selection the previous steps left.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/Accessibility.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/Workspace.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/TextEdit.h"
#include "tests/support/Modifiers.h"

using namespace mac;
using mac::sim::Scene;
using mac::sim::TextEdit;

namespace {

using cv::test::modifiers::command;
using cv::test::modifiers::option;
using cv::test::modifiers::shift;

class TextEditTest : public ::testing::Test {
  protected:
    // The file must exist before openFiles runs; its stream is a temporary, so it is flushed and
    // closed at the end of that statement. GoogleTest's ASSERT macros cannot be used in a
    // constructor, hence EXPECT; if no TextEdit is running, running.at(0) throws.
    TextEditTest() {
        scene.addScreen(1440, 900);
        folder = home.home().documents();
        std::ofstream(folder / "home-end.txt") << "first line\nsecond line";
        EXPECT_TRUE(Workspace::openFiles({(folder / "home-end.txt").string()}));
        auto running = RunningApplication::withBundleIdentifier(TextEdit::bundleID);
        app = static_cast<TextEdit*>(scene.desktop().app(running.at(0).processIdentifier()));
        element = AXElement::application(app->pid());
        text = element.get<AXElement>("AXFocusedUIElement").value_or(AXElement());
    }

    // An attribute that cannot be read gives an empty optional, which never equals a TextRange, so
    // a comparison with an expected range fails.
    std::optional<TextRange> range() const { return text.get<TextRange>("AXSelectedTextRange"); }
    // The "?" marks a failed read and keeps it apart from "", which the editing test expects from
    // an emptied document.
    std::string value() const { return text.get<std::string>("AXValue").value_or("?"); }
    // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
    void caret(int64_t at) {
        ASSERT_EQ(text.setAttribute("AXSelectedTextRange", TextRange{at, 0}), AXError::success);
    }

    Scene scene;
    mac::sim::TemporaryHome home;
    std::filesystem::path folder;
    TextEdit* app = nullptr;
    AXElement element;
    AXElement text;
};

TEST_F(TextEditTest, TheDocumentOpensInAWindowTitledByItsFileWithTheTextFocused) {
    EXPECT_EQ(element.get<AXElement>("AXFocusedWindow")->get<std::string>("AXTitle"), "home-end.txt");
    EXPECT_EQ(text.get<std::string>("AXRole"), "AXTextArea");
    EXPECT_EQ(value(), "first line\nsecond line");
    EXPECT_EQ(Workspace::frontmostApplication()->bundleIdentifier(), TextEdit::bundleID);
}

TEST_F(TextEditTest, MacTextKeysMoveTheCaretButHomeAndEndOnlyScroll) {
    // Ranges are {start, length}. "first line" fills 0 to 9 and the newline is 10, so "second"
    // starts at 11 and ends at 17, and the document ends at 22. From 15, selecting back to the
    // line start gives {11, 4}, and Up from column 4 lands on 4.
    struct Case {
        const char* name;
        uint16_t key;
        uint64_t mods;
        TextRange after;
    };
    // The caret starts at 15, inside "second".
    const Case cases[] = {
        {"Command+Left goes to the line start", mac::KeyCode::left, command, {11, 0}},
        {"Command+Right goes to the line end", mac::KeyCode::right, command, {22, 0}},
        {"Command+Up goes to the document start", mac::KeyCode::up, command, {0, 0}},
        {"Command+Down goes to the document end", mac::KeyCode::down, command, {22, 0}},
        {"Option+Left goes to the word start", mac::KeyCode::left, option, {11, 0}},
        {"Option+Right goes to the word end", mac::KeyCode::right, option, {17, 0}},
        {"Shift+Command+Left selects to the line start", mac::KeyCode::left, shift | command, {11, 4}},
        {"Shift+Option+Right selects to the word end", mac::KeyCode::right, shift | option, {15, 2}},
        {"Up keeps the column", mac::KeyCode::up, 0, {4, 0}},
        {"plain Home does not move the caret", mac::KeyCode::home, 0, {15, 0}},
        {"plain End does not move the caret", mac::KeyCode::end, 0, {15, 0}},
        {"Shift+End does not select", mac::KeyCode::end, shift, {15, 0}},
    };
    // The caret is put back at 15 for each case, so no case depends on the one before it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        caret(15);
        scene.press(c.key, c.mods);
        EXPECT_EQ(range(), c.after);
    }
}

TEST_F(TextEditTest, EndScrollsALongDocumentAndTheScrollBarCanBeSet) {
    std::string longText;
    for (int i = 0; i < 200; ++i)
        longText += "line " + std::to_string(i) + "\n";
    ASSERT_EQ(text.setAttribute("AXValue", longText), AXError::success);
    caret(0);
    // The scroll area is found as the window's last child, so this lookup relies on no sheet being
    // open: the save panel test finds its sheet in that same place.
    auto area = element.get<AXElement>("AXFocusedWindow")->get<std::vector<AXElement>>("AXChildren").value();
    AXElement bar = area.back().get<AXElement>("AXVerticalScrollBar").value_or(AXElement());
    EXPECT_EQ(bar.get<double>("AXValue"), 0.0);

    scene.press(mac::KeyCode::end);
    EXPECT_EQ(bar.get<double>("AXValue"), 1.0);
    // The view is at the bottom, yet the selection is still the caret set at 0: End moved the
    // scroll position alone.
    EXPECT_EQ(range(), (TextRange{0, 0}));
    scene.press(mac::KeyCode::home);
    EXPECT_EQ(bar.get<double>("AXValue"), 0.0);
    EXPECT_EQ(bar.setAttribute("AXValue", 0.5), AXError::success);
    EXPECT_EQ(bar.get<double>("AXValue"), 0.5);
}

TEST_F(TextEditTest, EditingKeysCutCopyPasteDeleteAndUndo) {
    caret(0);
    scene.press(117);  // forward Delete
    EXPECT_EQ(value(), "irst line\nsecond line");
    scene.press(6, command);  // Command+Z
    EXPECT_EQ(value(), "first line\nsecond line");

    // Copy is checked before Cut because both put the same text on the pasteboard; after the Cut
    // alone, a Copy that did nothing would go unnoticed.
    scene.press(0, command);  // Command+A
    EXPECT_EQ(range(), (TextRange{0, 22}));
    scene.press(8, command);  // Command+C
    EXPECT_EQ(Pasteboard::general().string(), "first line\nsecond line");
    scene.press(7, command);  // Command+X
    EXPECT_EQ(value(), "");
    scene.type("ab");
    scene.press(9, command);  // Command+V
    EXPECT_EQ(value(), "abfirst line\nsecond line");
    // The first undo takes back the paste and leaves "ab"; the second removes both letters
    // together, back to the empty text after the Cut.
    scene.press(6, command);
    scene.press(6, command);
    EXPECT_EQ(value(), "") << "typing is undone as one step";
}

TEST_F(TextEditTest, WindowsKeepAMinimumSizeGoFullScreenAndClosingTheLastLeavesTheAppRunning) {
    AXElement window = element.get<AXElement>("AXFocusedWindow").value();
    window.setAttribute("AXSize", Size{50, 50});
    EXPECT_EQ(window.get<Size>("AXSize"), TextEdit::minimumSize);

    window.get<AXElement>("AXFullScreenButton")->performAction("AXPress");
    EXPECT_EQ(window.get<bool>("AXFullScreen"), true);
    scene.press(3, EventFlag::control | command);  // the View menu's Control+Command+F
    EXPECT_EQ(window.get<bool>("AXFullScreen"), false);

    // The new window takes the focus while `window` still refers to the first one, so Command+W
    // closes "Untitled" and the close button then closes the original document.
    scene.press(45, command);  // File > New
    EXPECT_EQ(element.get<AXElement>("AXFocusedWindow")->get<std::string>("AXTitle"), "Untitled");
    scene.press(13, command);  // Command+W closes without asking
    window.get<AXElement>("AXCloseButton")->performAction("AXPress");
    scene.settle();
    EXPECT_TRUE(element.get<std::vector<AXElement>>("AXWindows")->empty());
    EXPECT_FALSE(RunningApplication::withBundleIdentifier(TextEdit::bundleID).empty());

    scene.press(12, command);  // Command+Q
    scene.settle();
    EXPECT_TRUE(RunningApplication::withBundleIdentifier(TextEdit::bundleID).empty());
}

TEST_F(TextEditTest, TheSavePanelIsASheetWhoseGoToFolderTakesAPath) {
    scene.press(45, command);  // New
    scene.type("hello");
    scene.press(1, command);  // Command+S
    // The sheet is a child of the document window, so the focused window is still the document;
    // its title is read again after saving.
    AXElement window = element.get<AXElement>("AXFocusedWindow").value();
    auto children = window.get<std::vector<AXElement>>("AXChildren").value();
    ASSERT_FALSE(children.empty());
    EXPECT_EQ(children.back().get<std::string>("AXIdentifier"), "save-panel");
    EXPECT_EQ(children.back().get<std::string>("AXRole"), "AXSheet");

    scene.press(5, shift | command);  // Go to Folder
    AXElement field = element.get<AXElement>("AXFocusedUIElement").value();
    EXPECT_EQ(field.get<std::string>("AXIdentifier"), "PathTextField");
    // Command+A selects what the field already holds, so the typed path replaces it. The name
    // field gets the same treatment below.
    scene.press(0, command);
    scene.type(folder.string());
    scene.press(36);  // Return takes the sheet to the folder
    scene.press(0, command);
    scene.type("greeting.txt");
    scene.press(36);  // Return saves

    std::ifstream in(folder / "greeting.txt");
    // The empty braces make an end-of-stream iterator. If the file was not written, the string is
    // empty and the comparison fails.
    std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(saved, "hello");
    EXPECT_EQ(window.get<std::string>("AXTitle"), "greeting.txt");
}

// TextEdit works on the simulated Mac's files only: files elsewhere on the machine do not open,
// and neither a typed folder nor a name leads a save out of the simulated Mac.
TEST_F(TextEditTest, FilesOutsideTheSimulatedMacNeitherOpenNorGetWritten) {
    // mkdtemp replaces the XXXXXX in place, so it needs a writable buffer, and `outside` can be
    // taken from `pattern` only after the call.
    std::string pattern = (std::filesystem::temp_directory_path() / "corvalen-outside-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path outside = pattern;
    std::ofstream(outside / "secret.txt") << "not yours";
    std::filesystem::create_symlink(outside / "secret.txt", folder / "link.txt");
    // Three ways out are tried: a direct path, a link that sits inside the folder but points
    // outside, and a climb through parent folders.
    for (const auto& path : {outside / "secret.txt", folder / "link.txt", folder / ".." / ".." / ".."}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(app->openDocument(path.string()));
    }

    scene.press(45, command);  // New
    scene.type("hello");
    scene.press(1, command);          // Command+S
    scene.press(5, shift | command);  // Go to Folder: the folder outside is not taken
    scene.press(0, command);
    scene.type(outside.string());
    scene.press(36);
    scene.press(0, command);
    // The parts are joined as strings because the path operator / would drop the leading "../"
    // steps when given an absolute path.
    scene.type("../../../../../../../../" + (outside / "escape.txt").string());
    scene.press(36);
    EXPECT_FALSE(std::filesystem::exists(outside / "escape.txt"));
    // Only secret.txt may remain, which also catches a save that landed here under another name.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);
    std::filesystem::remove_all(outside);
}

}  // namespace
