// Startup items read from job files written into the simulated Mac's launchd folders: the
// folder order, folding per application, app paths, names, publishers from code signatures, bad
// files skipped without a hang, and the Startup apps page's cells.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "main/taskmanager/StartupItems.h"
#include "main/taskmanager/StartupPage.h"
#include "main/taskmanager/TMFont.h"
#include "platform/FileLocations.h"
#include "platform/TextCompare.h"
#include "platform/sim/PlistCodec.h"
#include "platform/sim/SimCodeSigning.h"
#include "platform/sim/SimWorkspace.h"
#include "tests/app/AppScene.h"

namespace cv::test {
namespace {

namespace fs = std::filesystem;
using mac::PrefValue;
using Impact = StartupItems::Impact;

// Writes launchd job files as property lists, has StartupItems or StartupPage read them back, and
// checks the items or cells that come out. The fixture's two job helpers put a file into one of
// three folders, and find then looks up a listed item by label. Most tests go through
// StartupItems::list, which reads the folders afresh, so job files must be on disk before list is
// called or a page is built. Parsing of raw bytes is tested apart, without the fixture, since it
// needs no folders.
class StartupItemsTest : public AppScene {
  protected:
    // Jobs in this folder belong to one user; those in the two system folders below come out with
    // forAllUsers set.
    fs::path user() { return mac::FileLocations::launchAgents(); }
    fs::path agents() { return mac::FileLocations::systemLaunchAgents(); }
    fs::path daemons() { return mac::FileLocations::systemLaunchDaemons(); }

