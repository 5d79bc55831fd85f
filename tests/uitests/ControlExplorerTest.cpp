// The explorer's control exploration: which controls it finds, the values it tries, how it sets
// and puts them back, and what it logs around each change.
#include <gtest/gtest.h>

#include "main/uitests/ControlExplorer.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TextField.h"
#include "tests/uitests/ExplorerFixture.h"

namespace cv::test {
namespace {

// Drives a real ControlExplorer over a page of simulated controls. A test adds rows to the page,
// gives them actions that record or disturb something, runs explore() and then compares the whole
// log. The explorer and the fixture share the step, the alert notes and the list of windows, so
// tests can plant notes beforehand and read the last step afterwards.
class Controls : public ExplorerFixture {
  protected:
    void SetUp() override {
        ExplorerFixture::SetUp();
        // The windows are listed anew on each call, not once at set-up, so a window that an action
        // adds to the list during a run is seen too. Hidden ones are left out.
        explorer.emplace(ControlExplorer::Run{log, *checks, step, alertNotes, [this] {
                                                  std::vector<mac::Window*> out;
                                                  for (auto& w : windows)
                                                      if (w->isVisible())
                                                          out.push_back(w.get());
                                                  return out;
                                              }});
        page = &plainWindow({500, 400});
        page->setTitle("Page");
    }

    // A row holding a label and the control, as the settings pages lay them out.
    template <class T>
    std::shared_ptr<T> addRow(const std::string& caption, std::shared_ptr<T> control) {
        // Every control gets a row view of its own, so a test can hide or remove the control
        // together with its label by acting on its superview. The control is handed back so that
        // the test can set its action later.
        auto row = std::make_shared<mac::View>();
        row->addSubview(mac::TextField::label(caption));
        row->addSubview(control);
        page->contentView()->addSubview(row);
        return control;
    }

    // Runs the exploration to its end on the main loop and returns only when the task is done, so
    // the log and the controls can be checked straight afterwards.
    void explore() {
        // The first callback hands the explorer the page's window again. The second is the request
        // to reopen the page and does nothing here, so in these tests nothing is put right by a
        // reopening.
        MainTask task = explorer->exploreControls(
            *page, "Page", [this] { return page; }, [] {});
        task.start();
        while (!task.done())
            mac::mainLoop().runFor(10);
    }

    std::string step;
    std::vector<std::string> alertNotes;
    // Declared after step and alertNotes, and so destroyed before them, because it works on those
    // very members. It is optional because it can be built only once the base fixture's set-up has
    // run.
    std::optional<ControlExplorer> explorer;
    mac::Window* page = nullptr;
};

TEST_F(Controls, CandidateValuesFollowTheControlsKind) {
    // Of the twelve items, the one at index 2 is disabled below, which leaves eleven that could be
    // chosen. The expected list still ends at index 7, so a long menu is only tried in part.
    auto popUp = mac::PopUpButton::make({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"},
                                        [](mac::Control&) {});
    popUp->item(2)->setEnabled(false);
    auto single = mac::PopUpButton::make({"a", "b"}, [](mac::Control&) {});
    single->item(1)->setEnabled(false);
    auto segmented = mac::SegmentedControl::make({"Auto", "Light", "Dark"}, [](mac::Control&) {});
    segmented->setSelectedSegment(1);
    auto slider = mac::Slider::make(5, 0, 10, [](mac::Control&) {});
    auto toggle = mac::Switch::make();
    toggle->setOn(true);
    auto box = mac::Button::checkBox("Box", [](mac::Control&) {});
    auto push = mac::Button::push("Push", [](mac::Control&) {});

    struct Row {
        mac::Control* control;
        std::vector<std::string> values;
        std::string current;
    };
    // On and off controls list "on" first whether they are on or off now, so the order doesn't
    // follow the current value. A slider gives its two ends and then 5.0, written with a decimal.
    // A push button has no value to try or to put back.
    const Row rows[] = {
        {popUp.get(), {"0", "1", "3", "4", "5", "6", "7"}, "0"},
        {single.get(), {"0"}, "0"},
        {segmented.get(), {"0", "1", "2"}, "1"},
        {slider.get(), {"0.0", "10.0", "5.0"}, "5.0"},
        {toggle.get(), {"on", "off"}, "on"},
        {box.get(), {"on", "off"}, "off"},
        {push.get(), {}, ""},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(ControlExplorer::candidateValues(*row.control), row.values) << row.control->className();
        EXPECT_EQ(ControlExplorer::currentValue(*row.control), row.current) << row.control->className();
    }
}

TEST_F(Controls, OnlyEnabledVisibleControlsWithAnActionOrSwitchesAreFound) {
    auto toggle = addRow("Toggle", mac::Switch::make());  // a switch counts without an action
    addRow("No action", mac::Button::checkBox("No action"));
    addRow("Push", mac::Button::push("Push", [](mac::Control&) {}));
    auto disabled = addRow("Disabled", mac::Button::checkBox("Disabled", [](mac::Control&) {}));
    disabled->setEnabled(false);
    auto hidden = addRow("Hidden", mac::Button::checkBox("Hidden", [](mac::Control&) {}));
    // Hides the row and not the box itself, so a control has to be ruled out when a view above it
    // is hidden.
    hidden->superview()->setHidden(true);
    auto field = addRow("Field", mac::TextField::field("text"));
    // With an action set, the field meets the same condition as the check box that is found, so
    // only its kind can keep it out.
    field->setAction([](mac::Control&) {});
    auto box = addRow("Box", mac::Button::checkBox("Box", [](mac::Control&) {}));
    // Compares the controls themselves and their order, which is the order their rows were added
    // in.
    EXPECT_EQ(ControlExplorer::interactiveControls(*page),
              (std::vector<mac::Control*>{toggle.get(), box.get()}));
}

TEST_F(Controls, ASwitchIsTurnedOffCheckedAndPutBack) {
    auto toggle = addRow("Toggle", mac::Switch::make());
    toggle->setOn(true);
    std::vector<bool> seen;
    // Taken before any change, so the action can give the window its full size back when the
    // switch is turned on again.
    const mac::Rect frame = page->frame();
    toggle->setAction([&](mac::Control&) {
        seen.push_back(toggle->isOn());
        // Off shrinks the window, so the check after the change names its step.
        page->setFrame(toggle->isOn() ? frame : mac::Rect{frame.origin, {150, 100}});
    });
    explore();
    // The switch starts on, so "on" isn't tried: the one change is to off, and the second call is
    // the putting back. As that call also restores the frame, the shrinking is logged only once.
    EXPECT_EQ(seen, (std::vector<bool>{false, true}));
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "FAIL  Page › Toggle = off: the window shrank to 150×100",
                           "INFO  Page: 1 control(s) tried",
                       }));
    EXPECT_EQ(step, "Page › Toggle (put back)");
}

