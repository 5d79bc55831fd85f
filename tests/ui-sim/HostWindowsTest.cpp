/*
 * Drives toolkit windows, menus, popovers and alerts on a simulated desktop and checks that the
 * toolkit and the simulated window server agree. A test builds real controls, sends clicks, keys
 * or scrolls through the scene, then reads the outcome from the controls, the window list, the
 * accessibility tree or a rendered picture. The toolkit measures y upwards from the bottom of the
 * screen and the server measures it downwards from the top, so rectangles and points are flipped
 * at the border between them. The scene lives for one test, while the application's windows and
 * main menu are reached through static calls and are put back by the code that changed them.
 */
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "platform/Accessibility.h"
#include "platform/Pasteboard.h"
#include "platform/WindowList.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/Scene.h"
#include "platform/sim/ui/HostWindows.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Popover.h"
#include "platform/ui/StatusItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

// Height used for flipping between the two coordinate systems: a rectangle at toolkit y with
// height h has its top at 900 - y - h on the server. It must match the screen the fixture adds, or
// the expected positions shift.
constexpr double kScreenHeight = 900;

// A scene with one 1440 × 900 screen at one pixel per point, and toolkit windows in it.
class HostWindowsTest : public ::testing::Test {
  protected:
    // The third argument gives one pixel per point, which lets the tests use window-server
    // coordinates directly as pixel indices in a screen picture.
    HostWindowsTest() { scene.addScreen(1440, kScreenHeight, 1); }
    // The windows a test opened go with it.
    ~HostWindowsTest() override {
        // This body runs before the members are destroyed, so the scene still exists while the
        // windows close. Members of a derived fixture are already gone by then.
        for (const auto& window : AppWindows::all())
            window->close();
    }

    // The rectangle is the content area, so the frame is taller by the title bar. Each call also
    // points root at the new window's content view; a test that opens two windows this way must
    // add its views to the first before making the second.
    std::shared_ptr<Window> titledWindow(Rect content) {
        auto w = std::make_shared<Window>(content, StyleMask::titled | StyleMask::closable);
        w->setTitle("Sample");
        root = make<View>();
        w->setContentView(root);
        return w;
    }

    // The middle of a view in window-server coordinates, where the user clicks it.
    static Point centre(View& view) {
        // The view must already be in a window, as the pointer is dereferenced unchecked. A view
        // whose middle is (70, 45) in a window with its content at (200, 300) gives x = 200 + 70 =
        // 270 and y = 900 - (300 + 45) = 555.
        Window& w = *view.window();
        Rect r = view.convertTo(view.bounds(), nullptr);
        Rect content = w.contentRectForFrame(w.frame());
        return {content.minX() + r.midX(), kScreenHeight - (content.minY() + r.midY())};
    }

    // Returns a pointer into the list passed in, or null if the number is not there. Passing a
    // temporary list is fine for a comparison with null in the same expression; to read the entry,
    // keep the list in a local variable.
    const WindowInfo* info(const std::vector<WindowInfo>& list, int number) {
        for (const WindowInfo& i : list)
            if (i.number == uint32_t(number))
                return &i;
        return nullptr;
    }

    // Depth first through an element's children.
    static std::optional<AXElement> findElement(const AXElement& from,
                                                const std::function<bool(const AXElement&)>& match) {
        // The element itself is tested before its children, so the result is the first match in
        // tree order and a parent wins over its descendants.
        if (match(from))
            return from;
        // An element without children yields an empty vector, which ends the recursion. value_or
        // returns the vector by value, so the loop keeps it alive although the optional it came
        // from is gone.
        for (const AXElement& child :
             from.get<std::vector<AXElement>>("AXChildren").value_or(std::vector<AXElement>{}))
            if (auto found = findElement(child, match))
                return found;
        return std::nullopt;
    }

    // Searches this process's own accessibility tree. An element without an identifier gives an
    // empty optional, which compares unequal to the string and is passed over.
    static std::optional<AXElement> byIdentifier(const std::string& identifier) {
        return findElement(AXElement::application(getpid()), [&](const AXElement& e) {
            return e.get<std::string>("AXIdentifier") == identifier;
        });
    }

    // A whole-screen picture as the user sees it, read back from its PNG.
    Image screenPicture(const std::string& name) {
        std::string path = (std::filesystem::path(testing::TempDir()) / name).string();
        EXPECT_TRUE(scene.writePng(path));
        cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
        // A PNG that cannot be read gives a default Image instead of a crash, so callers check
        // that the width is 1440 before they read pixels. The pixels have to be taken before the
        // surface is destroyed below.
        Image img = cairo_surface_status(png) == CAIRO_STATUS_SUCCESS ? sim::DesktopRenderer::imageFrom(png)
                                                                      : Image{};
        cairo_surface_destroy(png);
        return img;
    }

    // The simulated desktop: its screen, window server, other applications and input.
    sim::Scene scene;
    // Content view of the window titledWindow made last; null until that is called.
    std::shared_ptr<View> root;
};

