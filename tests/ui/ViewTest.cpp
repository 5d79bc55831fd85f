#include <gtest/gtest.h>

#include <cmath>

#include "platform/RunLoop.h"
#include "platform/sim/ui/ModalScript.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Button.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/GridView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/ProgressIndicator.h"
#include "platform/ui/Rendering.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"

namespace mac {
namespace {

class TopDown : public View {
  public:
    using View::View;
    bool isFlipped() const override { return true; }
};

void expectColour(RGBA got, RGBA want) {
    EXPECT_NEAR(got.r, want.r, 0.03);
    EXPECT_NEAR(got.g, want.g, 0.03);
    EXPECT_NEAR(got.b, want.b, 0.03);
    EXPECT_NEAR(got.a, want.a, 0.03);
}

TEST(ViewTest, CoordinatesFollowFlippednessAndBoundsOrigin) {
    auto root = make<View>(Rect{0, 0, 200, 100});
    auto flipped = make<TopDown>(Rect{10, 10, 100, 80});
    auto inner = make<View>(Rect{0, 0, 20, 20});
    root->addSubview(flipped);
    flipped->addSubview(inner);
    // The flipped view's (0, 0) is its top left: in the root that is (10, 90).
    EXPECT_EQ(flipped->convertTo(Point{0, 0}, root.get()), (Point{10, 90}));
    // The inner view sits at the flipped view's top left.
    EXPECT_EQ(inner->convertTo(Point{0, 0}, root.get()), (Point{10, 70}));
    EXPECT_EQ(root->hitTest({15, 85}), inner.get());
    EXPECT_EQ(root->hitTest({15, 20}), flipped.get());
    EXPECT_EQ(root->hitTest({150, 20}), root.get());
    inner->setHidden(true);
    EXPECT_EQ(root->hitTest({15, 85}), flipped.get());
    // Scrolling the flipped view's bounds moves what it shows.
    flipped->setBoundsOrigin({0, 30});
    EXPECT_EQ(flipped->convertFrom(Point{10, 90}, root.get()), (Point{0, 30}));
}

TEST(ViewTest, LayersPaintCornersBordersDashesAndTransforms) {
    auto root = make<View>(Rect{0, 0, 100, 100});
    root->setAppearance(Appearance::aqua);
    auto card = make<View>(Rect{10, 10, 80, 80});
    card->setWantsLayer(true);
    card->layer()->backgroundColor = RGBA{1, 0, 0, 1};
    card->layer()->cornerRadius = 20;
    card->layer()->borderWidth = 4;
    card->layer()->borderColor = RGBA{0, 0, 1, 1};
    auto dashes = std::make_shared<ShapeLayer>();
    dashes->path = Path::line({10, 40}, {70, 40});
    dashes->strokeColor = RGBA{0, 1, 0, 1};
    dashes->lineWidth = 4;
    dashes->lineDashPattern = {10, 10};
    card->layer()->sublayers.push_back(dashes);
    root->addSubview(card);
    Bitmap b = renderView(*root, {100, 100}, 1);
    RGBA background = Color::windowBackground().resolved(Appearance::aqua);
    // Picture rows run top down; the card's bottom-left origin is at row 90.
    expectColour(b.pixel(11, 88), background);    // cut away by the corner
    expectColour(b.pixel(50, 88), {0, 0, 1, 1});  // border along the bottom edge
    expectColour(b.pixel(50, 70), {1, 0, 0, 1});  // fill
    expectColour(b.pixel(25, 50), {0, 1, 0, 1});  // a dash (x 15..25 in the card)
    expectColour(b.pixel(35, 50), {1, 0, 0, 1});  // a gap between dashes

    // Scaled 1.25 about its centre, the card reaches beyond its frame to the picture edge.
    card->layer()->sublayers.clear();
    card->layer()->transform = AffineTransform::scale(1.25, 1.25);
    b = renderView(*root, {100, 100}, 1);
    expectColour(b.pixel(50, 97), {0, 0, 1, 1});  // the border, now 5 wide at rows 95..100
}

TEST(ViewTest, TrackingAreasReportEnteringAndLeaving) {
    RunLoop::resetMain(std::make_unique<VirtualClock>());
    auto window = std::make_shared<Window>(Rect{0, 0, 200, 200}, StyleMask::borderless, true);
    auto tile = make<View>(Rect{50, 50, 100, 100});
    std::vector<std::string> events;
    class Tile : public View {
      public:
        std::vector<std::string>* log;
        void mouseEntered(const MouseEvent&) override { log->push_back("entered"); }
        void mouseExited(const MouseEvent&) override { log->push_back("exited"); }
        void resetCursorRects() override { addCursorRect(bounds(), CursorShape::pointingHand); }
    };
    auto t = make<Tile>();
    t->log = &events;
    t->setFrame({50, 50, 100, 100});
    t->setToolTip("Close this window");
    t->addTrackingArea({{}, 641});
    window->contentView()->addSubview(t);
    window->orderFront();
    for (Point p : {Point{10, 10}, Point{60, 60}, Point{70, 70}, Point{190, 190}})
        window->sendMouseEvent({MouseEventType::moved, p});
    EXPECT_EQ(events, (std::vector<std::string>{"entered", "exited"}));
    EXPECT_EQ(window->cursorAt({60, 60}), CursorShape::pointingHand);
    EXPECT_EQ(window->cursorAt({10, 10}), CursorShape::arrow);
    EXPECT_EQ(window->toolTipAt({60, 60}), "Close this window");
}

TEST(ViewTest, DynamicColoursFollowTheWindowAndTheApplication) {
    RunLoop::resetMain(std::make_unique<VirtualClock>());
    AppearanceCenter::setApplication(std::nullopt);
    AppearanceCenter::setSystem(Appearance::aqua);
    Color palette = Color::lightDark({0.925, 0.925, 0.935, 1}, {0.145, 0.145, 0.155, 1});
    auto window = std::make_shared<Window>(Rect{0, 0, 40, 40}, StyleMask::borderless);
    auto swatch = make<View>(Rect{0, 0, 40, 40});
    swatch->setDrawHandler([&](View& v, GraphicsContext& g, Rect) {
        g.setFillColor(palette);
        g.fillRect(v.bounds());
    });
    window->setContentView(swatch);
    std::vector<Appearance> notices;
    auto token = AppearanceCenter::observe([&](Appearance a) { notices.push_back(a); });
    int windowNotices = 0;
    window->delegate().didChangeEffectiveAppearance = [&] { ++windowNotices; };

    expectColour(renderWindow(*window, 1).pixel(20, 20), palette.resolved(Appearance::aqua));
    AppearanceCenter::setApplication(Appearance::darkAqua);
    expectColour(renderWindow(*window, 1).pixel(20, 20), palette.resolved(Appearance::darkAqua));
    // A window forced to light stays light while the application is dark.
    window->setAppearance(Appearance::aqua);
    expectColour(renderWindow(*window, 1).pixel(20, 20), palette.resolved(Appearance::aqua));
    // Back to following the system: no notice when the effective value does not change.
    AppearanceCenter::setApplication(std::nullopt);
    AppearanceCenter::setSystem(Appearance::aqua);
    EXPECT_EQ(notices, (std::vector<Appearance>{Appearance::darkAqua, Appearance::aqua}));
    EXPECT_EQ(windowNotices, 2);
}

TEST(ViewTest, StacksCollapseHiddenViewsAndGridsAlignColumns) {
    auto a = make<View>(Rect{0, 0, 50, 20}), b = make<View>(Rect{0, 0, 60, 30}),
         c = make<View>(Rect{0, 0, 40, 10});
    auto stack = StackView::make(LayoutAxis::vertical, {a, b, c});
    stack->setSpacing(5);
    stack->setAlignment(StackAlignment::leading);
    EXPECT_EQ(stack->fittingSize(), (Size{60, 70}));
    b->setHidden(true);
    EXPECT_EQ(stack->fittingSize(), (Size{50, 35}));
    stack->setCustomSpacing(20, *a);
    EXPECT_EQ(stack->fittingSize().height, 50);
    stack->setFrame({0, 0, 100, 50});
    stack->layoutSubtreeIfNeeded();
    // The first view is at the top of the column.
    EXPECT_EQ(a->frame(), (Rect{0, 30, 50, 20}));
    EXPECT_EQ(c->frame(), (Rect{0, 0, 40, 10}));

    auto grid = GridView::make({{TextField::label("CPU"), TextField::label("12 %")},
                                {TextField::label("Memory used"), TextField::label("3.1 GB")}});
    grid->layoutSubtreeIfNeeded();
    EXPECT_EQ(grid->cell(0, 1)->frame().minX(), grid->cell(1, 1)->frame().minX());
    EXPECT_GE(grid->cell(0, 1)->frame().minX(), grid->cell(1, 0)->frame().maxX());
}

TEST(ViewTest, AccessibilityFindsAndPressesControls) {
    RunLoop::resetMain(std::make_unique<VirtualClock>());
    auto window = std::make_shared<Window>(Rect{0, 0, 300, 200}, StyleMask::titled);
    std::string theme = "";
    int segment = -1;
    double volume = 0;
    auto popUp = PopUpButton::make({"Auto", "Light", "Dark"}, [&](Control& c) {
        theme = static_cast<PopUpButton&>(c).titleOfSelectedItem();
    });
    popUp->setAccessibilityIdentifier("appearancePopUp");
    auto segments = SegmentedControl::make({"Fast", "Normal", "Slow"}, [&](Control& c) {
        segment = static_cast<SegmentedControl&>(c).selectedSegment();
    });
    auto slider =
        Slider::make(0.5, 0, 1, [&](Control& c) { volume = static_cast<Slider&>(c).doubleValue(); });
    slider->setFixedWidth(100);
    auto title = TextField::label("Appearance");
    auto stack = StackView::make(LayoutAxis::vertical, {title, popUp, segments, slider});
    window->setContentView(stack);
    window->makeKeyAndOrderFront();
    window->layoutIfNeeded();

    auto roles = [&] {
        std::vector<std::string> out;
        for (View* v : AccessibilityTree::elements(*window))
            out.push_back(v->accessibilityRole());
        return out;
    }();
    EXPECT_EQ(roles, (std::vector<std::string>{Role::staticText, Role::popUpButton, Role::radioGroup,
                                               Role::slider}));

    sim::ModalScript::chooseMenuItem("Dark");
    View* found = AccessibilityTree::findByIdentifier(*window, "appearancePopUp");
    ASSERT_EQ(found, popUp.get());
    EXPECT_TRUE(found->accessibilityPerformPress());
    EXPECT_EQ(theme, "Dark");
    EXPECT_EQ(popUp->accessibilityValue(), "Dark");

    // A click on the third segment, and a drag of the slider to its right end.
    Rect seg = segments->convertTo(segments->bounds(), nullptr);
    window->sendMouseEvent({MouseEventType::leftDown, {seg.maxX() - 5, seg.midY()}});
    window->sendMouseEvent({MouseEventType::leftUp, {seg.maxX() - 5, seg.midY()}});
    EXPECT_EQ(segment, 2);
    Rect s = slider->convertTo(slider->bounds(), nullptr);
    window->sendMouseEvent({MouseEventType::leftDown, {s.midX(), s.midY()}});
    window->sendMouseEvent({MouseEventType::leftDragged, {s.maxX() + 40, s.midY()}});
    window->sendMouseEvent({MouseEventType::leftUp, {s.maxX() + 40, s.midY()}});
    EXPECT_EQ(volume, 1);
}

TEST(ViewTest, CapturedPicturesDrawInImageViews) {
    // A 2 x 1 capture: red, then half-transparent blue (premultiplied).
    Image capture;
    capture.width = 2;
    capture.height = 1;
    capture.pixels = {255, 0, 0, 255, 0, 0, 128, 128};
    Bitmap round = Bitmap::fromImage(capture);
    EXPECT_EQ(round.toImage().pixels, capture.pixels);
    EXPECT_TRUE(Bitmap::fromImage(Image{4, 4, {}}).empty());

    auto view = ImageView::make(Picture(capture, Size{20, 10}));
    view->setImageScaling(ImageScaling::axesIndependently);
    Bitmap b = renderView(*view, {20, 10}, 1);
    expectColour(b.pixel(3, 5), {1, 0, 0, 1});
}

// Controls show their state by colour as a Mac draws them: a disabled default button wears no
// accent, a busy bar fills no part of its track as progress would, and the selected segment
// stands out from its track, light and dark.
TEST(ViewTest, ControlsShowTheirStateInTheirColours) {
    auto countBlue = [](const Bitmap& b, int x0, int x1, int y) {
        int n = 0;
        for (int x = x0; x < x1; ++x) {
            const RGBA p = b.pixel(x, y);
            n += p.b > 0.8 && p.r < 0.5 ? 1 : 0;
        }
        return n;
    };
    for (Appearance appearance : {Appearance::aqua, Appearance::darkAqua}) {
        auto root = make<View>(Rect{0, 0, 300, 100});
        root->setAppearance(appearance);
        auto button = Button::push("Send");
        button->setKeyEquivalent("\r");
        button->setFrame({10, 60, 100, 30});
        root->addSubview(button);
        auto busy = make<ProgressIndicator>(Rect{10, 30, 280, 12});
        busy->setIndeterminate(true);
        root->addSubview(busy);
        auto segments = SegmentedControl::make({"Auto", "Light", "Dark"}, [](Control&) {});
        segments->setFrameOrigin({150, 62});
        segments->setSelectedSegment(0);
        root->addSubview(segments);

        Bitmap b = renderView(*root, {300, 100}, 1);
        EXPECT_GT(countBlue(b, 12, 108, 25), 50) << "the default button wears the accent";
        button->setEnabled(false);
        b = renderView(*root, {300, 100}, 1);
        EXPECT_EQ(countBlue(b, 12, 108, 25), 0) << "a disabled default button wears no accent";
        // Stripes of accent along the whole track, its last third included.
        const int row = 100 - 36;
        EXPECT_GT(countBlue(b, 200, 290, row), 20);
        EXPECT_LT(countBlue(b, 200, 290, row), 80);
        // The selected segment's fill against the unselected track beside it.
        const Rect first = segments->rectForSegment(0), second = segments->rectForSegment(1);
        const int y = 100 - 62 - int(segments->frame().height() / 2);
        const RGBA selected = b.pixel(150 + int(first.minX()) + 4, y);
        const RGBA track = b.pixel(150 + int(second.minX()) + 4, y);
        auto luminance = [](RGBA c) {
            auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
            return 0.2126 * lin(c.r) + 0.7152 * lin(c.g) + 0.0722 * lin(c.b);
        };
        const double a = luminance(selected), t = luminance(track);
        EXPECT_GE((std::max(a, t) + 0.05) / (std::min(a, t) + 0.05), 3.0)
            << (appearance == Appearance::aqua ? "light" : "dark");
    }
}

}  // namespace
}  // namespace mac
