/*
 * Puts a few test items on the user's real Desktop, has the desktop order arrange them and asks
 * Finder where the icons went. run() rules out reasons not to start, saves the desktop and
 * settings in members and the journal, and makes the items. firstPass() then measures the cell
 * size and icon positions, which freeSpot(), slidesBack() and newFileFindsASpot() build on in that
 * order. cleanUp() follows whether or not the first pass went on; it also runs the New menu check,
 * which needs the desktop order off, and then puts back what was saved.
 */
#include "main/uitests/DesktopTest.h"

#include <algorithm>
#include <cmath>

#include "main/finder/FoldersFirst.h"
#include "main/finder/NewItemFiles.h"
#include "main/selftest/DetailText.h"
#include "main/selftest/RunningApp.h"
#include "main/uitests/NewItemTest.h"
#include "platform/AtomicFile.h"
#include "platform/KeyCodes.h"
#include "platform/Screens.h"

namespace cv {

namespace fs = std::filesystem;
using Status = DesktopArrange::Status;

namespace {

const char* const topLeftName = "Desktop top-left";
const char* const aToZName = "Desktop A to Z";
const char* const staysPutName = "Desktop stays put";
const char* const noTraceName = "Desktop leaves no trace";
const char* const freeSpotName = "Desktop free spot (Auto arrange off)";
const char* const slidesBackName = "Desktop slides back (Auto arrange on)";
const char* const newFileName = "Desktop new file finds a spot by itself";
const char* const newDocumentName =
    "Right-click › New on the desktop: the name is ready to type there, and no window opens";

const char* const file10 = "CV test 10.txt";
const char* const file2 = "CV test 2.txt";
const char* const fileApple = "CV test apple.txt";
const char* const fileBanana = "CV test Banana.txt";
const char* const testFolder = "CV test folder";
const char* const fileNew = "CV test new.txt";
const char* const fileLater = "CV test later.txt";
const char* const testText = "Corvalen self-test";

// The four test files in the order they are written, and in the expected A-to-Z order.
const std::vector<std::string> writtenFiles = {file10, file2, fileApple, fileBanana};
// Digits count as a number and case is ignored: a plain byte comparison would put "10" before "2"
// and "Banana" before "apple", so these names tell the two orders apart.
const std::vector<std::string> expectedOrder = {file2, file10, fileApple, fileBanana};

// A coordinate as a whole number, cut toward zero.
std::string cut(double value) {
    return std::to_string(static_cast<long long>(std::trunc(value)));
}

// A missing point is written as 0,0, so a detail line can be built even when an icon was not
// found. A point at 120.7, 64.2 gives "120,64".
std::string xy(std::optional<mac::Point> p, const char* separator = ",") {
    const mac::Point at = p.value_or(mac::Point{});
    return cut(at.x) + separator + cut(at.y);
}

// An arrange's outcome as the failure lines write it.
std::string statusText(const Status& status) {
    using Kind = Status::Kind;
    switch (status.kind) {
        case Kind::arranged:
            return "arranged(total: " + std::to_string(status.total) +
                   ", moved: " + std::to_string(status.moved) + ")";
        case Kind::failed:
            return "failed(\"" + status.message + "\")";
        case Kind::idle:
            return "idle";
        case Kind::notAllowed:
            return "notAllowed";
        case Kind::stacks:
            return "stacks";
    }
    return "?";
}

std::vector<DesktopLayout::Entry> entries(const DesktopScripting::Desktop& desktop) {
    std::vector<DesktopLayout::Entry> out;
    for (const auto& item : desktop.items)
        out.push_back({item.name, item.isFolder});
    return out;
}

DesktopArrange::Positions positionsOf(const DesktopScripting::Desktop& desktop) {
    DesktopArrange::Positions out;
    for (const auto& item : desktop.items)
        out.emplace(item.name, item.position);
    return out;
}

std::optional<mac::Point> find(const DesktopArrange::Positions& positions, const std::string& name) {
    auto it = positions.find(name);
    return it == positions.end() ? std::nullopt : std::optional(it->second);
}

// A desktop that could not be read counts as not listing the names, so a waitFor() polling this
// carries on through a failed read.
bool lists(const std::optional<DesktopScripting::Desktop>& desktop, const std::vector<std::string>& names) {
    if (!desktop)
        return false;
    for (const auto& name : names) {
        bool found = false;
        for (const auto& item : desktop->items)
            found = found || item.name == name;
        if (!found)
            return false;
    }
    return true;
}

}  // namespace

SelfTestPart DesktopTest::part(RunningApp& app) {
    // The test object is made afresh for each run, so no saved state carries over from one run to
    // the next. The folder handed in is not used, because the items must lie on the real Desktop.
    return {"desktop", [&app](const fs::path&) { DesktopTest(app).run(); }, false, checkNames(), {}};
}

std::vector<std::string> DesktopTest::checkNames() {
    // The last two come from cleanUp(): it runs the New menu check first and can only judge the
    // traces once everything is removed.
    return {topLeftName,    aToZName,    staysPutName,    freeSpotName,
            slidesBackName, newFileName, newDocumentName, noTraceName};
}

std::vector<std::string> DesktopTest::tableNames() {
    return {topLeftName,  aToZName,       staysPutName, noTraceName,
            freeSpotName, slidesBackName, newFileName,  newDocumentName};
}

// run() refuses to start when one of these names is taken, and cleanUp() looks for them at the
// end. A new test item must be added here and to the removal list in cleanUp().
const std::vector<std::string>& DesktopTest::itemNames() {
    static const std::vector<std::string> names = {file10,     file2,   fileApple, fileBanana,
                                                   testFolder, fileNew, fileLater};
    return names;
}

void DesktopTest::check(const std::string& name, bool passed, const std::string& detail) {
    app_.selfTest.log().check(name, passed, detail);
}

bool DesktopTest::waitFor(double seconds, const std::function<bool()>& condition) {
    return app_.selfTest.operations().waitFor(seconds, condition);
}

void DesktopTest::pause(double seconds) {
    app_.core.selfTest.runLoopFor(seconds);
}

std::optional<DesktopScripting::Desktop> DesktopTest::read() const {
    return DesktopScripting::readDesktop();
}

std::optional<mac::Point> DesktopTest::iconAt(const std::string& name) const {
    auto desktop = read();
    return desktop ? find(positionsOf(*desktop), name) : std::nullopt;
}

// Near means less than a third of a cell away on both axes, so an icon in a neighbouring cell does
// not pass: with cells 90 wide, 29 off is near and 30 is not. A missing point is never near. cell_
// must be set first, which firstPass() does.
bool DesktopTest::nearSpot(std::optional<mac::Point> at, std::optional<mac::Point> spot) const {
    return at && spot && std::abs(at->x - spot->x) < cell_.width / 3 &&
           std::abs(at->y - spot->y) < cell_.height / 3;
}

// Lays out the desktop's present items afresh and compares the icon with the place that layout
// gives its name. The layout is worked out from names and folder flags, not from current
// positions, so a dragged icon does not shift its own target.
bool DesktopTest::isHome(const std::string& name) const {
    const auto at = iconAt(name);
    if (!at)
        return false;
    auto desktop = read();
    if (!desktop)
        return false;
    for (const auto& move : DesktopLayout::layout(entries(*desktop), FoldersFirst::isOn(), area_, cell_))
        if (move.name == name)
            return nearSpot(at, move.position);
    return false;
}

// Turns a position into one number that grows down a column and then from column to column. With
// cells 100 wide, 230,150 is column 2 and gives 20150, while 130,700 is column 1 and gives 10700,
// so it comes first. This holds while y stays below 10000. A name that was not found counts as
// 0,0.
long long DesktopTest::order(const std::string& name) const {
    const mac::Point p = find(positions_, name).value_or(mac::Point{});
    return static_cast<long long>(std::trunc(p.x / cell_.width)) * 10000 +
           static_cast<long long>(std::trunc(p.y));
}

bool DesktopTest::make(const std::string& name) {
    const fs::path desktop = DesktopArrange::desktopURL();
    const fs::path item = desktop / name;
    // Written down first, so that a crash right after leaves nothing behind.
    DesktopJournal& journal = app_.selfTest.desktopJournal();
    // Without a journal entry the item is not made at all, since a crash would then leave it on
    // the Desktop.
    if (!journal.keepItem(item))
        return false;
    std::error_code ec;
    bool made = false;
    if (name == testFolder) {
        fs::create_directories(desktop, ec);
        // Gives false when the folder already exists, so a folder that was there before never gets
        // into made_, whose items cleanUp() deletes with all they contain.
        made = fs::create_directory(item, ec);
    } else {
        made = mac::writeNewFileAtomically(item, testText);
    }
    // Only now does the name become one that cleanUp() may delete. When nothing was made, the
    // journal entry goes again, so that a later restore does not act on an item that isn't the
    // test's.
    if (made)
        made_.push_back(name);
    else
        journal.dropItem(item);
    return made;
}

// The two checks left out are reported by cleanUp(), which still runs after this; failing them
// here too would report them twice.
void DesktopTest::failFirstPass(const std::string& detail) {
    for (const auto& name : tableNames())
        if (name != noTraceName && name != newDocumentName)
            check(name, false, detail);
}

void DesktopTest::run() {
    ResultLog& log = app_.selfTest.log();
    app_.selfTest.panel().step("Checking desktop icons from the top-left");
    auto skipAll = [&](const std::string& reason) {
        for (const auto& name : tableNames())
            log.report("SKIP  " + name + "  (" + reason + ")");
    };
    if (DesktopScripting::permission(false) != DesktopScripting::Permission::allowed) {
        skipAll("Corvalen isn't allowed to control Finder");
        return;
    }
    // The Desktop's items are the user's: a name the test would use is left alone, and so is
    // everything else.
    for (const auto& name : itemNames()) {
        std::error_code ec;
        // symlink_status looks at the link itself, so a link whose target is gone also counts as a
        // taken name.
        if (fs::exists(fs::symlink_status(DesktopArrange::desktopURL() / name, ec))) {
            skipAll("a Desktop item already has a test name");
            return;
        }
    }
    // Icons an earlier run left waiting for Finder go back before the desktop is read.
    DesktopJournal& journal = app_.selfTest.desktopJournal();
    journal.restore();
    auto before = read();
    const auto screens = mac::Screens::all();
    if (!before || screens.empty()) {
        for (const auto& name : tableNames())
            check(name, false, "couldn't read the desktop from Finder");
        return;
    }
    // From here on this is the desktop to return to: cleanUp() takes the icon positions and the
    // arrangement from it.
    before_ = *before;

    // These three are read before anything is switched, because cleanUp() puts back exactly these
    // values. An empty storedAutoArrange_ means the key was not set, and it is then removed again
    // rather than written as false.
    wasOn_ = app_.core.switches.isSwitchedOn(Fix::desktopTopLeft);
    storedAutoArrange_ = app_.core.defaults.value(DesktopArrange::autoArrangeKey);
    savedKnown_ = app_.desktopArrange.knownIcons();
    // Everything the test may change is written down before the first change.
    if (!journal.begin(before_)) {
        skipAll("can't keep a restore journal");
        return;
    }
    // With the switch off, the moves in the first checks come from the test's own arrange calls
    // and not from the application working alongside.
    if (wasOn_)
        app_.core.switches.setOn(Fix::desktopTopLeft, false);
    app_.core.defaults.set(DesktopArrange::autoArrangeKey, false);
    area_ = DesktopLayout::usableArea(screens.front());

    // The results are not looked at here: a file that could not be made never shows up in Finder,
    // so the wait below runs out and the checks fail there.
    for (const auto& name : writtenFiles)
        make(name);
    make(testFolder);
    const bool shown = waitFor(6.0, [&] { return lists(read(), writtenFiles); });
    if (!shown)
        failFirstPass("Finder didn't show the test files");
    else
        firstPass();
    cleanUp();
}

void DesktopTest::firstPass() {
    const Status first = DesktopArrange::arrange(area_, FoldersFirst::isOn());
    // Finder gets a moment to settle before its icon positions are read back.
    pause(1.0);
    auto after = read();
    if (first.kind != Status::Kind::arranged || !after) {
        failFirstPass(statusText(first));
        return;
    }
    // The cell depends on the icon size Finder reports after arranging. nearSpot(), isHome() and
    // order() all measure with it, so it and positions_ must be set before the checks below.
    cell_ = DesktopLayout::cellSize(after->iconSize, DesktopScripting::gridSpacing());
    positions_ = positionsOf(*after);

    const auto layout = DesktopLayout::layout(entries(*after), FoldersFirst::isOn(), area_, cell_);
    if (!layout.empty())
        if (auto p = find(positions_, layout.front().name)) {
            // The first icon has to lie within 1.2 cells of the area's corner on both axes. With
            // cells 100 wide and an area starting at 0, x must be below 120.
            const bool topLeft =
                p->x < area_.minX() + 1.2 * cell_.width && p->y < area_.minY() + 1.2 * cell_.height;
            bool leftHalf = true;
            for (const auto& item : after->items)
                leftHalf = leftHalf && item.position.x < area_.midX();
            // More than 30 icons may rightly reach past the middle, so the left-half rule is
            // dropped for a full desktop.
            leftHalf = leftHalf || after->items.size() > 30;
            check(topLeftName, topLeft && leftHalf,
                  "\"" + layout.front().name + "\" at " + xy(p, ", ") + "; usable area starts at " +
                      cut(area_.minX()) + ", " + cut(area_.minY()));
        }

    bool inOrder = true;
    for (size_t i = 0; i + 1 < expectedOrder.size(); ++i)
        inOrder = inOrder && order(expectedOrder[i]) < order(expectedOrder[i + 1]);
    // The folder is compared with the first file only, since inOrder already covers the files
    // after it. With folders first switched off, the folder's place is not judged.
    const bool folderFirst = !FoldersFirst::isOn() || order(testFolder) < order(file2);
    std::vector<std::string> described;
    // The shared "CV test " is cut off to keep the detail short, leaving entries such as "2.txt
    // 50,60".
    for (const auto& name : expectedOrder)
        described.push_back(name.substr(std::string_view("CV test ").size()) + " " +
                            xy(find(positions_, name)));
    std::string detail;
    for (const auto& part : described)
        detail += (detail.empty() ? "" : "; ") + part;
    check(aToZName, inOrder && folderFirst, detail);

    // Nothing has changed since the first pass, so a second one must find each icon in its place
    // and move none.
    const Status second = DesktopArrange::arrange(area_, FoldersFirst::isOn());
    if (second.kind == Status::Kind::arranged)
        check(staysPutName, second.moved == 0, "moved " + std::to_string(second.moved) + " on a second pass");
    else
        check(staysPutName, false, statusText(second));

    freeSpot();
    slidesBack();
    newFileFindsASpot();
}

void DesktopTest::freeSpot() {
    // Set before the early return below, because slidesBack() drags its icon to the same spot even
    // when this check fails.
    mid_ = {std::round(area_.midX()), std::round(area_.midY())};
    // The place the apple file holds after the first pass. Dragging it away opens this gap, which
    // the new file is then expected to fill.
    const auto gap = find(positions_, fileApple);
    if (!gap) {
        check(freeSpotName, false, "couldn't find CV test apple.txt");
        return;
    }
    DesktopScripting::setPositions({{fileApple, mid_}});
    pause(0.8);
    // Taken after the drag and before the new file is made. Passed to fillGaps, it lets the
    // arrange tell icons that were already there, the dragged one among them, from the one that
    // has just come.
    std::optional<Positions> known;
    if (auto desktop = read())
        known = positionsOf(*desktop);
    make(fileNew);
    const bool newShown = waitFor(6.0, [&] { return lists(read(), {fileNew}); });
    const auto outcome = DesktopArrange::arrange(area_, FoldersFirst::isOn(),
                                                 DesktopArrange::Mode::fillGaps(std::move(known)));
    // An arrange that did not succeed gives -1, which can't pass for the one move expected below.
    const int moved = outcome.status.kind == Status::Kind::arranged ? outcome.status.moved : -1;
    pause(1.0);
    Positions now;
    if (auto desktop = read())
        now = positionsOf(*desktop);
    const auto apple = find(now, fileApple);
    const auto fresh = find(now, fileNew);
    // Exactly one move is allowed: the new file goes into the gap, while the dragged icon stays
    // where it was put.
    check(freeSpotName, newShown && moved == 1 && nearSpot(apple, mid_) && nearSpot(fresh, gap),
          "dragged icon at " + xy(apple) + " (put at " + xy(mid_) + "); new file at " + xy(fresh) +
              " (gap at " + xy(gap) + "); moved " + std::to_string(moved));
}

void DesktopTest::slidesBack() {
    // Set before the switch goes on, so that the desktop order starts with auto arrange already
    // on.
    app_.core.defaults.set(DesktopArrange::autoArrangeKey, true);
    // Switching on asks for Finder and arranges the whole desktop, as for the user.
    app_.core.switches.setOn(Fix::desktopTopLeft, true);
    const bool sorted = waitFor(8.0, [&] { return isHome(fileBanana); });
    pause(2.5);
    // Counted only after the desktop has been sorted and has had time to settle, so the moves made
    // on switching on are not taken for the slide back.
    const int64_t c0 = app_.desktopArrange.iconsMoved();
    DesktopScripting::setPositions({{fileBanana, mid_}});
    const bool slid =
        waitFor(8.0, [&] { return app_.desktopArrange.iconsMoved() > c0 && isHome(fileBanana); });
    const bool active = app_.desktopArrange.isActive();
    const auto x = iconAt(fileBanana);
    const auto y = iconAt(fileBanana);
    check(slidesBackName, active && sorted && slid,
          "active " + DetailText::boolean(active) + "; sorted on switching on " +
              DetailText::boolean(sorted) + "; the app moved " +
              std::to_string(app_.desktopArrange.iconsMoved() - c0) + " icon(s) back; slid back " +
              DetailText::boolean(slid) + ", now at " + cut(x.value_or(mac::Point{}).x) + "," +
              cut(y.value_or(mac::Point{}).y));
}

void DesktopTest::newFileFindsASpot() {
    // Switched off and on again as a person may: off, the Settings row has nothing to report;
    // on, the desktop is in order again and its new files are watched again.
    const DesktopArrange& arrange = app_.desktopArrange;
    app_.core.switches.setOn(Fix::desktopTopLeft, false);
    const bool idleWhenOff = waitFor(2.0, [&] { return arrange.status().kind == Status::Kind::idle; });
    // Written out at once, because switching on again below changes the status.
    const std::string offStatus = statusText(arrange.status());
    app_.core.switches.setOn(Fix::desktopTopLeft, true);
    const bool inOrderWhenOn = waitFor(6.0, [&] { return arrange.status().kind == Status::Kind::arranged; });
    const std::string onStatus = statusText(arrange.status());
    app_.desktopArrange.setAutoArrange(false);
    pause(2.5);
    auto desktop = read();
    if (!desktop) {
        check(newFileName, false, "couldn't read the desktop");
        return;
    }
    std::vector<mac::Point> occupied;
    for (const auto& item : desktop->items)
        occupied.push_back(item.position);
    // The spot is worked out before the file exists, from the icons then on the desktop, so the
    // file's own icon can't count as occupied.
    const auto spots =
        DesktopLayout::freeSpots({{fileLater, false}}, occupied, FoldersFirst::isOn(), area_, cell_);
    const std::optional<mac::Point> spot =
        spots.empty() ? std::nullopt : std::optional(spots.front().position);
    make(fileLater);
    // No arrange is called here: the application has to notice the file and place it by itself. If
    // there was no free spot, the condition stays false and the check fails.
    const bool placed = waitFor(10.0, [&] { return spot && nearSpot(iconAt(fileLater), spot); });
    const auto x = iconAt(fileLater);
    const auto y = iconAt(fileLater);
    check(newFileName, placed && idleWhenOff && inOrderWhenOn,
          "switched off: " + offStatus + ", on again: " + onStatus + "; new file at " +
              cut(x.value_or(mac::Point{}).x) + "," + cut(y.value_or(mac::Point{}).y) + "; first free spot " +
              xy(spot));
}

// Right-click › New › Text Document on the desktop itself, as a person does: the document is made
// on the Desktop and selected there with its name ready to type; no Finder window opens for it.
void DesktopTest::newDocumentOnDesktop() {
    const fs::path desktop = DesktopArrange::desktopURL();
    const auto screens = mac::Screens::all();
    auto finder = TestOperations::runningApp(TestOperations::finderID);
    app_.newItem.registration().syncExtension();
    if (!finder || screens.empty() || app_.newItem.registration().extensionEnabled() != true) {
        check(newDocumentName, false,
              !finder ? "Finder isn't running" : "the Finder extension isn't switched on");
        return;
    }
    const fs::path made = NewItemFiles::uniqueURL("New Text Document.txt", desktop);
    // Written down first, so that a crash right after leaves nothing behind.
    if (!app_.selfTest.desktopJournal().keepItem(made)) {
        check(newDocumentName, false, "can't keep a restore journal");
        return;
    }
    // Remembered before the menu is used, so that cleanUp() removes the document even when a later
    // step here fails. If it was never made, the removal simply finds nothing.
    newDocument_ = made.filename().string();
    const mac::AXElement app = mac::AXElement::application(finder->processIdentifier());
    using Elements = std::vector<mac::AXElement>;
    const auto windows = [&app] { return app.get<Elements>("AXWindows").value_or(Elements{}); };
    // Kept for two uses: the count shows whether a window was opened, and the list tells the
    // user's windows from new ones when closing.
    const Elements windowsBefore = windows();
    // Low in the middle of the desktop, where neither icons nor the test's windows lie.
    const mac::Rect area = DesktopLayout::usableArea(screens.front());
    const mac::Point at{area.midX(), area.maxY() - 40};
    if (auto failed = NewItemTest(app_).chooseTextDocument(at)) {
        check(newDocumentName, false, *failed);
        return;
    }
    const bool fileMade = waitFor(5.0, [&] {
        std::error_code ec;
        return fs::exists(made, ec);
    });
    const bool nameReady =
        waitFor(4.0, [&] { return app_.core.environment.isEditingText(finder->processIdentifier()); });
    const Elements windowsAfter = windows();
    // Ends the name editing, which would otherwise still be open when cleanUp() removes the
    // document. It comes after nameReady has been read.
    app_.selfTest.operations().press(mac::KeyCode::escape, 0);
    check(newDocumentName, fileMade && nameReady && windowsAfter.size() == windowsBefore.size(),
          std::string(fileMade ? "made " + made.filename().string() : "no new file") +
              ", name ready to type " + DetailText::boolean(nameReady) + ", Finder windows " +
              std::to_string(windowsBefore.size()) + " → " + std::to_string(windowsAfter.size()));
    // A window opened for it goes again; the user's own stay.
    for (const auto& window : windowsAfter)
        if (std::find(windowsBefore.begin(), windowsBefore.end(), window) == windowsBefore.end())
            if (auto button = window.get<mac::AXElement>("AXCloseButton"))
                button->performAction("AXPress");
}

void DesktopTest::cleanUp() {
    if (app_.core.switches.isSwitchedOn(Fix::desktopTopLeft))
        app_.core.switches.setOn(Fix::desktopTopLeft, false);
    // With the desktop order off, nothing moves the new document while Finder names it.
    app_.selfTest.withFix(Fix::newItem, [this] { newDocumentOnDesktop(); });
    if (storedAutoArrange_)
        app_.core.defaults.set(DesktopArrange::autoArrangeKey, *storedAutoArrange_);
    else
        app_.core.defaults.remove(DesktopArrange::autoArrangeKey);

    // Only what the test made goes, in this order.
    const fs::path desktop = DesktopArrange::desktopURL();
    // The list is checked against made_, so a name that make() did not create in this run is
    // passed over.
    for (const char* name : {testFolder, fileNew, fileLater, file10, file2, fileApple, fileBanana})
        if (std::find(made_.begin(), made_.end(), name) != made_.end()) {
            std::error_code ec;
            fs::remove_all(desktop / name, ec);
        }
    if (newDocument_) {
        std::error_code ec;
        fs::remove(desktop / *newDocument_, ec);
    }
    // Finder needs time to drop the removed items before the old positions are written.
    pause(1.5);

    std::vector<DesktopScripting::Move> back;
    for (const auto& item : before_.items)
        back.push_back({item.name, item.position});
    DesktopScripting::setPositions(back);
    if (before_.sortedByFinder)
        DesktopScripting::setArrangement(before_.arrangement);
    pause(0.8);

    bool clean = false;
    if (auto now = read()) {
        bool noItem = true;
        // Two things are looked for: no test name is left, and each icon known from before is
        // within 2 points of its old place on both axes. An x of 100 may come back as 102 but not
        // as 103. Items that were not there before have no old place and are not judged.
        for (const auto& item : now->items)
            for (const auto& name : itemNames())
                noItem = noItem && item.name != name;
        const Positions was = positionsOf(before_);
        bool inPlace = true;
        for (const auto& item : now->items)
            if (auto p = find(was, item.name))
                inPlace =
                    inPlace && std::abs(item.position.x - p->x) <= 2 && std::abs(item.position.y - p->y) <= 2;
        clean = noItem && inPlace && now->arrangement == before_.arrangement;
        check(noTraceName, clean,
              "test files removed, " + std::to_string(before_.items.size()) +
                  " icons back where they were, arrangement \"" + now->arrangement + "\"");
    } else {
        check(noTraceName, false, "couldn't read the desktop afterwards");
    }

    // The journal tries once more what the clean-up could not put back.
    DesktopJournal& journal = app_.selfTest.desktopJournal();
    // The journal is given up only when the check has shown the desktop to be back. A failed read
    // leaves clean false and so leads to a restore as well.
    if (clean)
        journal.discard();
    else
        journal.restore();

    app_.desktopArrange.rememberDesktop(savedKnown_);
    if (wasOn_) {
        // Stored directly: switching on would ask for Finder and arrange the whole desktop again.
        app_.core.defaults.set(Fix(Fix::desktopTopLeft).rawValue(), true);
        // The value was written past the switches, so they read the store again before the desktop
        // order is refreshed.
        app_.core.switches.reload();
        app_.desktopArrange.refresh();
    }
}

}  // namespace cv
