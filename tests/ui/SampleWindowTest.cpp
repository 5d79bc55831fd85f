#include <gtest/gtest.h>

#include <filesystem>

#include "platform/RunLoop.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

// A document view with its origin at the top left.
class TopDownView : public View {
  public:
    bool isFlipped() const override { return true; }
};

// A window like the settings pages: a wrapping description, a row with a switch, a pop-up and a
// scroll view over a list of rows.
struct SampleWindow {
    std::shared_ptr<Window> window;
    std::shared_ptr<TextField> description;
    std::shared_ptr<Switch> toggle;
    std::shared_ptr<PopUpButton> popUp;
    std::shared_ptr<ScrollView> scroll;
    std::shared_ptr<StackView> rows;

    SampleWindow() {
        window = std::make_shared<Window>(Rect{100, 100, 420, 380}, StyleMask::titled | StyleMask::closable |
                                                                        StyleMask::fullSizeContentView);
        window->setTitle("Sample");
        window->setTitlebarAppearsTransparent(true);
        description = TextField::wrappingLabel(
            "Corvalen makes the Mac answer to the habits you bring from Windows. Switch a fix on and it "
            "works at once; switch it off and the Mac behaves as before.");
        description->setTextColor(Color::secondaryLabel());
        toggle = Switch::make();
        toggle->setOn(true);
        auto rowTitle = TextField::label("Home and End");
        rowTitle->setFont(Font::system(13, FontWeight::semibold));
        auto spacer = make<View>();
        auto row = StackView::make(LayoutAxis::horizontal, {rowTitle, spacer, toggle});
        row->setAlignment(StackAlignment::centre);
        popUp = PopUpButton::make({"Automatic", "Light", "Dark"});
        popUp->selectItem(2);

        auto document = make<TopDownView>();
        rows = StackView::make(LayoutAxis::vertical);
        rows->setAlignment(StackAlignment::fill);
        rows->setSpacing(6);
        for (int i = 1; i <= 12; ++i)
            rows->addArrangedSubview(TextField::label("Row " + std::to_string(i)));
        rows->setFrame({0, 0, 360, rows->heightForWidth(360)});
        document->setFrame({0, 0, 360, rows->frame().height()});
        document->addSubview(rows);
        scroll = make<ScrollView>();
        scroll->setDocumentView(document);
        scroll->setFixedHeight(120);

        auto column = StackView::make(LayoutAxis::vertical, {description, row, popUp, scroll});
        column->setAlignment(StackAlignment::fill);
        column->setSpacing(12);
        column->setEdgeInsets({40, 20, 20, 20});
        window->setContentView(column);
        window->layoutIfNeeded();
    }
};

// The colour of a point of the window (in window coordinates) in a 2x picture.
RGBA pixelAt(const Bitmap& b, const Window& w, Point p) {
    return b.pixel(int(p.x * 2), int((w.frame().height() - p.y) * 2));
}

void expectNear(RGBA got, RGBA want, double tolerance = 0.03) {
    EXPECT_NEAR(got.r, want.r, tolerance);
    EXPECT_NEAR(got.g, want.g, tolerance);
    EXPECT_NEAR(got.b, want.b, tolerance);
    EXPECT_NEAR(got.a, want.a, tolerance);
}

class SampleWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { RunLoop::resetMain(std::make_unique<VirtualClock>()); }
    std::filesystem::path out = std::filesystem::path(CORVALEN_BUILD_DIR) / "test-output" / "ui";
};

TEST_F(SampleWindowTest, LaysOutAndPaintsInLightAndDark) {
    std::filesystem::create_directories(out);
    SampleWindow sample;
    Window& w = *sample.window;

    // The column fills the window inside its insets; the wrapping label spans that width.
    EXPECT_EQ(sample.description->frame().width(), 380);
    EXPECT_GT(sample.description->frame().height(), 2 * Font::system(13).lineHeight());
    EXPECT_EQ(sample.scroll->frame().height(), 120);
    EXPECT_EQ(sample.toggle->frame().size, (Size{38, 22}));
    // The switch sits at the right end of its row.
    Rect toggleInWindow = sample.toggle->convertTo(sample.toggle->bounds(), nullptr);
    EXPECT_NEAR(toggleInWindow.maxX(), 400, 0.5);

    struct Case {
        Appearance appearance;
        const char* file;
        RGBA background;
    };
    for (Case c :
         {Case{Appearance::aqua, "sample-light.png", Color::windowBackground().resolved(Appearance::aqua)},
          Case{Appearance::darkAqua, "sample-dark.png",
               Color::windowBackground().resolved(Appearance::darkAqua)}}) {
        SCOPED_TRACE(c.file);
        AppearanceCenter::setApplication(c.appearance);
        Bitmap picture = renderWindow(w);
        ASSERT_EQ(picture.width(), 840);
        ASSERT_EQ(picture.height(), 760);
        // The window background between the label and the row.
        expectNear(pixelAt(picture, w, {10, 200}), c.background);
        // The switch is on: its track shows the accent colour left of the knob.
        expectNear(pixelAt(picture, w, {toggleInWindow.minX() + 8, toggleInWindow.midY()}),
                   Color::controlAccent().resolved(c.appearance));
        // The scroll view paints the control background.
        Rect scrollInWindow = sample.scroll->convertTo(sample.scroll->bounds(), nullptr);
        expectNear(pixelAt(picture, w, {scrollInWindow.maxX() - 4, scrollInWindow.minY() + 4}),
                   Color::controlBackground().resolved(c.appearance));
        // Rows past the end of the scroll view are clipped away.
        expectNear(pixelAt(picture, w, {scrollInWindow.minX() + 10, scrollInWindow.minY() - 6}),
                   c.background);
        EXPECT_TRUE(writeWindowPNG(w, (out / c.file).string()));
    }
}

TEST_F(SampleWindowTest, ScrollViewShowsTheTopOfAFlippedDocumentAndScrolls) {
    SampleWindow sample;
    ScrollView& s = *sample.scroll;
    EXPECT_EQ(s.scrollPosition(), (Point{0, 0}));
    EXPECT_EQ(s.documentVisibleRect().minY(), 0);
    s.scrollTo({0, 50});
    EXPECT_EQ(s.documentVisibleRect().minY(), 50);
    // Scrolling stops at the end of the document.
    s.scrollTo({0, 100000});
    EXPECT_EQ(s.documentVisibleRect().maxY(), s.documentView()->frame().height());
}

TEST_F(SampleWindowTest, WritingIntoAMissingFolderFails) {
    SampleWindow sample;
    EXPECT_FALSE(writeWindowPNG(*sample.window, (out / "no-such-folder" / "x.png").string()));
    EXPECT_FALSE(std::filesystem::exists(out / "no-such-folder"));
}

}  // namespace
}  // namespace mac
