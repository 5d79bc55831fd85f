// TextEdit as a person sees it: the insertion point and the selection drawn, the mouse placing
// and extending them, and every change redrawn at once, whatever made it.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "platform/Accessibility.h"
#include "platform/KeyCodes.h"
#include "platform/Pasteboard.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/ui/Appearance.h"
#include "tests/support/Modifiers.h"

using namespace mac;
using mac::sim::Scene;
using mac::sim::TextEdit;
using mac::sim::TextView;

namespace {

using cv::test::modifiers::command;
using cv::test::modifiers::shift;

class TextEditMouseTest : public ::testing::Test {
  public:
    TextEditMouseTest() {
        scene.addScreen(1440, 900, 1);
        const auto file = home.home().documents() / "Two paragraphs.txt";
        std::ofstream(file) << "The first paragraph.\nsecond words here\nthird";
        app = &scene.launch<TextEdit>();
        EXPECT_TRUE(app->openDocument(file.string()));
        scene.settle();
        window = app->keyWindow();
    }

    TextView& view() { return *app->view(window); }
    std::string text() { return view().utf8(); }
    TextRange selection() { return view().selection(); }
    // A point of the screen at (x, y) of the document's content area.
    Point at(double x, double y) {
        const Rect f = scene.windows().window(window)->frame;
        return {f.minX() + x, f.minY() + sim::WindowServer::titleBarHeight + y};
    }
    // The middle of a line of text, `x` points from the text's left edge.
    Point onLine(int line, double x) { return at(TextView::inset + x, TextView::inset + 8 + 16.0 * line); }

    Image screen() {
        cairo_surface_t* s = sim::DesktopRenderer::renderDesktop(scene.desktop(), 1);
        Image img = sim::DesktopRenderer::imageFrom(s);
        cairo_surface_destroy(s);
        return img;
    }

    // How the caret and the selection look in one appearance.
    struct TextEditLook {
        Appearance appearance;
        bool caretLight;
        Image::Pixel selection, inactiveSelection;
    };
    void checkCaretAndSelection(const TextEditLook& look);