// Repeats one window's life at four levels: shown, changed from the toolkit side, changed from the
// server side, redrawn, hidden and shown again.
TEST_F(HostWindowsTest, WindowsJoinTheWindowListWithTheirLevelsAndFollowTheirFrames) {
    struct Case {
        int level;
        uint64_t style;
        bool panel;
    };
    for (const Case& c :
         {Case{WindowLevel::normal, StyleMask::titled, false},
          Case{WindowLevel::floating, StyleMask::borderless | StyleMask::nonactivatingPanel, true},
          Case{WindowLevel::statusBar, StyleMask::borderless, false},
          Case{WindowLevel::popUpMenu, StyleMask::borderless, true}}) {
        SCOPED_TRACE(c.level);
        auto w = std::make_shared<Window>(Rect{200, 300, 400, 200}, c.style, c.panel);
        w->setLevel(c.level);
        w->setTitle("Level window");
        w->orderFront();
        // Kept in a local because i points into it and its number is used through most of the
        // pass. The list is a snapshot, so the later changes are read from the server's own record
        // instead.
        auto list = copyWindowList(WindowListOption::onScreenOnly);
        const WindowInfo* i = info(list, w->windowNumber());
        ASSERT_NE(i, nullptr);
        EXPECT_EQ(i->ownerPid, getpid());
        EXPECT_EQ(i->layer, c.level);
        // The height comes from the frame, since a titled window is taller than the 200 asked for.
        // For a frame 200 high, the expected top is 900 - 300 - 200 = 400.
        double height = w->frame().height();
        EXPECT_EQ(i->bounds, (Rect{200, kScreenHeight - 300 - height, 400, height}));
        EXPECT_EQ(i->name.value_or(""), "Level window");
        // The reverse lookup, from the server's number back to the toolkit object.
        EXPECT_EQ(scene.desktop().hostWindows().window(i->number), w.get());

        // Changes on either side reach the other.
        w->setFrame({250, 320, 420, 210});
        w->setAlphaValue(0.5);
        w->setTitle("Renamed");
        const sim::SimWindow* sw = scene.windows().window(i->number);
        ASSERT_NE(sw, nullptr);
        // The new frame's top on the server is 900 - 320 - 210 = 370.
        EXPECT_EQ(sw->frame, (Rect{250, kScreenHeight - 320 - 210, 420, 210}));
        EXPECT_EQ(sw->spec.alpha, 0.5);
        EXPECT_EQ(sw->spec.title, "Renamed");
        // Now the server moves the window and the toolkit has to follow: a top of 100 and a height
        // of 150 become a bottom edge at 900 - 100 - 150 = 650.
        scene.windows().setFrame(i->number, {100, 100, 300, 150});
        EXPECT_EQ(w->frame(), (Rect{100, kScreenHeight - 100 - 150, 300, 150}));

        // A change of the content reaches the server once the change at hand is done.
        uint64_t version = sw->contentVersion;
        w->contentView()->setNeedsDisplay();
        // The redraw is only marked by setNeedsDisplay; settling lets it reach the server before
        // the version is read again.
        scene.settle();
        EXPECT_GT(scene.windows().window(i->number)->contentVersion, version);

        w->orderOut();
        // Asks for windows on and off the screen alike, so a null here means the server has
        // dropped the window and not merely hidden it.
        EXPECT_EQ(info(copyWindowList(WindowListOption::all), w->windowNumber()), nullptr);
        // Shown again, the window keeps its number.
        int number = w->windowNumber();
        w->orderFront();
        EXPECT_NE(info(copyWindowList(WindowListOption::onScreenOnly), number), nullptr);
        w->orderOut();
    }
}

// Checks real pixels: a layer's colour has to travel from the view through the window into the
// picture of the whole screen.
TEST_F(HostWindowsTest, ScreenPictureShowsTheWindowsContent) {
    auto w = titledWindow({200, 300, 400, 200});
    auto red = make<View>(Rect{20, 20, 100, 50});
    red->setWantsLayer(true);
    red->layer()->backgroundColor = RGBA{1, 0, 0, 1};
    root->addSubview(red);
    w->makeKeyAndOrderFront();

    std::string path = (std::filesystem::path(testing::TempDir()) / "host-window.png").string();
    ASSERT_TRUE(scene.writePng(path));
    cairo_surface_t* png = cairo_image_surface_create_from_png(path.c_str());
    // Fatal, because the surface is about to be read; the width check below likewise guards the
    // pixel reads.
    ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
    Image img = sim::DesktopRenderer::imageFrom(png);
    cairo_surface_destroy(png);
    ASSERT_EQ(img.width, 1440);
    Point p = centre(*red);
    EXPECT_EQ(img.pixel(int(p.x), int(p.y)), (Image::Pixel{255, 0, 0, 255}));
    // Beside the red view lies the window's own background, not the desktop picture.
    Image::Pixel beside = img.pixel(int(p.x) + 150, int(p.y));
    // The red view spans x 20 to 120 in the window with its middle at 70, so 150 further right is
    // 220: past the view and still inside the 400 wide content.
    EXPECT_NE(beside, (Image::Pixel{255, 0, 0, 255}));
    EXPECT_GT(beside.r, 200);
}

