// How the simulated Mac looks, light and dark: the menu bar, an alert with the application's
// icon, Finder and the desktop with the theme's icons, the Dock with a minimised window. Each
// picture is written to test-output/ui-sim for a person to look at, and probed where a fault
// would show.

#include <cairo.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/Bundle.h"
#include "platform/WindowList.h"
#include "platform/Workspace.h"
#include "platform/sim/Desktop.h"
#include "platform/sim/DesktopRenderer.h"
#include "platform/sim/IconTheme.h"
#include "platform/sim/Scene.h"
#include "platform/sim/SimHome.h"
#include "platform/sim/SimWorkspace.h"
#include "platform/sim/apps/Dock.h"
#include "platform/sim/apps/Finder.h"
#include "platform/sim/apps/TextEdit.h"
#include "platform/sim/ui/CairoContext.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

namespace fs = std::filesystem;

fs::path looksOutput() {
    const fs::path out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "ui-sim";
    fs::create_directories(out);
    return out;
}

const char* looksSuffix(Appearance a) {
    return a == Appearance::darkAqua ? "-dark.png" : "-light.png";
}

class LooksPicturesTest : public ::testing::TestWithParam<Appearance> {
  protected:
    LooksPicturesTest() {
        AppearanceCenter::setSystem(GetParam());
        scene.addScreen(1280, 800, 2);
    }
    ~LooksPicturesTest() override {
        for (const auto& window : AppWindows::all())
            window->close();
        AppearanceCenter::setSystem(Appearance::aqua);
    }
    // The screen at two pixels per point, with a part of it (in points) written as a picture.
    Image shoot(const std::string& name, std::optional<Rect> part = std::nullopt) {
        cairo_surface_t* s = sim::DesktopRenderer::renderDesktop(scene.desktop(), 2);
        Image img = sim::DesktopRenderer::imageFrom(s);
        const Rect r = part.value_or(Rect{0, 0, 1280, 800});
        cairo_surface_t* cut =
            cairo_surface_create_for_rectangle(s, r.minX() * 2, r.minY() * 2, r.width() * 2, r.height() * 2);
        EXPECT_TRUE(sim::writeSurfacePng(cut, (looksOutput() / (name + looksSuffix(GetParam()))).string()));
        cairo_surface_destroy(cut);
        cairo_surface_destroy(s);
        return img;
    }
    sim::TemporaryHome home_;
    sim::Scene scene;
};