    sim::TemporaryHome home;
    Scene scene;
    TextEdit* app = nullptr;
    uint32_t window = 0;
};

// Clicks and drags place the insertion point and select as on a Mac.
TEST_F(TextEditMouseTest, ClicksAndDragsPlaceTheCaretAndSelect) {
    struct Case {
        const char* name;
        std::function<void(TextEditMouseTest&)> act;
        TextRange want;
    };
    const Case cases[] = {
        {"a click at a line's start", [](TextEditMouseTest& t) { t.scene.click(t.onLine(1, 1)); }, {21, 0}},
        {"a click right of a line goes to its end",
         [](TextEditMouseTest& t) { t.scene.click(t.onLine(0, 500)); },
         {20, 0}},
        {"a click below the text goes to the last line",
         [](TextEditMouseTest& t) { t.scene.click(t.onLine(6, 1)); },
         {39, 0}},
        {"a double click selects a word",
         [](TextEditMouseTest& t) {
             t.scene.click(t.onLine(1, 3));
             t.scene.click(t.onLine(1, 3));
         },
         {21, 6}},
        {"a triple click selects the line with its break",
         [](TextEditMouseTest& t) {
             for (int i = 0; i < 3; ++i)
                 t.scene.click(t.onLine(1, 3));
         },
         {21, 18}},
        {"a drag selects from the press to the release",
         [](TextEditMouseTest& t) { t.scene.drag(t.onLine(0, 1), t.onLine(1, 1)); },
         {0, 21}},
        {"Shift+click extends the selection",
         [](TextEditMouseTest& t) {
             t.scene.click(t.onLine(0, 1));
             t.scene.click(t.onLine(1, 1), shift);
         },
         {0, 21}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view().setSelection({5, 0});
        scene.wait(1);  // apart from the last case's clicks
        c.act(*this);
        scene.settle();
        EXPECT_EQ(selection(), c.want);
    }
}

// The person's road from the issue: a click in paragraph 2, Shift+Right and typing replace the
// clicked character, not one in line 1.
TEST_F(TextEditMouseTest, TypingGoesWhereTheClickPutTheCaret) {
    scene.click(onLine(1, 1));
    scene.press(KeyCode::right, shift);
    scene.type("Q");
    scene.settle();
    EXPECT_EQ(text(), "The first paragraph.\nQecond words here\nthird");
}

// Every road that changes the document redraws its window at once: keys, key equivalents, menu
// items, Accessibility and the mouse.
TEST_F(TextEditMouseTest, EveryChangeRedrawsAtOnce) {
    Pasteboard pb = Pasteboard::general();
    pb.clearContents();
    pb.setString("pasted ");
    struct Road {
        const char* name;
        std::function<void(TextEditMouseTest&)> act;
    };
    const Road roads[] = {
        {"typing", [](TextEditMouseTest& t) { t.scene.type("x"); }},
        {"Command+V", [](TextEditMouseTest& t) { t.scene.press(KeyCode::v, command); }},
        {"Command+Z", [](TextEditMouseTest& t) { t.scene.press(KeyCode::z, command); }},
        {"the Edit menu's Paste",
         [](TextEditMouseTest& t) {
             for (sim::Menu& menu : t.app->menus())
                 for (sim::MenuItem& item : menu.items)
                     if (item.title == "Paste")
                         item.action();
         }},
        {"Accessibility pressing Edit › Paste in the menu bar",
         [](TextEditMouseTest& t) {
             const AXElement bar =
                 AXElement::application(t.app->pid()).get<AXElement>("AXMenuBar").value_or(AXElement());
             bool pressed = false;
             for (const AXElement& top :
                  bar.get<std::vector<AXElement>>("AXChildren").value_or(std::vector<AXElement>{}))
                 for (const AXElement& menu :
                      top.get<std::vector<AXElement>>("AXChildren").value_or(std::vector<AXElement>{}))
                     for (const AXElement& item :
                          menu.get<std::vector<AXElement>>("AXChildren").value_or(std::vector<AXElement>{}))
                         if (!pressed && item.get<std::string>("AXTitle") == "Paste")
                             pressed = item.performAction("AXPress") == AXError::success;
             EXPECT_TRUE(pressed);
         }},
        {"Accessibility's selected range",
         [](TextEditMouseTest& t) {
             AXElement text = AXElement::application(t.app->pid())
                                  .get<AXElement>("AXFocusedUIElement")
                                  .value_or(AXElement());
             EXPECT_EQ(text.setAttribute("AXSelectedTextRange", TextRange{2, 3}), AXError::success);
         }},
        {"a click", [](TextEditMouseTest& t) { t.scene.click(t.onLine(2, 2)); }},
    };
    for (const Road& r : roads) {
        SCOPED_TRACE(r.name);
        scene.wait(1);
        const uint64_t before = scene.windows().window(window)->contentVersion;
        const std::string textBefore = text();
        const TextRange selectionBefore = selection();
        r.act(*this);
        scene.settle();
        EXPECT_TRUE(text() != textBefore || selection() != selectionBefore);
        EXPECT_GT(scene.windows().window(window)->contentVersion, before);
    }
}

// The insertion point shows as a line in the active window, dark on the light page and light on
// the dark one; a selection in the accent colour, grey once the window is no longer active.
void TextEditMouseTest::checkCaretAndSelection(const TextEditLook& look) {
    AppearanceCenter::setSystem(look.appearance);
    const std::string suffix = look.appearance == Appearance::darkAqua ? "-dark" : "";
    const auto out = std::filesystem::path(testing::TempDir());
    const Point lineStart = onLine(1, 0);
    view().setSelection({21, 0});
    scene.settle();
    Image img = screen();
    int caret = 0;
    for (int dx = -1; dx <= 1; ++dx) {
        const int r = img.pixel(int(lineStart.x) + dx, int(lineStart.y)).r;
        caret += look.caretLight ? r > 200 : r < 80;
    }
    EXPECT_GT(caret, 0) << "the insertion point at the start of line 2";
    EXPECT_TRUE(scene.writePng((out / ("textedit-caret" + suffix + ".png")).string()));

    scene.press(KeyCode::right, shift | command);
    scene.settle();
    img = screen();
    const Point inside = onLine(1, 30);
    EXPECT_EQ(img.pixel(int(inside.x), int(inside.y + 6)), look.selection);
    EXPECT_TRUE(scene.writePng((out / ("textedit-selection" + suffix + ".png")).string()));

    auto& other = scene.launch("com.example.other", "Other");
    scene.openWindow(other, "Elsewhere", {900, 500, 300, 200});
    scene.settle();
    EXPECT_EQ(screen().pixel(int(inside.x), int(inside.y + 6)), look.inactiveSelection);
    AppearanceCenter::setSystem(Appearance::aqua);
}

TEST_F(TextEditMouseTest, TheCaretAndTheSelectionAreDrawn) {
    checkCaretAndSelection({Appearance::aqua, false, {0xB3, 0xD7, 0xFF, 255}, {0xDC, 0xDC, 0xDC, 255}});
}

TEST_F(TextEditMouseTest, TheCaretAndTheSelectionAreDrawnInDarkMode) {
    checkCaretAndSelection({Appearance::darkAqua, true, {0x3F, 0x63, 0x8B, 255}, {0x46, 0x46, 0x46, 255}});
}

}  // namespace

namespace {

// A document whose file is a hard link to one outside the simulated Mac, or is swapped for a
// symbolic link to one after it was opened: the save replaces the file in the home, and the one
// outside keeps its bytes.
TEST(TextEditAutosave, ASaveNeverWritesThroughALink) {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvalen-outside-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const std::filesystem::path outside = std::filesystem::path(pattern) / "outside.txt";
    for (bool hard : {true, false}) {
        SCOPED_TRACE(hard ? "hard link" : "symbolic link put in its place");
        std::ofstream(outside, std::ios::trunc) << "Fixed";
        sim::TemporaryHome home;
        Scene scene;
        scene.addScreen(1440, 900, 1);
        const auto file = home.home().documents() / "Linked.txt";
        if (hard)
            std::filesystem::create_hard_link(outside, file);
        else
            std::ofstream(file) << "Fixed";
        auto* app = &scene.launch<TextEdit>();
        ASSERT_TRUE(app->openDocument(file.string()));
        scene.settle();
        if (!hard) {
            std::filesystem::remove(file);
            std::filesystem::create_symlink(outside, file);
        }
        scene.press(KeyCode::down, command);
        scene.type("!");
        scene.press(KeyCode::w, command);
        scene.settle();
        std::ifstream in(outside);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "Fixed");
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        std::ifstream saved(file);
        EXPECT_EQ(std::string((std::istreambuf_iterator<char>(saved)), {}), "Fixed!");
    }
    std::filesystem::remove_all(pattern);
}

// Documents save themselves: a document with a file on close, on quit and when the simulated Mac
// shuts down (logs out), a new one kept for the next launch on quit and shut-down; closing a new
// one with text asks to keep it in a sheet that takes keys and clicks, and a quit never asks.
TEST(TextEditAutosave, DocumentsSaveThemselvesOnCloseQuitAndShutDown) {
    enum class End { closeButton, commandW, commandQ, logOut };
    enum class Sheet { none, deleteClicked, deleteKey, saveClicked };
    struct Case {
        const char* name;
        bool withFile;
        End end;
        Sheet answer = Sheet::none;
    };
    const Case cases[] = {
        {"a file closed by its button", true, End::closeButton},
        {"a file closed by Command+W", true, End::commandW},
        {"a file when TextEdit quits", true, End::commandQ},
        {"a file when the simulated Mac shuts down", true, End::logOut},
        {"a new document closed by its button, Delete clicked", false, End::closeButton,
         Sheet::deleteClicked},
        {"a new document closed by Command+W, Command+Backspace", false, End::commandW, Sheet::deleteKey},
        {"a new document closed by Command+W, Save clicked", false, End::commandW, Sheet::saveClicked},
        {"a new document when TextEdit quits", false, End::commandQ},
        {"a new document when the simulated Mac shuts down", false, End::logOut},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::TemporaryHome home;
        Scene scene;
        scene.addScreen(1440, 900, 1);
        const auto file = home.home().documents() / "Kept.txt";
        std::ofstream(file) << "Saved text.";
        auto* app = &scene.launch<TextEdit>();
        if (c.withFile)
            ASSERT_TRUE(app->openDocument(file.string()));
        else
            app->newDocument();
        scene.settle();
        const uint32_t window = app->keyWindow();
        const auto pid = app->pid();  // the app is gone after a quit
        scene.press(KeyCode::down, command);
        scene.type(" More");
        scene.settle();
        switch (c.end) {
            case End::closeButton: {
                const Rect f = scene.windows().window(window)->frame;
                scene.click({f.minX() + 14, f.minY() + 14});
                break;
            }
            case End::commandW:
                scene.press(KeyCode::w, command);
                break;
            case End::commandQ:
                scene.press(KeyCode::q, command);
                break;
            case End::logOut:
                scene.desktop().logOut();
                break;
        }
        scene.settle();
        if (c.withFile) {
            std::ifstream in(file);
            std::string saved((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(saved, "Saved text. More");
            EXPECT_EQ(scene.windows().window(window), nullptr);
            continue;
        }
        if (c.answer != Sheet::none) {
            // The sheet asks; a click on one of its buttons, or Command+Backspace, answers.
            ASSERT_TRUE(app->panel());
            EXPECT_TRUE(app->panel()->closing);
            EXPECT_NE(scene.windows().window(window), nullptr);
            if (c.answer == Sheet::deleteKey) {
                scene.press(KeyCode::backspace, command);
            } else {
                const std::string title = c.answer == Sheet::saveClicked ? "Save" : "Delete";
                std::optional<AXElement> button;
                const auto windowParts = AXElement::application(pid)
                                             .get<AXElement>("AXFocusedWindow")
                                             .value_or(AXElement())
                                             .get<std::vector<AXElement>>("AXChildren")
                                             .value_or(std::vector<AXElement>{});
                ASSERT_FALSE(windowParts.empty());
                for (const AXElement& e : windowParts.back()
                                              .get<std::vector<AXElement>>("AXChildren")
                                              .value_or(std::vector<AXElement>{}))
                    if (e.get<std::string>("AXTitle") == title)
                        button = e;
                ASSERT_TRUE(button);
                const Point at = button->get<Point>("AXPosition").value();
                const Size size = button->get<Size>("AXSize").value();
                scene.click({at.x + size.width / 2, at.y + size.height / 2});
            }
            scene.settle();
            EXPECT_EQ(scene.windows().window(window), nullptr);
            EXPECT_EQ(std::filesystem::exists(home.home().documents() / "Untitled.txt"),
                      c.answer == Sheet::saveClicked);
            continue;
        }
        // Quit without a question; the next launch brings the text back, untitled.
        EXPECT_EQ(scene.desktop().app(pid), nullptr);
        app = &scene.launch<TextEdit>();
        scene.settle();
        ASSERT_NE(app->keyWindow(), 0u);
        EXPECT_EQ(app->view(app->keyWindow())->utf8(), " More");
        EXPECT_TRUE(app->path(app->keyWindow()).empty());
    }
}

}  // namespace