// Input goes in as the user's clicks and keys, not as calls on the controls, so this covers hit
// testing, focus and menu key equivalents together.
TEST_F(HostWindowsTest, ClicksAndTypingThroughTheEventStreamReachTheControls) {
    auto w = titledWindow({200, 300, 400, 200});
    int clicks = 0;
    auto button = Button::push("Save", [&](Control&) { ++clicks; });
    button->setFrameOrigin({20, 20});
    root->addSubview(button);
    auto field = TextField::field();
    field->setFrame({20, 120, 200, 22});
    root->addSubview(field);
    w->makeKeyAndOrderFront();

    scene.click(centre(*button));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(scene.desktop().frontmostPid(), getpid());

    // The click gives the field the keyboard focus; the typed text goes wherever the focus is.
    scene.click(centre(*field));
    scene.type("Hello there");
    EXPECT_EQ(field->stringValue(), "Hello there");
    scene.press(KeyCode::backspace);
    EXPECT_EQ(field->stringValue(), "Hello ther");

    // Copy reaches the general pasteboard; paste reads it. The command keys come from the
    // application's Edit menu, as on the platform.
    auto main = std::make_shared<Menu>();
    auto edit = std::make_shared<Menu>("Edit");
    edit->addItem("Copy", nullptr, "c").setStandardAction(StandardAction::copy);
    edit->addItem("Paste", nullptr, "v").setStandardAction(StandardAction::paste);
    edit->addItem("Select All", nullptr, "a").setStandardAction(StandardAction::selectAll);
    main->addItem("Edit").setSubmenu(edit);
    Menu::setMainMenu(main);
    // Select All has to come first: it gives Copy something to copy, and the selection is still
    // there at the paste below, which therefore replaces the text and leaves "pasted" rather than
    // adding to "Hello ther".
    scene.press(KeyCode::a, ModifierFlag::command);
    scene.press(KeyCode::c, ModifierFlag::command);
    EXPECT_EQ(Pasteboard::general().string(), "Hello ther");
    // Replaces what Copy left, so the text that arrives in the field can only have come from this
    // new pasteboard content.
    Pasteboard::general().clearContents();
    Pasteboard::general().setString("pasted");
    scene.press(KeyCode::v, ModifierFlag::command);
    EXPECT_EQ(field->stringValue(), "pasted");
    // The main menu is set through a static call and would outlast the fixture, so it is taken
    // away again. The checks above do not return early, so this line is reached.
    Menu::setMainMenu(nullptr);
}

// A click on a control of a window that is not the key window brings the window forward and
// acts on the control at once, as a Mac's controls click through.
TEST_F(HostWindowsTest, AClickOnAControlOfAWindowBehindActsAtOnce) {
    auto back = titledWindow({200, 300, 400, 200});
    int clicks = 0;
    auto button = Button::push("Save", [&](Control&) { ++clicks; });
    button->setFrameOrigin({20, 20});
    root->addSubview(button);
    back->makeKeyAndOrderFront();
    // Spans x 700 to 1000 and the other window 200 to 600, so the button behind is not covered and
    // the click lands on it directly.
    auto front = std::make_shared<Window>(Rect{700, 300, 300, 200}, StyleMask::titled);
    front->makeKeyAndOrderFront();
    // Fatal, because the rest proves nothing if the first window is still key.
    ASSERT_FALSE(back->isKeyWindow());
    scene.click(centre(*button));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(back->isKeyWindow());
    front->close();
}

// A panel can be used while another application stays frontmost, so the check is on the frontmost
// process as well as on the button.
TEST_F(HostWindowsTest, NonActivatingPanelTakesClicksWithoutActivating) {
    auto& other = scene.launch("com.example.editor", "Editor");
    scene.openWindow(other, "Document", {100, 100, 600, 400});
    // The editor has to be frontmost before the panel appears, or the later check that it stayed
    // so would say nothing.
    ASSERT_EQ(scene.desktop().frontmostPid(), other.pid());

    // Over the document window.
    auto panel = std::make_shared<Window>(Rect{300, 500, 200, 100},
                                          StyleMask::borderless | StyleMask::nonactivatingPanel, true);
    panel->setLevel(WindowLevel::floating);
    int clicks = 0;
    auto button = Button::push("Go", [&](Control&) { ++clicks; });
    button->setFrameOrigin({20, 20});
    panel->contentView()->addSubview(button);
    // Puts the panel on screen although this application is not the active one, and leaves the
    // editor active.
    panel->orderFrontRegardless();

    scene.click(centre(*button));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(scene.desktop().frontmostPid(), other.pid());

    // A window that ignores the mouse lets the click through to the window below.
    panel->setIgnoresMouseEvents(true);
    // The same point as before: the count stays at 1 because the panel is skipped, and the
    // editor's record of mouse events shows where the click went.
    scene.click(centre(*button));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(other.mouse.empty());
}

// As on a Mac, a panel leaves the screen when its application stops being the active one (unless
// its owner keeps it) and comes back when the application is active again; a panel shown while
// the application is inactive stays.
TEST_F(HostWindowsTest, PanelsHideWhileTheirApplicationIsInactiveUnlessKept) {
    auto& other = scene.launch("com.example.editor", "Editor");
    scene.openWindow(other, "Document", {100, 100, 600, 400});
    // Ordering front regardless lets the same helper show a panel both while the application is
    // active and, further down, while it is not.
    const auto panelAt = [](double x) {
        auto panel = std::make_shared<Window>(Rect{x, 500, 200, 100}, StyleMask::nonactivatingPanel, true);
        panel->orderFrontRegardless();
        return panel;
    };
    const auto onScreen = [this](const Window& w) {
        return info(copyWindowList(WindowListOption::onScreenOnly), w.windowNumber()) != nullptr;
    };
    // Launching the editor made it the active application, so this process is activated first.
    // Otherwise the switch to the editor below would be no change and would hide nothing.
    scene.desktop().activate(getpid());
    auto hides = panelAt(100);
    auto kept = panelAt(400);
    kept->setHidesOnDeactivate(false);
    auto plain = std::make_shared<Window>(Rect{700, 500, 200, 100}, StyleMask::titled);
    plain->orderFront();
    // The defaults: a window created with the panel flag hides on deactivation, an ordinary one
    // does not.
    EXPECT_TRUE(hides->hidesOnDeactivate());
    EXPECT_FALSE(plain->hidesOnDeactivate());

    scene.desktop().activate(other.pid());
    EXPECT_FALSE(onScreen(*hides));
    EXPECT_TRUE(onScreen(*kept));
    EXPECT_TRUE(onScreen(*plain));
    // Hiding happens at the moment of deactivation, so a panel shown afterwards has missed it and
    // stays.
    auto shownWhileInactive = panelAt(100);
    EXPECT_TRUE(onScreen(*shownWhileInactive));

    scene.desktop().activate(getpid());
    EXPECT_TRUE(onScreen(*hides));
    for (auto* w : {hides.get(), kept.get(), plain.get(), shownWhileInactive.get()})
        w->orderOut();
}