    // A job file with a label and its program arguments (or other keys), XML or binary.
    fs::path job(const fs::path& folder, const std::string& file, PrefValue::Dictionary keys,
                 mac::sim::PlistFormat format = mac::sim::PlistFormat::xml) {
        // An output stream does not create missing folders, so the folder has to exist first.
        // Nothing happens if it is already there.
        fs::create_directories(folder);
        const fs::path path = folder / file;
        // The stream is a temporary that closes at the end of this statement, so the bytes are on
        // disk before the path is returned. Binary mode keeps the binary format's bytes as they
        // are.
        std::ofstream(path, std::ios::binary)
            << mac::sim::encodePlist(PrefValue(std::move(keys)), format).value();
        return path;
    }
    // The file takes its name from the label. The extra "--daemon" argument shows that an item's
    // program is the first argument alone, not the whole command line.
    fs::path job(const fs::path& folder, const std::string& label, const std::string& program,
                 mac::sim::PlistFormat format = mac::sim::PlistFormat::xml) {
        return job(folder, label + ".plist",
                   {{"Label", label}, {"ProgramArguments", PrefValue::List{program, "--daemon"}}}, format);
    }
    // The pointer points into the caller's vector, so that vector must outlive it and stay
    // unchanged. Null means that no item carries the label, which is how tests check that a job
    // was left out or folded away.
    const StartupItem* find(const std::vector<StartupItem>& items, const std::string& label) {
        for (const auto& item : items)
            if (item.label == label)
                return &item;
        return nullptr;
    }
};

TEST_F(StartupItemsTest, FoldersFoldingPathsAndNames) {
    // The app's own name, "Sync", differs from its bundle's file name, "Blue Sync", so the name
    // expected below shows which of the two is used.
    scene->desktop().workspace().install({"com.bluefinch.sync", "Sync", "/Applications/Blue Sync.app"});
    // The same label stands in the user's folder and in the system's, with different programs. The
    // user's job is the one kept.
    job(user(), "org.dup.agent", "/opt/dup/user-tool");
    job(agents(), "org.dup.agent", "/opt/dup/system-tool");
    // Two programs inside one application, one job in XML and one in binary, must become a single
    // item that keeps the first job's label.
    job(agents(), "org.fold.one", "/Applications/Fold.app/Contents/MacOS/one");
    job(agents(), "org.fold.two", "/Applications/Fold.app/Contents/Library/two",
        mac::sim::PlistFormat::binary);
    // System jobs are hidden by the prefix "com.apple." with its last dot. "com.applesoft.agent"
    // begins with the same letters but has no dot there, so it stays listed.
    job(daemons(), "com.apple.hidden", "/usr/libexec/hidden");
    job(daemons(), "com.applesoft.agent", "/usr/local/applesoft");
    // The path runs through two bundles, and the outermost one, Outer.app, counts as the
    // application.
    job(user(), "org.nested.tool", "/Applications/Outer.app/Contents/Helpers/Inner.app/Contents/MacOS/tool");
    // Here the program path is the bundle itself, with nothing after ".app".
    job(user(), "org.bundle.itself", "/Applications/Whole.app");
    // A job with an empty argument list is still listed. Its program is empty, it has no
    // application, and its name is made from the label.
    job(user(), "empty.plist",
        {{"Label", "org.bluefinch.sync-agent"}, {"ProgramArguments", PrefValue::List{}}});
    // The program lies outside any bundle, so the application has to come from the identifiers.
    // "com.missing" is not installed and is passed over; the second identifier leads to Blue
    // Sync.app.
    job(user(), "assoc.plist",
        {{"Label", "org.assoc.helper"},
         {"Program", "/Library/PrivilegedHelperTools/helper"},
         {"AssociatedBundleIdentifiers", PrefValue::List{"com.missing", "com.bluefinch.sync"}}});
    // The identifier is a single string rather than a list, and it is not installed, so the
    // application falls back to the bundle in the program's path.
    job(user(), "assoc-none.plist",
        {{"Label", "org.assoc.none"},
         {"Program", "/Applications/Fallback.app/Contents/MacOS/fb"},
         {"AssociatedBundleIdentifiers", "com.missing"}});
    // By bytes "Gamma" would sort before "beta", because capitals come first in ASCII. These two
    // names therefore tell a case-insensitive order from a plain one.
    job(user(), "beta.plist", {{"Label", "x.beta"}, {"Program", "/Applications/beta.app"}});
    job(user(), "gamma.plist", {{"Label", "x.gamma"}, {"Program", "/Applications/Gamma.app"}});
    // The extension is matched by case, so a file ending in ".PLIST" is not read as a job.
    job(user(), "shout.PLIST", {{"Label", "org.shout"}, {"Program", "/opt/shout"}});

    const auto items = StartupItems::list();
    const StartupItem* dup = find(items, "org.dup.agent");
    ASSERT_NE(dup, nullptr);
    EXPECT_FALSE(dup->forAllUsers);
    EXPECT_EQ(dup->program, "/opt/dup/user-tool");

    const StartupItem* fold = find(items, "org.fold.one");
    ASSERT_NE(fold, nullptr);
    EXPECT_EQ(find(items, "org.fold.two"), nullptr);
    EXPECT_EQ(fold->count, 2);
    // The folded item keeps both programs, in the order of their jobs.
    EXPECT_EQ(fold->programs, (std::vector<std::string>{"/Applications/Fold.app/Contents/MacOS/one",
                                                        "/Applications/Fold.app/Contents/Library/two"}));
    EXPECT_EQ(fold->name, "Fold");
    EXPECT_TRUE(fold->forAllUsers);
    EXPECT_TRUE(fold->icon.has_value());

    EXPECT_EQ(find(items, "com.apple.hidden"), nullptr);
    EXPECT_NE(find(items, "com.applesoft.agent"), nullptr);
    EXPECT_EQ(find(items, "org.shout"), nullptr);

    // No appPath means that the job belongs to no application; its item then has no icon either.
    struct Case {
        const char* label;
        std::optional<std::string> appPath;
        const char* name;
    } cases[] = {
        {"org.nested.tool", "/Applications/Outer.app", "Outer"},
        {"org.bundle.itself", "/Applications/Whole.app", "Whole"},
        {"org.bluefinch.sync-agent", std::nullopt, "Bluefinch Sync-agent"},
        {"org.assoc.helper", "/Applications/Blue Sync.app", "Blue Sync"},
        {"org.assoc.none", "/Applications/Fallback.app", "Fallback"},
    };
    for (const auto& c : cases) {
        const StartupItem* item = find(items, c.label);
        // The item is dereferenced below, so a missing one must end the test here.
        ASSERT_NE(item, nullptr) << c.label;
        EXPECT_EQ(item->appPath, c.appPath) << c.label;
        EXPECT_EQ(item->name, c.name) << c.label;
        // None of these programs is signed, and an item without a signature shows this word rather
        // than an empty publisher.
        EXPECT_EQ(item->publisher, "Unknown") << c.label;
        EXPECT_EQ(item->icon.has_value(), c.appPath.has_value()) << c.label;
    }
    EXPECT_EQ(find(items, "org.bluefinch.sync-agent")->program, "");

    // Ordered by name, case-insensitively: beta before Gamma.
    std::vector<std::string> names;
    // Collected in list order, so the checks below judge the order that list itself gives.
    for (const auto& item : items)
        names.push_back(item.name);
    // A result below zero means "comes before", so two equal names side by side still count as
    // sorted.
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return mac::TextComparer(mac::CompareOption::caseInsensitive).compare(a, b) < 0;
    }));
    EXPECT_LT(std::find(names.begin(), names.end(), "beta"), std::find(names.begin(), names.end(), "Gamma"));
}

