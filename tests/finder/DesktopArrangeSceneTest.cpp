/*
 * Runs DesktopArrange against a simulated Finder and checks where the icons end up, what status is
 * reported and how many scripts were sent. Delays are tested by counting readings of the desktop:
 * a test waits until just before the moment and expects no new one, then until just after and
 * expects exactly one. Whether arranging is wanted comes from a callback over the stored setting
 * and the pause, so a test changes those first and then calls switchedOn() or refresh(). Scripts
 * need Finder's consent, which is given through the simulated prompt or set directly.
 */
#include "main/core/fixes/Fix.h"
#include "main/core/fixes/Pause.h"
#include "platform/Workspace.h"
#include "platform/ui/Appearance.h"
#include "tests/finder/DesktopSceneFixture.h"

namespace cv {
namespace {

using Status = DesktopArrange::Status;
namespace fs = std::filesystem;

class DesktopArrangeScene : public test::DesktopScene {
  protected:
    DesktopArrangeScene() {
        arrange = std::make_unique<DesktopArrange>(DesktopArrange::Environment{
            mac::Preferences::standard(), mac::mainLoop(),
            [] {
                // Asked anew at each call. A setting that was not stored counts as off, and a
                // pause overrides one that is on.
                return mac::Preferences::standard().boolean("desktopTopLeft").value_or(false) &&
                       !Pause::isPaused();
            },
            [this] { ++uses; }});
        arrange->onStatusChange = [this] { ++statusChanges; };
    }
    // Ends arrange before the members go. The counters are declared after it and would otherwise
    // be destroyed first, while its callbacks still refer to them.
    ~DesktopArrangeScene() override { arrange.reset(); }

    // The user switches the fix on (the settings store it first) and answers the prompt.
    void switchOn(bool allow = true) {
        // The answer has to be in place before switchedOn(), which is what brings up the prompt.
        // The short wait then lets the first arrange finish.
        scripting().promptAllows = allow;
        mac::Preferences::standard().set(Fix(Fix::desktopTopLeft).rawValue(), true);
        arrange->switchedOn();
        scene.wait(0.3);
    }