// Fixes the moment at which an event gets its target: when it is posted, not when the events
// before it have been handled.
TEST_F(HostWindowsTest, EventsQueuedBehindOneThisProcessHandlesKeepTheirRoute) {
    auto& other = scene.launch("com.example.editor", "Editor");
    scene.openWindow(other, "Document", {100, 100, 600, 400});
    // A panel over the document that stops taking the mouse at its first scroll, as one that
    // hands input on to the window below does.
    struct LetsGo : View {
        int scrolls = 0;
        // Changes the window's mouse handling in the middle of the queue, which is what would send
        // the second and third scroll elsewhere if they were routed late.
        void scrollWheel(const MouseEvent&) override {
            ++scrolls;
            window()->setIgnoresMouseEvents(true);
        }
    };
    auto panel = std::make_shared<Window>(Rect{300, 500, 200, 100},
                                          StyleMask::borderless | StyleMask::nonactivatingPanel, true);
    panel->setLevel(WindowLevel::floating);
    auto view = std::make_shared<LetsGo>();
    panel->setContentView(view);
    panel->orderFrontRegardless();
    // Server point (400, 350), the middle of the panel, which covers x 300 to 500 and y 300 to
    // 400. The document covers x 100 to 700 and y 100 to 500, so it lies under the same point.
    const Point at{400, kScreenHeight - 550};
    scene.moveMouse(at);

    // Three scrolls back to back: all were routed to the panel before it handled the first.
    for (int i = 0; i < 3; ++i) {
        // Posted straight to the event source with no settling in between, so the three are queued
        // together. The location has to be set by hand on an event made this way.
        Event e = Event::scrollWheel(nullptr, ScrollUnit::line, -1);
        e.setLocation(at);
        scene.desktop().hid().post(e);
    }
    scene.settle();
    EXPECT_EQ(view->scrolls, 3);
    EXPECT_TRUE(other.scrolls.empty());
    // Later input goes through to the document.
    scene.scrollLines(at, -1);
    // The count stays at 3 as the panel now ignores the mouse, and the document receives its first
    // scroll.
    EXPECT_EQ(view->scrolls, 3);
    EXPECT_EQ(other.scrolls.size(), 1u);
}

TEST_F(HostWindowsTest, StatusItemOpensItsMenuAsAWindowAndAClickChoosesAnItem) {
    auto item = StatusBar::statusItem();
    item->button()->setTitle("CV");
    auto menu = std::make_shared<Menu>();
    int rebuilds = 0, quits = 0;
    // Runs once for each opening, which the rebuild count checks. The old items are removed first,
    // or the second opening would list everything twice.
    menu->delegate().needsUpdate = [&](Menu& m) {
        ++rebuilds;
        m.removeAllItems();
        m.addItem("About");
        m.addSeparator();
        m.addItem(
            "Quit", [&](MenuItem&) { ++quits; }, "q");
    };
    item->setMenu(menu);
    // Gives the item its place in the menu bar; the window's position on the server is read right
    // after.
    StatusBar::arrange();

    // Points at the server's record of the item's window, which is used for the clicks in both
    // rounds and after them. Its top is 0 because the server counts y from the top of the screen.
    const sim::SimWindow* bar = scene.windows().window(item->window().windowNumber());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->spec.layer, WindowLayer::statusBar);
    EXPECT_EQ(bar->frame.minY(), 0);
    EXPECT_GT(bar->frame.minX(), 1440 / 2);

    // Picks out open menus by owner and layer, so the status item's own window, which is on
    // another layer, is not counted.
    auto menuWindows = [&] {
        std::vector<WindowInfo> out;
        for (const WindowInfo& i : copyWindowList(WindowListOption::onScreenOnly))
            if (i.ownerPid == getpid() && i.layer == WindowLayer::popUpMenu)
                out.push_back(i);
        return out;
    };
    // Two rounds, because a menu has to open, rebuild and act again after it was closed by a
    // choice.
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        scene.click({bar->frame.midX(), bar->frame.midY()});
        EXPECT_EQ(Menu::openMenu(), menu.get());
        EXPECT_EQ(rebuilds, round);
        auto open = menuWindows();
        ASSERT_EQ(open.size(), 1u);
        // The menu hangs from the menu bar under the item.
        EXPECT_EQ(open[0].bounds.minY(), bar->frame.maxY());
        if (round == 1) {
            EXPECT_TRUE(
                scene.writePng((std::filesystem::path(testing::TempDir()) / "status-menu.png").string(), 2));
        }

        // The row is found by role and title in the accessibility tree, so the test does not
        // depend on the row's height or place in the menu.
        auto quit = findElement(AXElement::application(getpid()), [](const AXElement& e) {
            return e.get<std::string>("AXRole") == "AXMenuItem" && e.get<std::string>("AXTitle") == "Quit";
        });
        ASSERT_TRUE(quit.has_value());
        Point at = *quit->get<Point>("AXPosition");
        Size size = *quit->get<Size>("AXSize");
        // The position is the row's top left corner in server coordinates, so half the size is
        // added to reach its middle.
        scene.click({at.x + size.width / 2, at.y + size.height / 2});
        EXPECT_EQ(quits, round);
        EXPECT_EQ(Menu::openMenu(), nullptr);
        EXPECT_TRUE(menuWindows().empty());
    }

    // Escape closes an open menu without a choice.
    scene.click({bar->frame.midX(), bar->frame.midY()});
    ASSERT_EQ(Menu::openMenu(), menu.get());
    scene.press(KeyCode::escape);
    EXPECT_EQ(Menu::openMenu(), nullptr);
    // Still the two choices from the rounds above; closing with Escape ran no action.
    EXPECT_EQ(quits, 2);
}