TEST_P(LooksPicturesTest, FinderTheDesktopAndTheDockDrawTheThemesArt) {
    const sim::SimHome& home = sim::currentHome();
    for (const char* name : {"Notes.txt", "Report.pdf", "Budget.xlsx"})
        std::ofstream(home.desktop() / name) << "x";
    fs::create_directories(home.desktop() / "Projects");
    for (const char* name : {"Letter.docx", "Slides.pptx", "README.md", "photo.png", "data.bin"})
        std::ofstream(home.documents() / name) << "x";
    sim::Dock& dock = sim::Dock::start(scene.desktop());
    dock.showsBin = true;
    auto& finder = scene.launch<sim::Finder>();
    finder.start();
    const uint32_t browser = finder.openFolder(home.documents());
    scene.windows().setFrame(browser, {120, 120, 640, 380});
    auto& textEdit = scene.launch<sim::TextEdit>();
    std::ofstream(home.documents() / "Minimised.txt") << "A window sent to the Dock.";
    ASSERT_TRUE(textEdit.openDocument((home.documents() / "Minimised.txt").string()));
    ASSERT_FALSE(textEdit.windows().empty());
    const uint32_t note = textEdit.windows().back();
    scene.settle();
    scene.windows().setMinimised(note, true);
    scene.settle();
    scene.desktop().activate(finder.pid());
    scene.settle();

    const Image screen = shoot("finder-and-desktop");
    sim::SimWindow* dockWindow = nullptr;
    for (const sim::SimWindow* w : scene.windows().ordered())
        if (w->spec.layer == WindowLayer::dock)
            dockWindow = scene.windows().window(w->number);
    ASSERT_NE(dockWindow, nullptr);
    shoot("dock-minimised", dockWindow->frame);
    shoot("menu-bar", Rect{0, 0, 1280, sim::Desktop::menuBarHeight});

    // The Dock holds Finder, TextEdit, the minimised window and the Bin; Finder's tile shows the
    // theme's file manager, not a letter on a square.
    bool minimised = false, bin = false;
    for (const sim::Dock::Item& item : dock.items()) {
        minimised = minimised || item.kind == sim::Dock::Item::minimisedWindow;
        bin = bin || item.kind == sim::Dock::Item::bin;
        if (item.bundleIdentifier != sim::Finder::bundleID || item.kind != sim::Dock::Item::application)
            continue;
        const int px = static_cast<int>(item.frame.width() * 2);
        const Image art = sim::IconArt::toImage(
            scene.desktop().workspace().iconTheme().surface({"system-file-manager"}, px));
        ASSERT_FALSE(art.isEmpty());
        int same = 0, opaque = 0;
        for (int y = 0; y < px; y += 4)
            for (int x = 0; x < px; x += 4) {
                if (art.pixel(x, y).a != 255)
                    continue;
                ++opaque;
                const Image::Pixel got = screen.pixel(static_cast<int>(item.frame.minX() * 2) + x,
                                                      static_cast<int>(item.frame.minY() * 2) + y);
                same += std::abs(got.r - art.pixel(x, y).r) <= 4 && std::abs(got.b - art.pixel(x, y).b) <= 4;
            }
        EXPECT_GT(opaque, 20);
        EXPECT_GT(same, opaque * 9 / 10);
    }
    EXPECT_TRUE(minimised);
    EXPECT_TRUE(bin);
}

TEST_P(LooksPicturesTest, AnAlertShowsTheApplicationsIcon) {
    // The bundle's own icon, as the workspace gives it: the light title bar of the window its
    // art shows, where the old stand-in was a flat blue square.
    const Image::Pixel titleBar{0xDC, 0xEB, 0xFF, 255};
    auto own = Workspace::icon(Bundle::main().bundlePath().string(), 128);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->pixel(80, 44), titleBar);

    Alert alert;
    alert.messageText = "Move Corvalen to the Applications folder?";
    alert.informativeText = "It then keeps working after updates.";
    alert.addButton("Move");
    alert.addButton("Cancel");
    bool seen = false;
    sim::ModalScript::answerWindow([&](Window& window) {
        const Rect f = window.frame();
        const Rect onScreen{f.minX(), 800 - f.maxY(), f.width(), f.height()};
        const Image img = shoot("alert", onScreen);
        // The icon, 64 points wide, sits centred 20 points below the alert's top.
        const Image::Pixel shown = img.pixel(static_cast<int>((onScreen.midX() - 32) * 2) + 80,
                                             static_cast<int>((onScreen.minY() + 20) * 2) + 44);
        EXPECT_NEAR(shown.r, titleBar.r, 4);
        EXPECT_NEAR(shown.g, titleBar.g, 4);
        EXPECT_NEAR(shown.b, titleBar.b, 4);
        seen = true;
        AppWindows::stopModal(AlertResponse::secondButton);
    });
    EXPECT_EQ(alert.runModal(), AlertResponse::secondButton);
    EXPECT_TRUE(seen);
}

INSTANTIATE_TEST_SUITE_P(Appearances, LooksPicturesTest,
                         ::testing::Values(Appearance::aqua, Appearance::darkAqua),
                         [](const ::testing::TestParamInfo<Appearance>& info) {
                             return info.param == Appearance::darkAqua ? std::string("dark")
                                                                       : std::string("light");
                         });

}  // namespace
}  // namespace mac