TEST_F(StartupItemsTest, PublishersComeFromTheLeafCertificate) {
    const fs::path bundle = home->root() / "Applications" / "Signed.app";
    fs::create_directories(bundle / "Contents" / "MacOS");
    // The certificate names run from the leaf to the root. The publisher is taken from the first,
    // without its "Developer ID Application: " prefix and without the team in brackets at the end.
    ASSERT_TRUE(mac::sim::signCode(bundle, {"Developer ID Application: Blue Finch Ltd (AB12CD34EF)",
                                            "Developer ID Certification Authority", "Root CA"}));
    const fs::path tool = home->root() / "tools" / "agent";
    fs::create_directories(tool.parent_path());
    // A plain file outside any bundle, so the signature has to be read from the program itself.
    std::ofstream(tool) << "#!/bin/sh\n";
    ASSERT_TRUE(mac::sim::signCode(tool, {"Apple Development: Sample Maker (XY12)"}));

    // The job names "run" inside the bundle, which this test does not write. The publisher comes
    // from the signature of the enclosing Signed.app.
    auto inBundle =
        StartupItems::parse(job(user(), "org.signed.app", (bundle / "Contents/MacOS/run").string()), false);
    ASSERT_TRUE(inBundle);
    EXPECT_EQ(inBundle->publisher, "Blue Finch Ltd");
    auto beside = StartupItems::parse(job(user(), "org.signed.tool", tool.string()), false);
    ASSERT_TRUE(beside);
    EXPECT_EQ(beside->publisher, "Sample Maker");
    // For a path where nothing exists there is no publisher at all, as distinct from the "Unknown"
    // that an item shows.
    EXPECT_EQ(StartupItems::publisher((home->root() / "nothing").string()), std::nullopt);

    // A certificate kind before the colon is dropped, and so is one bracketed group, if it stands
    // at the very end. In "Blue Finch (Europe) Ltd" the brackets are in the middle and stay; "A
    // (one) (two)" loses just "(two)".
    struct Case {
        const char* summary;
        const char* clean;
    } cases[] = {
        {"Developer ID Application: Company, Inc. (TEAMID1234)", "Company, Inc."},
        {"Apple Distribution: Maker (Q1)", "Maker"},
        {"Mac Developer: Old Name (Z9)", "Old Name"},
        {"Blue Finch (Europe) Ltd", "Blue Finch (Europe) Ltd"},
        {"Plain Name", "Plain Name"},
        {"A (one) (two)", "A (one)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartupItems::cleanPublisher(c.summary), c.clean) << c.summary;

    // The label is split at its dots and every word kept gets a capital. With three parts the
    // first is dropped, so "org.bluefinch.sync-agent" loses "org"; "foo.bar" has two and keeps
    // both. A hyphen starts no new word, an empty part leaves no extra space, and an empty label
    // stays empty.
    struct NameCase {
        const char* label;
        const char* name;
    } names[] = {{"org.bluefinch.sync-agent", "Bluefinch Sync-agent"},
                 {"foo.bar", "Foo Bar"},
                 {"agent", "Agent"},
                 {"a..b.c", "B C"},
                 {"", ""}};
    for (const auto& c : names)
        EXPECT_EQ(StartupItems::readableName(c.label), c.name) << c.label;
}

TEST_F(StartupItemsTest, ImpactLimitsAreDecimalAndStrict) {
    // A limit itself still belongs to the lower class: 300,000,000 bytes is medium and one byte
    // more is high, while 300 MiB would be 314,572,800. The worse of memory and CPU decides, so
    // 80,000,001 bytes at 0.5 % is medium. A program that is not running has no impact class,
    // however large its figures.
    struct Case {
        uint64_t memory;
        double cpu;
        bool running;
        Impact impact;
    } cases[] = {
        {300'000'000, 0, true, Impact::medium}, {300'000'001, 0, true, Impact::high},
        {80'000'000, 1.0, true, Impact::low},   {80'000'001, 0.5, true, Impact::medium},
        {0, 5.0, true, Impact::medium},         {0, 5.01, true, Impact::high},
        {10'000'000, 0.2, true, Impact::low},   {999'000'000'000, 99, false, Impact::notRunning},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StartupItems::impact(c.memory, c.cpu, c.running), c.impact) << c.memory << " " << c.cpu;
    // Every class must survive the trip to its raw value and back.
    for (Impact i : {Impact::high, Impact::medium, Impact::low, Impact::notRunning})
        EXPECT_EQ(StartupItems::impactFrom(StartupItems::rawValue(i)), i);
    // Raw values are matched by case, so the lower-case word is refused rather than taken for the
    // high class.
    EXPECT_EQ(StartupItems::impactFrom("high"), std::nullopt);
}

TEST_F(StartupItemsTest, BadFilesAreSkippedWithoutAHang) {
    // The first files are written without the job helper, so the folder has to be made here.
    fs::create_directories(user());
    std::ofstream(user() / "text.plist") << "not a property list";
    // A well-formed property list whose top level is a list, not a dictionary, so decoding
    // succeeds and the shape must be checked.
    std::ofstream(user() / "array.plist")
        << mac::sim::encodePlist(PrefValue(PrefValue::List{"Label"})).value();
    job(user(), "nolabel.plist", {{"Program", "/opt/x"}});
    job(user(), "numberlabel.plist", {{"Label", 5}, {"Program", "/opt/x"}});
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. A reader that went by the file's name alone would wait forever.
    ASSERT_EQ(::mkfifo((user() / "x.plist").c_str(), 0600), 0);
    {
        // 5 MiB that starts like a job file.
        std::ofstream big(user() / "huge.plist", std::ios::binary);
        // White space after the XML document is legal, so the contents would still parse as a job;
        // it is the size that makes this file one to skip. The enclosing block closes the stream
        // before the folder is read.
        big << mac::sim::encodePlist(PrefValue(PrefValue::Dictionary{{"Label", "org.huge"}})).value();
        big << std::string(5 * 1024 * 1024, ' ');
    }
    // The name looks like a job file, but the link's target does not exist.
    fs::create_symlink(user() / "gone.plist", user() / "dangling.plist");
    // A sound job kept outside the launchd folders and reached through a link. It must be listed,
    // which shows that links are followed rather than skipped along with the dangling one.
    const fs::path real = job(home->root() / "elsewhere", "org.linked", "/opt/linked");
    fs::create_symlink(real, user() / "linked.plist");
    fs::create_directories(user() / "folder.plist");

    const auto items = StartupItems::list();
    // Just the linked job survives; the check ends the test if the list is empty, before items[0]
    // is read.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "org.linked");
    // The same FIFO handed straight to parse must return too, not merely be left out by list.
    EXPECT_EQ(StartupItems::parse((user() / "x.plist").string(), false), std::nullopt);
}

// The bytes of a job file, XML or binary, to what the job says; what is no job to list gives
// nothing.
TEST(StartupJobBytes, SayLabelProgramAndApplications) {
    // An empty job means that the bytes must be refused; the text in what names the row when a
    // check fails.
    struct Row {
        const char* what;
        PrefValue::Dictionary keys;
        std::optional<StartupItems::StartupJob> job;
    };
    // Wrong types are treated differently by key. One number among the arguments makes the program
    // empty though the job stays, while a number among the identifiers is skipped and its
    // neighbours are kept. A label that is not text refuses the whole job.
    const std::vector<Row> rows = {
        {"a program",
         {{"Label", "org.a"}, {"Program", "/opt/a"}},
         StartupItems::StartupJob{"org.a", "/opt/a", {}}},
        {"arguments",
         {{"Label", "org.b"}, {"ProgramArguments", PrefValue::List{"/opt/b", "-x"}}},
         StartupItems::StartupJob{"org.b", "/opt/b", {}}},
        {"an argument not text",
         {{"Label", "org.c"}, {"ProgramArguments", PrefValue::List{"/opt/c", 3}}},
         StartupItems::StartupJob{"org.c", "", {}}},
        {"applications named",
         {{"Label", "org.d"},
          {"AssociatedBundleIdentifiers", PrefValue::List{"com.d.App", 1, "com.d.Helper"}}},
         StartupItems::StartupJob{"org.d", "", {"com.d.App", "com.d.Helper"}}},
        {"one application named",
         {{"Label", "org.e"}, {"AssociatedBundleIdentifiers", "com.e.App"}},
         StartupItems::StartupJob{"org.e", "", {"com.e.App"}}},
        {"a job of the system", {{"Label", "com.apple.x"}, {"Program", "/usr/libexec/x"}}, std::nullopt},
        {"a label not text", {{"Label", 5}, {"Program", "/opt/x"}}, std::nullopt},
        {"no label", {{"Program", "/opt/x"}}, std::nullopt},
    };
    for (const auto& row : rows)
        for (auto format : {mac::sim::PlistFormat::xml, mac::sim::PlistFormat::binary}) {
            // readJob is not told the format, so it has to recognise it from the bytes.
            const auto job =
                StartupItems::readJob(mac::sim::encodePlist(PrefValue(row.keys), format).value());
            EXPECT_EQ(job.has_value(), row.job.has_value()) << row.what;
            // The fields are compared when both sides hold a job; a mismatch has already failed
            // above and must not be dereferenced.
            if (job && row.job) {
                EXPECT_EQ(job->label, row.job->label) << row.what;
                EXPECT_EQ(job->program, row.job->program) << row.what;
                EXPECT_EQ(job->bundleIdentifiers, row.job->bundleIdentifiers) << row.what;
            }
        }
    EXPECT_FALSE(StartupItems::readJob("not a property list"));
    EXPECT_FALSE(StartupItems::readJob(mac::sim::encodePlist(PrefValue(PrefValue::List{"Label"})).value()));
}

TEST_F(StartupItemsTest, PageCellsShowRunningByBundleOrProgramName) {
    job(user(), "org.app.agent", "/Applications/Busy.app/Contents/MacOS/agent");
    job(user(), "org.tool.agent", "/usr/local/bin/worker");
    job(daemons(), "org.idle.daemon", "/usr/local/bin/idle");
    // Three programs of one application fold into one row, so the six jobs give four items.
    job(user(), "org.many.a", "/Applications/Many.app/Contents/MacOS/a");
    job(user(), "org.many.b", "/Applications/Many.app/Contents/MacOS/b");
    job(user(), "org.many.c", "/Applications/Many.app/Contents/MacOS/c");

    // The page finds a running program by its group's key: the bundle's path for an application,
    // "proc:" and the program's file name for anything else.
    ProcessGroup app;
    app.key = "/Applications/Busy.app";
    // One byte above the limit for medium, so the impact reads High.
    app.memory = 300'000'001;
    ProcessGroup tool;
    tool.key = "proc:worker";
    // One byte above the limit for low, so memory alone makes this Medium.
    tool.memory = 80'000'001;
    tool.cpu = 0.5;
    TMFont fonts(mac::Preferences::standard(), std::nullopt);
    StartupPage page({app, tool}, fonts);
    ASSERT_EQ(page.items().size(), 4u);
    EXPECT_TRUE(page.emptyLabel->isHidden());

    // Gives the text and tool tip of the first text field in a cell, or two empty strings if there
    // is none. The cell is held in a variable because the views searched belong to it.
    auto text = [&](const std::string& column, int row) {
        auto cell = page.cell(column, row);
        for (mac::View* v : mac::allViews(cell.get()))
            if (auto* field = dynamic_cast<mac::TextField*>(v))
                return std::pair{field->stringValue(), field->toolTip()};
        return std::pair{std::string(), std::string()};
    };
    // Rows are ordered by name, not by when the files were written, so they are looked up by
    // label.
    std::map<std::string, int> rows;
    for (int i = 0; i < static_cast<int>(page.items().size()); ++i)
        rows[page.items()[i].label] = i;
    EXPECT_EQ(text("status", rows["org.app.agent"]).first, "Running");
    EXPECT_EQ(text("impact", rows["org.app.agent"]).first, "High");
    EXPECT_EQ(text("status", rows["org.tool.agent"]).first, "Running");
    EXPECT_EQ(text("impact", rows["org.tool.agent"]).first, "Medium");
    // No group has the key "proc:idle", so both cells say that it is not running.
    EXPECT_EQ(text("status", rows["org.idle.daemon"]).first, "Not running");
    EXPECT_EQ(text("impact", rows["org.idle.daemon"]).first, "Not running");
    // The tool tip carries the label, with the addition because the job comes from the daemons
    // folder.
    EXPECT_EQ(text("name", rows["org.idle.daemon"]).second, "org.idle.daemon (for all users)");
    EXPECT_EQ(text("name", rows["org.many.a"]).first, "Many (3 items)");
    EXPECT_EQ(text("name", rows["org.app.agent"]).first, "Busy");
    EXPECT_EQ(text("publisher", rows["org.app.agent"]).first, "Unknown");

    // The button opens Login Items.
    page.button->performClick();
    // The simulated workspace records the addresses it is asked to open, so nothing has to appear
    // on screen for this check.
    EXPECT_EQ(scene->desktop().workspace().openedURLs.back(), StartupPage::loginItemsURL);
}

TEST_F(StartupItemsTest, NoItemsShowTheEmptyState) {
    TMFont fonts(mac::Preferences::standard(), std::nullopt);
    StartupPage page({}, fonts);
    EXPECT_TRUE(page.items().empty());
    EXPECT_FALSE(page.emptyLabel->isHidden());
    // Frames mean nothing until the page has a size and has been laid out.
    page.setFrame({0, 0, 670, 600});
    page.layoutSubtreeIfNeeded();
    EXPECT_EQ(page.emptyLabel->frame().minY(), page.scroll->frame().minY() + 40);
    EXPECT_NEAR(page.emptyLabel->frame().midX(), page.scroll->frame().midX(), 0.5);
}

}  // namespace
}  // namespace cv::test