TEST_F(HostWindowsTest, DraggingTheTitleBarMovesTheWindowAndTheServerFollows) {
    auto w = titledWindow({200, 300, 400, 200});
    int moves = 0;
    w->delegate().didMove = [&] { ++moves; };
    w->makeKeyAndOrderFront();
    // The server's live record, not a copy: after each drag the same pointer shows the new frame.
    const sim::SimWindow* sw = scene.windows().window(w->windowNumber());
    ASSERT_NE(sw, nullptr);
    Rect before = sw->frame;
    Rect screenBefore = w->frame();

    // Starts 10 points below the top edge, inside the title bar, and moves by (100, 50). Downwards
    // on the server is downwards on the screen, so the toolkit's y falls by 50 while the server's
    // rises by 50.
    scene.drag({before.minX() + 200, before.minY() + 10}, {before.minX() + 300, before.minY() + 60});
    EXPECT_EQ(sw->frame, (Rect{before.minX() + 100, before.minY() + 50, before.width(), before.height()}));
    EXPECT_EQ(w->frame(), (Rect{screenBefore.minX() + 100, screenBefore.minY() - 50, screenBefore.width(),
                                screenBefore.height()}));
    EXPECT_GT(moves, 0);

    // The bar stops at the menu bar; a drag in the content does not move the window.
    scene.drag({sw->frame.minX() + 200, sw->frame.minY() + 10}, {sw->frame.minX() + 200, 0});
    // Held 10 points below its top and pulled to y = 0, the window would end with its top at -10;
    // it is stopped at the menu bar's lower edge instead.
    EXPECT_EQ(sw->frame.minY(), sim::Desktop::menuBarHeight);
    Rect settled = sw->frame;
    scene.drag({settled.midX(), settled.midY()}, {settled.midX() + 80, settled.midY() + 80});
    EXPECT_EQ(sw->frame, settled);
}

// Each case clicks one place in the title bar, given as a distance from the frame's left edge: 14
// for close, 34 for minimise, 54 for zoom.
TEST_F(HostWindowsTest, TitleBarButtonsCloseMinimiseAndZoom) {
    enum class Outcome { closed, kept, miniaturised, zoomed };
    struct Case {
        const char* name;
        double x;
        bool refuseClose;
        bool hidden;
        Outcome outcome;
    };
    // Leaves 900 - 876 = 24 points at the top outside the visible frame. The zoom case below
    // expects exactly this rectangle.
    AppWindows::setMainScreenVisibleFrame({0, 0, 1440, 876});
    for (const Case& c : {Case{"close", 14, false, false, Outcome::closed},
                          Case{"close refused", 14, true, false, Outcome::kept},
                          Case{"hidden close", 14, false, true, Outcome::kept},
                          Case{"minimise", 34, false, false, Outcome::miniaturised},
                          Case{"zoom", 54, false, false, Outcome::zoomed}}) {
        SCOPED_TRACE(c.name);
        auto w = std::make_shared<Window>(Rect{200, 300, 400, 200}, StyleMask::titled | StyleMask::closable |
                                                                        StyleMask::miniaturizable |
                                                                        StyleMask::resizable);
        w->setReleasedWhenClosed(false);
        w->setButtonHidden(WindowButton::close, c.hidden);
        int asked = 0, closing = 0;
        // Asked before the window closes; returning false keeps it open, and willClose then does
        // not run.
        w->delegate().shouldClose = [&] {
            ++asked;
            return !c.refuseClose;
        };
        w->delegate().willClose = [&] { ++closing; };
        w->makeKeyAndOrderFront();
        Rect original = w->frame();
        const sim::SimWindow* sw = scene.windows().window(w->windowNumber());
        ASSERT_NE(sw, nullptr);
        // With the frame's left edge at 200, the close button is clicked at x = 214, 14 points
        // below the top edge.
        Point button{sw->frame.minX() + c.x, sw->frame.minY() + 14};
        scene.click(button);
        bool listed = info(copyWindowList(WindowListOption::onScreenOnly), w->windowNumber()) != nullptr;
        switch (c.outcome) {
            case Outcome::closed:
                EXPECT_EQ(closing, 1);
                EXPECT_FALSE(w->isVisible());
                EXPECT_FALSE(listed);
                break;
            case Outcome::kept:
                // A refused close asks the delegate once. A hidden button takes no click at all,
                // so the delegate is not asked.
                EXPECT_EQ(asked, c.hidden ? 0 : 1);
                EXPECT_EQ(closing, 0);
                EXPECT_TRUE(listed);
                EXPECT_EQ(w->frame(), original);
                break;
            case Outcome::miniaturised:
                EXPECT_TRUE(w->isMiniaturized());
                EXPECT_FALSE(listed);
                break;
            case Outcome::zoomed:
                EXPECT_TRUE(w->isZoomed());
                EXPECT_EQ(w->frame(), AppWindows::mainScreenVisibleFrame());
                // The toolkit's visible frame starts at y = 0, which on the server is a top edge
                // at 900 - 876 = 24.
                EXPECT_EQ(scene.windows().window(w->windowNumber())->frame,
                          (Rect{0, kScreenHeight - 876, 1440, 876}));
                // The button again brings the earlier frame back.
                scene.click({c.x, kScreenHeight - 876 + 14});
                // The zoomed window starts at (0, 24), so its button has moved to (54, 38); the
                // point worked out before the first click would miss it.
                EXPECT_EQ(w->frame(), original);
                break;
        }
        // The next case opens its window at the same place, so this one has to be gone before the
        // next click.
        w->close();
    }
}