TEST_F(Controls, AnAlertRaisedWhilePuttingAControlBackIsReportedUnderThatControl) {
    // Turning the first box off again asks first, as the update checks do; the second box asks
    // nothing.
    auto asks = addRow("Asks", mac::Button::checkBox("Asks"));
    // The box starts off, so it is tried on, which raises nothing, and the note comes only when it
    // is put back to off.
    asks->setAction([&](mac::Control&) {
        if (asks->state() == mac::ControlState::off)
            alertNotes.push_back("Turn off? / You'll miss fixes");
    });
    // Comes after the asking box so that a note picked up too late would appear under this one.
    // Its silence in the log shows that the note was taken while the first box was still the
    // current step.
    addRow("Quiet", mac::Button::checkBox("Quiet", [](mac::Control&) {}));
    explore();
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "NOTE  Page › Asks (put back): an alert appeared: \"Turn off? / You'll miss "
                           "fixes\" (dismissed)",
                           "INFO  Page: 2 control(s) tried",
                       }));
}

TEST_F(Controls, PopUpsAndSlidersTryTheirValuesAndArePutBack) {
    auto popUp = addRow("Size", mac::PopUpButton::make({"a", "b", "c", "d"}));
    popUp->item(2)->setEnabled(false);
    popUp->selectItem(1);
    std::vector<int> chosen;
    popUp->setAction([&](mac::Control&) { chosen.push_back(popUp->indexOfSelectedItem()); });
    // Its only item is already chosen, which leaves nothing to try. The action must never run, and
    // the control isn't counted, so the log says 2 although there are three.
    auto lone = addRow("Lone", mac::PopUpButton::make({"only"}, [](mac::Control&) { FAIL() << "tried"; }));
    auto slider = addRow("Level", mac::Slider::make(5, 0, 10));
    std::vector<double> levels;
    slider->setAction([&](mac::Control&) { levels.push_back(slider->doubleValue()); });
    explore();
    // Starting from item 1, item 0 is tried and put back, then item 3 is tried and put back,
    // giving 0, 1, 3, 1. Item 2 is disabled and never chosen. The slider shows the same pattern:
    // without putting back between values it would record 0, 10, 5.
    EXPECT_EQ(chosen, (std::vector<int>{0, 1, 3, 1}));
    EXPECT_EQ(levels, (std::vector<double>{0, 5, 10, 5}));
    EXPECT_EQ(popUp->indexOfSelectedItem(), 1);
    EXPECT_EQ(slider->doubleValue(), 5);
    EXPECT_EQ(lines(), std::vector<std::string>{"INFO  Page: 2 control(s) tried"});
}