    std::unique_ptr<DesktopArrange> arrange;
    // Raised by the callback in the environment, which reports a use of the fix.
    int uses = 0;
    int statusChanges = 0;
};

TEST_F(DesktopArrangeScene, SwitchedOnItAsksOnceThenPutsTheDesktopInOrder) {
    for (const char* name : {"c.txt", "a.txt", "B/", "File 10.txt", "file 2.txt"})
        add(name);
    switchOn();
    EXPECT_EQ(scripting().promptsShown, 1);
    // Letter case is ignored and numbers go by value: "B" stands between "a.txt" and "c.txt", and
    // "file 2.txt" before "File 10.txt", which plain text order would reverse.
    const char* order[] = {"a.txt", "B", "c.txt", "file 2.txt", "File 10.txt"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(at(order[i]), cell(i)) << order[i];
    // The first number is the icons found and the second the icons moved.
    EXPECT_EQ(arrange->status(), Status::arranged(5, 5));
    EXPECT_EQ(arrange->iconsMoved(), 5);
    EXPECT_EQ(uses, 1) << "one use per arrange that moved icons";
    EXPECT_EQ(statusChanges, 1);
    EXPECT_EQ(arrange->knownIcons()->at("B"), cell(1));
    EXPECT_EQ(mac::Preferences::standard().value("desktopKnownIcons")->asDictionary()->size(), 5u);

    // The start's own delayed arrange gave way to the full one.
    const int reads = readings(), moves = moveScripts();
    scene.wait(1.5);
    EXPECT_EQ(readings(), reads);
    // Another arrange finds everything in place: one reading, no move, no use counted.
    arrange->arrangeNow();
    scene.wait(0.3);
    EXPECT_EQ(readings(), reads + 1);
    EXPECT_EQ(moveScripts(), moves);
    EXPECT_EQ(arrange->status(), Status::arranged(5, 0));
    // The status went from 5 moved to 0 moved, which is a change to report even though no icon
    // went anywhere.
    EXPECT_EQ(statusChanges, 2);
    EXPECT_EQ(uses, 1);
}

TEST_F(DesktopArrangeScene, ADeniedPromptLeavesItStoppedAndNotAllowed) {
    add("b.txt");
    switchOn(false);
    EXPECT_EQ(arrange->status(), Status::notAllowed());
    EXPECT_TRUE(arrange->needsAttention());
    // A new file would normally bring an arrange a second later. After three seconds there must
    // still be no script.
    add("a.txt");
    scene.wait(3);
    EXPECT_TRUE(scripting().scripts.empty());
    // Without a prompt, arranges answer not allowed too.
    bool answered = false;
    arrange->sortNow([&](const Status& s) {
        answered = true;
        EXPECT_EQ(s, Status::notAllowed());
    });
    scene.wait(0.2);
    EXPECT_TRUE(answered);
    // Still the one prompt from switching on: a refusal is remembered and sortNow() does not ask
    // again.
    EXPECT_EQ(scripting().promptsShown, 1);
}

TEST_F(DesktopArrangeScene, FilesCopiedWithinASecondGiveOneArrangeASecondAfterTheLast) {
    add("a.txt");
    switchOn();
    // Waits until the activity after the start is over, so that the count taken next is a steady
    // base.
    scene.wait(1.5);
    const int before = readings();
    // The files arrive 0.2 s apart, so the whole batch takes less than a second. The delay starts
    // again with each, otherwise a reading would come a second after the first file.
    for (const char* name : {"n1.txt", "n2.txt", "n3.txt", "n4.txt", "n5.txt"}) {
        std::ofstream(desk / name) << "x";
        scene.wait(0.2);
    }
    scene.wait(0.65);  // 0.85 s after the last copy
    EXPECT_EQ(readings(), before);
    scene.wait(0.3);
    EXPECT_EQ(readings(), before + 1);
    // The arrange moves icons itself, and that must not set off another one.
    scene.wait(2);
    EXPECT_EQ(readings(), before + 1);
    // Without auto arrange the new files took the first free cells, in order.
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(at("n" + std::to_string(i) + ".txt"), cell(i));
}

TEST_F(DesktopArrangeScene, WithoutAutoArrangeADraggedIconStaysAndANewFileTakesTheFreeCell) {
    add("a.txt");
    add("b.txt");
    switchOn();
    scene.wait(1.5);
    // The drag leaves the first cell empty. After five seconds the icon still lies where the user
    // put it.
    scene.drag(at("a.txt"), {700, 450});
    ASSERT_EQ(at("a.txt"), (mac::Point{700, 450}));
    scene.wait(5);
    EXPECT_EQ(at("a.txt"), (mac::Point{700, 450}));
    add("z.txt");
    scene.wait(1.5);
    // The new file fills the gap although "z.txt" sorts after "b.txt": without auto arrange only
    // new icons are placed, and the order of names is not restored.
    EXPECT_EQ(at("z.txt"), cell(0)) << "the first free cell from the top left";
    EXPECT_EQ(at("a.txt"), (mac::Point{700, 450}));
}

TEST_F(DesktopArrangeScene, WithAutoArrangeADraggedIconSlidesBack) {
    add("a.txt");
    add("b.txt");
    switchOn();
    arrange->setAutoArrange(true);
    scene.wait(1.5);
    // Taken after the first arranges, so that the slide back must add exactly one to it.
    const int64_t moved = arrange->iconsMoved();
    scene.drag(at("b.txt"), {800, 300});
    scene.wait(2.6);
    EXPECT_EQ(at("b.txt"), cell(1));
    EXPECT_EQ(arrange->iconsMoved(), moved + 1);

    // Off again: the check stops and nothing is arranged.
    arrange->setAutoArrange(false);
    const int reads = readings();
    scene.drag(at("b.txt"), {800, 300});
    scene.wait(5);
    EXPECT_EQ(readings(), reads);
    EXPECT_EQ(at("b.txt"), (mac::Point{800, 300}));
}

TEST_F(DesktopArrangeScene, StacksAreReportedAndNothingIsSent) {
    add("a.txt");
    // Consent is given beforehand, so the stacks are the only reason left for sending nothing.
    scripting().consent = mac::sim::FinderScripting::Consent::allowed;
    mac::Preferences::domain(mac::Preferences::finderDomain)
        .set("DesktopViewSettings", mac::PrefValue::Dictionary{{"GroupBy", "Kind"}});
    std::optional<Status> answer;
    arrange->sortNow([&](const Status& s) { answer = s; });
    // There is no wait before this check: with stacks on, the answer comes during the call itself.
    EXPECT_EQ(answer, Status::stacks());
    EXPECT_EQ(arrange->status(), Status::stacks());
    EXPECT_TRUE(arrange->needsAttention());
    scene.wait(0.5);
    EXPECT_TRUE(scripting().scripts.empty());
}

TEST_F(DesktopArrangeScene, FinderNotRunningIsIdleUntilTwoSecondsAfterItLaunches) {
    add("b.txt");
    add("a.txt");
    switchOn();
    scene.wait(1.5);
    scene.desktop().workspace().forceTerminate(finder->pid());
    // The pointer is cleared, as the Finder it stood for has been terminated.
    finder = nullptr;
    std::optional<Status> answer;
    arrange->sortNow([&](const Status& s) { answer = s; });
    scene.wait(0.2);
    EXPECT_EQ(answer, Status::idle());
    EXPECT_EQ(arrange->status(), Status::idle());

    const int reads = readings();
    startFinder();
    // No reading at 1.8 s and one by 2.1 s put the arrange two seconds after the launch.
    scene.wait(1.8);
    EXPECT_EQ(readings(), reads);
    scene.wait(0.3);
    EXPECT_EQ(readings(), reads + 1);
    // Only the kind is compared, so the numbers of icons found and moved are left open.
    EXPECT_EQ(arrange->status().kind, Status::Kind::arranged);
}

TEST_F(DesktopArrangeScene, APauseStopsEverythingAndItsEndArrangesASecondLater) {
    add("a.txt");
    switchOn();
    scene.wait(1.5);
    Pause::pause(600);
    // Makes arrange act on the pause: the callback now answers false, so it stops and goes idle.
    arrange->refresh();
    EXPECT_EQ(arrange->status(), Status::idle());
    const int reads = readings();
    add("b.txt");
    scene.wait(3);
    EXPECT_EQ(readings(), reads) << "no watch, no arrange while paused";

    Pause::resume();
    arrange->refresh();
    // The second counts from the resume and not from the file, which was added more than three
    // seconds before. That file is still found and placed.
    scene.wait(0.9);
    EXPECT_EQ(readings(), reads);
    scene.wait(0.2);
    EXPECT_EQ(readings(), reads + 1);
    EXPECT_EQ(at("b.txt"), cell(1));

    // Switched off: stopped as well.
    mac::Preferences::standard().set(Fix(Fix::desktopTopLeft).rawValue(), false);
    arrange->refresh();
    EXPECT_EQ(arrange->status(), Status::idle());
}

TEST_F(DesktopArrangeScene, AMountedVolumeIsPlacedOneAndAHalfSecondsLater) {
    add("a.txt");
    switchOn();
    scene.wait(1.5);
    const int reads = readings();
    fs::path stick = home.root() / "Volumes" / "STICK";
    fs::create_directories(stick);
    ASSERT_TRUE(scene.desktop().workspace().mount("STICK", stick));
    // A volume is given longer than a copied file: no reading at 1.4 s, one by 1.6 s.
    scene.wait(1.4);
    EXPECT_EQ(readings(), reads);
    scene.wait(0.2);
    EXPECT_EQ(readings(), reads + 1);
    EXPECT_EQ(at("STICK"), cell(1));
}

TEST_F(DesktopArrangeScene, ASecondScreenArrangesOneAndAHalfSecondsLater) {
    add("a.txt");
    switchOn();
    scene.wait(1.5);
    const int reads = readings();
    // Nothing on the desktop changes here, so the new reading can only come from the change of
    // screens.
    scene.addScreen(1920, 1080, mac::sim::Scene::Side::right);
    scene.wait(1.4);
    EXPECT_EQ(readings(), reads);
    scene.wait(0.2);
    EXPECT_EQ(readings(), reads + 1);
    // Stopped, the desktop order hears no more of the screens.
    mac::Preferences::standard().set(Fix(Fix::desktopTopLeft).rawValue(), false);
    arrange->refresh();
    scene.addScreen(1280, 800, mac::sim::Scene::Side::left);
    scene.wait(3);
    EXPECT_EQ(readings(), reads + 1);
}

TEST_F(DesktopArrangeScene, HostileNamesReachFinderAsDataOnly) {
    // The names hold what has a meaning inside a script: quotes, a backslash and a line break. The
    // last one spells out a whole command that would move "victim.txt" if the name were pasted in
    // as it is.
    const std::vector<std::string> names = {
        "say \"hi\".txt", "back\\slash.txt", "two\nlines.txt",
        "x\" of desktop to {0, 0}\nset desktop position of item \"victim.txt"};
    for (const auto& n : names)
        add(n);
    add("victim.txt");
    switchOn();
    std::vector<std::string> order = names;
    order.push_back("victim.txt");
    // The expected order comes from the program's own comparison, so this test is about each name
    // reaching its cell and not about the order itself.
    std::sort(order.begin(), order.end(),
              [](const std::string& a, const std::string& b) { return DesktopLayout::nameOrder(a, b); });
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(at(order[i]), cell(static_cast<int>(i))) << order[i];
    EXPECT_EQ(arrange->status(), Status::arranged(5, 5));
}

TEST_F(DesktopArrangeScene, AMoveFinderRefusesIsNotCountedAndTheIconKeepsItsPlace) {
    for (const char* name : {"a.txt", "b.txt", "c.txt"})
        add(name);
    scripting().consent = mac::sim::FinderScripting::Consent::allowed;
    scripting().refuseMoveOf = "b.txt";
    // Read before the sort, as the refused icon must be found at exactly this point afterwards.
    const mac::Point stuck = at("b.txt");
    std::optional<Status> answer;
    arrange->sortNow([&](const Status& s) { answer = s; });
    scene.wait(0.3);
    EXPECT_EQ(answer, Status::arranged(3, 2));
    EXPECT_EQ(arrange->iconsMoved(), 2);
    EXPECT_EQ(at("a.txt"), cell(0));
    EXPECT_EQ(at("b.txt"), stuck);
    // The second cell stays reserved for "b.txt" though it did not get there, so "c.txt" goes to
    // the third and not the second.
    EXPECT_EQ(at("c.txt"), cell(2));
    EXPECT_EQ(arrange->knownIcons()->at("b.txt"), stuck) << "the position that was read";
}

TEST_F(DesktopArrangeScene, AVolumeAndAFolderOfOneNameKeepTheirPlaces) {
    add("Backup/");
    add("a.txt");
    add("c.txt");
    fs::path disk = home.root() / "Volumes" / "Backup";
    fs::create_directories(disk);
    scene.desktop().workspace().mount("Backup", disk);
    scene.wait(0.1);
    // The folder lies in the first cell.
    finder->desktopIcons().setPosition("Backup", cell(0));
    std::vector<mac::Point> twins;
    for (const auto& icon : finder->desktopIcons().icons())
        if (icon.name == "Backup")
            twins.push_back(icon.position);
    // Both icons must be there, or the comparison of their places below would prove little.
    ASSERT_EQ(twins.size(), 2u);
    scripting().consent = mac::sim::FinderScripting::Consent::allowed;
    std::optional<Status> answer;
    arrange->sortNow([&](const Status& s) { answer = s; });
    scene.wait(0.3);
    // Four icons are found but only the two text files move. With the first cell occupied they
    // take the second and the third.
    EXPECT_EQ(answer, Status::arranged(4, 2));
    std::vector<mac::Point> after;
    for (const auto& icon : finder->desktopIcons().icons())
        if (icon.name == "Backup")
            after.push_back(icon.position);
    EXPECT_EQ(after, twins);
    EXPECT_EQ(at("a.txt"), cell(1));
    EXPECT_EQ(at("c.txt"), cell(2));
    // A script addresses an icon by its name, which cannot tell these two apart, so no script may
    // mention it.
    for (const auto& s : scripting().scripts)
        EXPECT_EQ(s.find("item \"Backup\""), std::string::npos);
    // The known places are stored by name, one point for each, which cannot hold two icons of one
    // name.
    EXPECT_EQ(arrange->knownIcons()->count("Backup"), 0u);
}

TEST_F(DesktopArrangeScene, KnownPositionsLoadOnlyFromPairsOfNumbers) {
    using D = mac::PrefValue::Dictionary;
    using L = mac::PrefValue::List;
    // An empty stored means that the key is absent, and an empty loaded that the whole value was
    // rejected. A list of numbers with the wrong length costs only its own entry, while a value of
    // the wrong type rejects everything, even the good entry "c" beside it.
    struct Row {
        const char* what;
        std::optional<mac::PrefValue> stored;
        std::optional<DesktopArrange::Positions> loaded;
    } rows[] = {
        {"missing", std::nullopt, std::nullopt},
        {"not a dictionary", mac::PrefValue(L{1, 2}), std::nullopt},
        {"pairs", D{{"a", L{1, 2.5}}}, DesktopArrange::Positions{{"a", {1, 2.5}}}},
        {"one and three numbers dropped", D{{"a", L{1}}, {"b", L{1, 2, 3}}, {"c", L{3, 4}}},
         DesktopArrange::Positions{{"c", {3, 4}}}},
        {"all dropped: empty, not absent", D{{"a", L{1}}}, DesktopArrange::Positions{}},
        {"a text inside", D{{"a", L{1, "2"}}, {"c", L{3, 4}}}, std::nullopt},
        {"not an array", D{{"a", 5}}, std::nullopt},
    };
    auto prefs = mac::Preferences::standard();
    for (const auto& r : rows) {
        // The rows share one key, so a row without a value has to remove it, or it would read what
        // the row before stored.
        if (r.stored)
            prefs.set("desktopKnownIcons", *r.stored);
        else
            prefs.remove("desktopKnownIcons");
        EXPECT_EQ(DesktopArrange::loadKnown(prefs), r.loaded) << r.what;
    }
    arrange->rememberDesktop(DesktopArrange::Positions{{"x", {1, 2}}});
    EXPECT_EQ(DesktopArrange::loadKnown(prefs), (DesktopArrange::Positions{{"x", {1, 2}}}));
    // Remembering nothing removes the key, which differs from an empty dictionary: that one loads
    // as known but empty.
    arrange->rememberDesktop(std::nullopt);
    EXPECT_FALSE(prefs.contains("desktopKnownIcons"));
}

// The simulated screen before and after a full arrange, in light and dark.
TEST_F(DesktopArrangeScene, PicturesOfTheDesktopBeforeAndAfter) {
    const auto out = fs::path(CORVALEN_BUILD_DIR) / "test-output" / "finder";
    fs::create_directories(out);
    for (const char* name : {"Zebra/", "notes.txt", "Budget 2027.xlsx", "apple.png", "Photos/", "file 10.txt",
                             "file 2.txt", "Report.docx", "beta.rtf"})
        add(name);
    scripting().consent = mac::sim::FinderScripting::Consent::allowed;
    for (auto [appearance, suffix] :
         {std::pair{mac::Appearance::aqua, "light"}, std::pair{mac::Appearance::darkAqua, "dark"}}) {
        mac::AppearanceCenter::setSystem(appearance);
        // The light pass has already put the icons in order. Two are moved away so that the second
        // picture of the state before shows some disorder too.
        if (appearance == mac::Appearance::darkAqua)
            DesktopScripting::setPositions({{"apple.png", {900, 400}}, {"Zebra", {1300, 650}}});
        scene.wait(0.1);
        ASSERT_TRUE(scene.writePng((out / (std::string("desktop-before-") + suffix + ".png")).string(), 1));
        arrange->sortNow([](const Status&) {});
        scene.wait(0.3);
        ASSERT_TRUE(scene.writePng((out / (std::string("desktop-after-") + suffix + ".png")).string(), 1));
        // Of the nine names "apple.png" sorts first and "Zebra" last, hence cells 0 and 8.
        EXPECT_EQ(at("apple.png"), cell(0));
        EXPECT_EQ(at("Zebra"), cell(8));
    }
    // The appearance is set for the whole system and not for this scene, so it is put back for the
    // tests that follow.
    mac::AppearanceCenter::setSystem(mac::Appearance::aqua);
}

}  // namespace
}  // namespace cv