TEST_F(HostWindowsTest, PopoverShowsAsAWindowOfThisProcessUnderItsAnchor) {
    auto item = StatusBar::statusItem();
    item->button()->setTitle("CV");
    StatusBar::arrange();
    Popover popover;
    popover.contentSize = {240, 160};
    popover.contentView = make<View>(Rect{0, 0, 240, 160});
    popover.contentView->setWantsLayer(true);
    popover.contentView->layer()->backgroundColor = RGBA{0, 0.5, 1, 1};
    popover.behavior = PopoverBehavior::transient;
    // Anchored to the lower edge of the status item's button, which puts the popover below the
    // menu bar: its top on the server is greater than the bar's bottom.
    popover.show(item->button()->bounds(), *item->button(), RectEdge::minY);

    const WindowInfo* shown = nullptr;
    auto list = copyWindowList(WindowListOption::onScreenOnly);
    shown = info(list, popover.window().windowNumber());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->ownerPid, getpid());
    EXPECT_EQ(shown->bounds.size, (Size{240, 160}));
    const sim::SimWindow* bar = scene.windows().window(item->window().windowNumber());
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(shown->bounds.minY(), bar->frame.maxY());
    // Centred on the item, with one point allowed for rounding.
    EXPECT_NEAR(shown->bounds.midX(), bar->frame.midX(), 1);

    Image img = screenPicture("popover.png");
    ASSERT_EQ(img.width, 1440);
    // The 0.5 green of the layer is 127.5 on a scale of 255 and comes out as 128.
    EXPECT_EQ(img.pixel(int(shown->bounds.midX()), int(shown->bounds.midY())),
              (Image::Pixel{0, 128, 255, 255}));

    popover.close();
    // The closed popover still gives its window's number, which is looked up to show that the
    // window has left the screen.
    EXPECT_EQ(info(copyWindowList(WindowListOption::onScreenOnly), popover.window().windowNumber()), nullptr);
}

// The answer is given by a real click on the alert's button while the alert is running, once for
// each button.
TEST_F(HostWindowsTest, ModalAlertShowsOnScreenAndAClickedButtonAnswers) {
    struct Case {
        const char* button;
        int response;
    };
    for (const Case& c :
         {Case{"Restart", AlertResponse::firstButton}, Case{"Cancel", AlertResponse::secondButton}}) {
        SCOPED_TRACE(c.button);
        Alert alert;
        alert.messageText = "Restart to finish the update?";
        alert.addButton("Restart");
        alert.addButton("Cancel");
        bool seen = false;
        // Registered before runModal, which does not return until the alert is answered. The
        // callback does its checks and clicks from inside that call.
        sim::ModalScript::answerWindow([&](Window& window) {
            // The user sees the alert in front, then clicks the button.
            auto list = copyWindowList(WindowListOption::onScreenOnly);
            const WindowInfo* shown = info(list, window.windowNumber());
            // A failed assertion here leaves only the callback, not the test. seen then stays
            // false and the check after runModal reports it.
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->ownerPid, getpid());
            EXPECT_EQ(shown->layer, WindowLevel::modalPanel);
            Image img = screenPicture(std::string("alert-") + c.button + ".png");
            ASSERT_EQ(img.width, 1440);
            // The alert's own background covers the desktop picture under it.
            Image::Pixel middle = img.pixel(int(shown->bounds.midX()), int(shown->bounds.minY()) + 5);
            // The point is 5 pixels below the middle of the top edge; bright red and green there
            // mean the alert's own background was drawn.
            EXPECT_GT(middle.r, 200);
            EXPECT_GT(middle.g, 200);
            for (auto& b : alert.buttons())
                if (b->title() == c.button)
                    scene.click(centre(*b));
            seen = true;
        });
        // Responses follow the order in which the buttons were added: "Restart" gives the first,
        // "Cancel" the second.
        EXPECT_EQ(alert.runModal(), c.response);
        EXPECT_TRUE(seen);
        EXPECT_EQ(info(copyWindowList(WindowListOption::onScreenOnly), alert.window().windowNumber()),
                  nullptr);
    }
}

// A status menu with a submenu of switches, as the app's "Fixes" menu is.
class MenuChainTest : public HostWindowsTest {
  protected:
    // Builds the parent menu at once but leaves the submenu empty: its rows are made by
    // needsUpdate when it opens. The base fixture has already added the screen on which the status
    // item is arranged.
    MenuChainTest() {
        item = StatusBar::statusItem();
        item->button()->setTitle("CV");
        menu = std::make_shared<Menu>();
        auto fixes = std::make_shared<Menu>("Fixes");
        fixes->delegate().needsUpdate = [this](Menu& m) {
            ++submenuRebuilds;
            m.removeAllItems();
            for (const char* title : {"Home and End", "Cut and Paste"}) {
                // The action captures only the fixture and takes the title from the item it is
                // handed, so it does not rely on the loop variable after the loop has ended.
                MenuItem& fix = m.addItem(title, [this](MenuItem& i) { toggled.push_back(i.title()); });
                fix.setState(1);
            }
        };
        menu->addItem("About");
        menu->addItem("Fixes").setSubmenu(fixes);
        menu->addItem("Quit");
        item->setMenu(menu);
        StatusBar::arrange();
        // Looked up after the arranging, as openMenu reads the position from this record.
        bar = scene.windows().window(item->window().windowNumber());
    }