TEST_F(Controls, EmailAndNewsletterControlsAreSkippedAndKeepTheirValue) {
    // This box has no title, so the telling word stands only in the row's label. The next one has
    // it in its own title beside a harmless label, and the log then uses the title. Either place
    // is enough to have a control skipped.
    auto box =
        addRow("Send me the E-Mail", mac::Button::checkBox("", [](mac::Control&) { FAIL() << "changed"; }));
    auto news =
        addRow("Weekly", mac::Button::checkBox("Newsletter", [](mac::Control&) { FAIL() << "changed"; }));
    explore();
    EXPECT_EQ(box->state(), mac::ControlState::off);
    EXPECT_EQ(news->state(), mac::ControlState::off);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "SKIP  Page › Send me the E-Mail  (reaches outside the Mac)",
                           "SKIP  Page › Newsletter  (reaches outside the Mac)",
                           "INFO  Page: 0 control(s) tried",
                       }));
}

TEST_F(Controls, AtMostFourHundredControlsAPage) {
    int changes = 0;
    // One box more than the limit, so that the last must stay untouched.
    for (int i = 0; i < 401; ++i)
        page->contentView()->addSubview(
            mac::Button::checkBox("Box " + std::to_string(i), [&](mac::Control&) { ++changes; }));
    explore();
    EXPECT_EQ(lines(), std::vector<std::string>{"INFO  Page: 400 control(s) tried"});
    // Each of the 400 boxes changes twice, once to on and once back to off, which makes 800. Any
    // change to the last box would raise the count.
    EXPECT_EQ(changes, 800);
}

TEST_F(Controls, AWindowAChangeOpensIsNotedAndClosedAndAlertsAreReportedUnderTheStep) {
    std::shared_ptr<mac::Window> opened;
    auto box = addRow("Opener", mac::Button::checkBox("Opener"));
    box->setAction([&](mac::Control&) {
        // Opens the window only on the way to on, so putting the box back doesn't open a second
        // one.
        if (box->state() == mac::ControlState::on) {
            opened = std::make_shared<mac::Window>(mac::Rect{{0, 0}, {100, 100}}, mac::StyleMask::titled);
            opened->setTitle("Extra");
            opened->setFrame({{100, 100}, {300, 200}});
            opened->orderFront();
            // Without this the explorer's list of windows wouldn't hold the new one, and it could
            // be neither noted nor closed.
            windows.push_back(opened);
        }
    });
    // Only the first 140 characters of a note are logged.
    alertNotes = {"Left over / from before" + std::string(150, '.')};
    explore();
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->isVisible());
    EXPECT_TRUE(alertNotes.empty());
    // The note was there before the run, yet it is reported under the first step. Its text is 23
    // characters long, so 117 of the 150 dots fit within the 140. The alert is logged before the
    // window.
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "NOTE  Page › Opener = on: an alert appeared: \"Left over / from before" +
                               std::string(117, '.') + "\" (dismissed)",
                           "NOTE  Page › Opener = on: opened a window \"Extra\" {{100, 100}, {300, 200}}",
                           "INFO  Page: 1 control(s) tried",
                       }));
}

TEST_F(Controls, APageThatChangedShapeIsNotedAndTheValueStillPutBack) {
    auto box = addRow("Shape", mac::Button::checkBox("Shape"));
    std::shared_ptr<mac::View> removed;
    box->setAction([&](mac::Control&) {
        if (box->state() == mac::ControlState::on) {
            // Holds on to the row, because taking it out of the page drops the page's own
            // reference to it.
            removed = box->superview()->shared_from_this();
            removed->removeFromSuperview();
        }
    });
    explore();
    // The reopening callback does nothing in this fixture, so the box can be off again only
    // because its value was put back on the control itself, although it had left the page.
    EXPECT_EQ(box->state(), mac::ControlState::off);
    EXPECT_EQ(lines(), (std::vector<std::string>{
                           "NOTE  Page › Shape = on: the page changed shape; put back by reopening",
                           "INFO  Page: 1 control(s) tried",
                       }));
}

TEST_F(Controls, AWindowGoneBeforeAControlEndsThePage) {
    addRow("Box", mac::Button::checkBox("Box", [](mac::Control&) {}));
    page->orderOut();
    int reopened = 0;
    // Started by hand instead of through explore(), to pass a reopening callback that counts. It
    // doesn't show the window again, so the explorer asks once, finds the page still gone and ends
    // with no control tried.
    MainTask task = explorer->exploreControls(
        *page, "Page", [this] { return page; }, [&] { ++reopened; });
    task.start();
    while (!task.done())
        mac::mainLoop().runFor(10);
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(lines(), (std::vector<std::string>{"FAIL  Page: window gone before control 0",
                                                 "INFO  Page: 0 control(s) tried"}));
}

}  // namespace
}  // namespace cv::test