    // One entry for each open menu of this process, so the size tells how much of the chain is
    // open: 0 closed, 1 the parent, 2 with the submenu.
    std::vector<WindowInfo> menuWindows() {
        std::vector<WindowInfo> out;
        for (const WindowInfo& i : copyWindowList(WindowListOption::onScreenOnly))
            if (i.ownerPid == getpid() && i.layer == WindowLayer::popUpMenu)
                out.push_back(i);
        return out;
    }

    // Finds a row by title. Rows of the submenu turn up only once it has been opened and filled.
    static std::optional<AXElement> menuItem(const std::string& title) {
        return findElement(AXElement::application(getpid()), [&](const AXElement& e) {
            return e.get<std::string>("AXRole") == "AXMenuItem" && e.get<std::string>("AXTitle") == title;
        });
    }

    // Both attributes are dereferenced unchecked, so the element must still be on screen. A row at
    // (10, 20) sized 100 by 22 gives (60, 31).
    static Point middle(const AXElement& e) {
        Point at = *e.get<Point>("AXPosition");
        Size size = *e.get<Size>("AXSize");
        return {at.x + size.width / 2, at.y + size.height / 2};
    }

    void openMenu() {
        scene.click({bar->frame.midX(), bar->frame.midY()});
        // A failed assertion returns from this helper only; the calling test carries on.
        ASSERT_EQ(Menu::openMenu(), menu.get());
    }

    std::shared_ptr<StatusItem> item;
    std::shared_ptr<Menu> menu;
    const sim::SimWindow* bar = nullptr;
    // Counts how often the submenu was filled, and so how often it was opened.
    int submenuRebuilds = 0;
    // Titles of the submenu rows chosen, in order.
    std::vector<std::string> toggled;
};

TEST_F(MenuChainTest, HoveringOpensTheSubmenuBesideTheRowAndChoosingClosesTheChain) {
    openMenu();
    auto fixes = menuItem("Fixes");
    ASSERT_TRUE(fixes.has_value());
    // Not found yet, which shows that the submenu's rows do not exist before the hover.
    EXPECT_FALSE(menuItem("Home and End").has_value());
    scene.moveMouse(middle(*fixes));
    auto open = menuWindows();
    ASSERT_EQ(open.size(), 2u);
    EXPECT_EQ(submenuRebuilds, 1);
    // The submenu hangs beside the parent menu, its first row level with the hovered row; the
    // status menu sits at the right of the screen, so the submenu opens leftwards.
    const WindowInfo& parent = open[0].bounds.minY() < open[1].bounds.minY() ? open[0] : open[1];
    const WindowInfo& child = &parent == &open[0] ? open[1] : open[0];
    EXPECT_EQ(child.bounds.maxX(), parent.bounds.minX());
    auto home = menuItem("Home and End");
    ASSERT_TRUE(home.has_value());
    EXPECT_EQ(home->get<Point>("AXPosition")->y, fixes->get<Point>("AXPosition")->y);
    EXPECT_TRUE(scene.writePng((std::filesystem::path(testing::TempDir()) / "submenu.png").string(), 2));

    // Moving on to another row of the parent closes the submenu.
    scene.moveMouse(middle(*menuItem("Quit")));
    EXPECT_EQ(menuWindows().size(), 1u);
    // The element found at the start can be used again because the parent menu has stayed open
    // throughout.
    scene.moveMouse(middle(*fixes));
    ASSERT_EQ(menuWindows().size(), 2u);
    scene.click(middle(*menuItem("Cut and Paste")));
    EXPECT_EQ(toggled, std::vector<std::string>{"Cut and Paste"});
    EXPECT_EQ(Menu::openMenu(), nullptr);
    EXPECT_TRUE(menuWindows().empty());
}

// Escape and the left arrow each take back one step of the chain: the submenu goes and the parent
// stays open until a second Escape.
TEST_F(MenuChainTest, KeysCloseTheSubmenuOnlyAndAccessibilityPressesThroughTheChain) {
    for (uint16_t key : {KeyCode::escape, KeyCode::left}) {
        SCOPED_TRACE(key);
        openMenu();
        // A click on the row opens the submenu too.
        scene.click(middle(*menuItem("Fixes")));
        ASSERT_EQ(menuWindows().size(), 2u);
        scene.press(key);
        EXPECT_EQ(menuWindows().size(), 1u);
        EXPECT_EQ(Menu::openMenu(), menu.get());
        scene.press(KeyCode::escape);
        EXPECT_EQ(Menu::openMenu(), nullptr);
        EXPECT_TRUE(menuWindows().empty());
    }
    EXPECT_TRUE(toggled.empty());

    openMenu();
    // Pressing the row through accessibility opens its submenu, after which the inner row can be
    // found and pressed in the same way.
    EXPECT_EQ(menuItem("Fixes")->performAction("AXPress"), AXError::success);
    auto home = menuItem("Home and End");
    ASSERT_TRUE(home.has_value());
    EXPECT_EQ(home->performAction("AXPress"), AXError::success);
    EXPECT_EQ(toggled, std::vector<std::string>{"Home and End"});
    EXPECT_EQ(Menu::openMenu(), nullptr);
    EXPECT_TRUE(menuWindows().empty());
}

TEST_F(MenuChainTest, APressOutsideClosesTheMenuAndStillReachesItsTarget) {
    auto& other = scene.launch("com.example.editor", "Editor");
    // Covers x 100 to 700 and y 300 to 700 on the server: the first point below, (400, 500), is
    // inside it and the second, (1200, 800), is outside.
    uint32_t document = scene.openWindow(other, "Document", {100, 300, 600, 400});
    struct Case {
        const char* where;
        Point at;
        bool reachesEditor;
    };
    for (const Case& c :
         {Case{"another application's window", {400, 500}, true}, Case{"the desktop", {1200, 800}, false}}) {
        SCOPED_TRACE(c.where);
        openMenu();
        scene.click(middle(*menuItem("Fixes")));
        ASSERT_EQ(menuWindows().size(), 2u);
        // Forgets earlier mouse events, so whatever is recorded afterwards comes from the outside
        // click alone.
        other.mouse.clear();
        scene.click(c.at);
        EXPECT_EQ(Menu::openMenu(), nullptr);
        EXPECT_TRUE(menuWindows().empty());
        // The click that closes the menu is also delivered: the editor sees it when it lands on
        // its window and sees nothing when it lands on the desktop.
        EXPECT_EQ(!other.mouse.empty(), c.reachesEditor);
    }
    EXPECT_NE(scene.windows().window(document), nullptr);
    EXPECT_TRUE(toggled.empty());
}

// Follows the path of an assistive client: find an element, read it, act on it, and lose it when
// its window leaves the screen.
TEST_F(HostWindowsTest, AccessibilityFindsControlsByIdentifierAndPressesThem) {
    auto w = titledWindow({200, 300, 400, 200});
    int presses = 0;
    auto button = Button::push("Save", [&](Control&) { ++presses; });
    button->setFrameOrigin({20, 20});
    button->setAccessibilityIdentifier("save-button");
    root->addSubview(button);
    auto field = TextField::field("draft");
    field->setFrame({20, 120, 200, 22});
    field->setAccessibilityIdentifier("name-field");
    root->addSubview(field);
    w->makeKeyAndOrderFront();

    auto windows = AXElement::application(getpid()).get<std::vector<AXElement>>("AXWindows");
    ASSERT_TRUE(windows.has_value());
    ASSERT_EQ(windows->size(), 1u);
    EXPECT_EQ(windows->front().windowNumber().value(), uint32_t(w->windowNumber()));
    EXPECT_EQ(windows->front().get<std::string>("AXTitle"), "Sample");

    auto save = byIdentifier("save-button");
    ASSERT_TRUE(save.has_value());
    EXPECT_EQ(save->get<std::string>("AXRole"), "AXButton");
    EXPECT_EQ(save->get<std::string>("AXTitle"), "Save");
    EXPECT_EQ(save->get<bool>("AXEnabled"), true);
    Point c = centre(*button);
    Point at = save->get<Point>("AXPosition").value();
    Size size = save->get<Size>("AXSize").value();
    // The frame reported through accessibility and the one worked out from the view have to share
    // a middle, so a client that clicks by position hits the control.
    EXPECT_EQ((Point{at.x + size.width / 2, at.y + size.height / 2}), c);
    EXPECT_EQ(AXElement::systemWide().elementAtPosition(c).value(), *save);

    EXPECT_EQ(save->performAction("AXPress"), AXError::success);
    EXPECT_EQ(presses, 1);
    button->setEnabled(false);
    // The element found earlier reads the control's present state, so it need not be looked up
    // again. Pressing it now fails and leaves the count at 1.
    EXPECT_EQ(save->get<bool>("AXEnabled"), false);
    EXPECT_EQ(save->performAction("AXPress"), AXError::cannotComplete);
    EXPECT_EQ(presses, 1);

    auto name = byIdentifier("name-field");
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(name->get<std::string>("AXValue"), "draft");
    // Writing the attribute changes the text in the field itself, not just the value reported.
    EXPECT_EQ(name->setAttribute("AXValue", std::string("final")), AXError::success);
    EXPECT_EQ(field->stringValue(), "final");

    // Check boxes and radio buttons read their state as a number, whether the control keeps it
    // or a custom view names it "selected".
    auto check = Button::checkBox("Show previews");
    check->setFrame({20, 60, 200, 22});
    check->setAccessibilityIdentifier("check");
    root->addSubview(check);
    auto card = make<View>(Rect{240, 20, 120, 60});
    card->setAccessibilityElement(true);
    card->setAccessibilityRole(Role::radioButton);
    card->setAccessibilityLabel("I've just switched");
    card->setAccessibilityIdentifier("card");
    root->addSubview(card);
    struct StateCase {
        const char* what;
        std::function<void()> set;
        const char* identifier;
        int64_t expected;
    };
    // The cases run in order on the same two controls, so each one sets its state first and is
    // then read back through a fresh lookup. For the custom card, an empty value reads as 0 and
    // "selected" as 1.
    const StateCase states[] = {
        {"check box off", [&] { check->setState(ControlState::off); }, "check", 0},
        {"check box on", [&] { check->setState(ControlState::on); }, "check", 1},
        {"card not chosen", [&] { card->setAccessibilityValue(""); }, "card", 0},
        {"card selected", [&] { card->setAccessibilityValue("selected"); }, "card", 1},
    };
    for (const StateCase& state : states) {
        state.set();
        auto element = byIdentifier(state.identifier);
        ASSERT_TRUE(element.has_value()) << state.what;
        EXPECT_EQ(element->get<int64_t>("AXValue"), state.expected) << state.what;
    }

    // Gone from the screen, the window's elements are gone too.
    w->orderOut();
    EXPECT_FALSE(byIdentifier("save-button").has_value());
    // The element held since the start now refers to nothing on screen, and acting on it gives an
    // error rather than pressing the button.
    EXPECT_EQ(save->performAction("AXPress"), AXError::invalidUIElement);
}

}  // namespace
}  // namespace mac
