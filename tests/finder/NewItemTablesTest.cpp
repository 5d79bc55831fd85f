/*
 * Checks how a new document gets made in a folder, from the texts that name it to the file on
 * disk. The first tests are pure tables: kinds, numbered names and the split of a request message.
 * The folder tests then work on real files under a TemporaryHome of their own: userTemplates lists
 * what may be offered, requestFolder resolves a folder and holds it to the home, and create makes
 * the document there. Several of them change the disk between two of these calls, because create
 * has to hold even when an earlier check has gone stale. The last test covers file URLs and the
 * cutting of text into pieces.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <fstream>
#include <functional>
#include <vector>

#include "main/core/app/FileURL.h"
#include "main/finder/FinderWindowFolder.h"
#include "main/finder/NewItemFiles.h"
#include "main/finder/NewItemKind.h"
#include "main/finder/NewItemRequest.h"
#include "platform/sim/SimHome.h"

namespace {

namespace fs = std::filesystem;
using namespace cv;

// Raw values are matched exactly: case counts, as "Text" and "richtext" show, and a trailing space
// is not trimmed.
TEST(NewItemKindTable, RawValuesTitlesAndNames) {
    EXPECT_EQ(NewItemKind::fromRawValue("powerPoint")->needsApp(), "com.microsoft.Powerpoint");
    EXPECT_EQ(NewItemKind::fromRawValue("richText")->templateName(), "NewItem-Blank.rtf");
    EXPECT_EQ(NewItemKind::fromRawValue("word")->fileName(), "New Microsoft Word Document.docx");
    EXPECT_EQ(NewItemKind::fromRawValue("excel")->menuTitle(), "Microsoft Excel Worksheet");
    // "more" is no kind, though NewItemRequest::parse accepts it in the place of one, so code that
    // handles a request has to treat it apart.
    for (const char* bad : {"", "Text", "more", "text ", "richtext"})
        EXPECT_FALSE(NewItemKind::fromRawValue(bad)) << bad;
    // Goes over allCases so that a kind added later is covered too: its raw value must lead back
    // to the same kind.
    for (auto v : NewItemKind::allCases)
        EXPECT_EQ(NewItemKind::fromRawValue(NewItemKind(v).rawValue()), NewItemKind(v));
}

TEST(NewItemNames, WindowsStyleNumbering) {
    struct Row {
        const char* name;
        int number;
        const char* expected;
    } rows[] = {
        {"New Text Document.txt", 1, "New Text Document.txt"},
        {"New Text Document.txt", 2, "New Text Document (2).txt"},
        {"New Text Document.txt", 3, "New Text Document (3).txt"},
        {"Checklist", 2, "Checklist (2)"},
        {"archive.tar.gz", 2, "archive.tar (2).gz"},
        {".profile", 2, ".profile (2)"},
    };
    // Number 1 stands for the plain name; from 2 on, " (n)" goes in before the last dot. So
    // "archive.tar.gz" becomes "archive.tar (2).gz", and ".profile", whose only dot leads the
    // name, counts as having no extension and gets the number at its end.
    for (const auto& row : rows)
        EXPECT_EQ(NewItemFiles::numberedName(row.name, row.number), row.expected);
}

TEST(NewItemRequestParse, SplitsAtTheFirstBarOnly) {
    struct Row {
        const char* message;
        std::optional<std::pair<std::string, std::string>> parsed;
    } rows[] = {
        {"text|/Users/me/Documents", std::pair{"text", "/Users/me/Documents"}},
        {"more|/tmp/a|b", std::pair{"more", "/tmp/a|b"}},
        {"|text|/x", std::pair{"text", "/x"}},
        {"", std::nullopt},
        {"|", std::nullopt},
        {"text|", std::nullopt},
        {"|/x", std::nullopt},
        {"text", std::nullopt},
    };
    // The rows fit one rule: a leading bar is dropped, then the first bar left splits kind from
    // folder, and both must be non-empty. "|text|/x" gives "text" and "/x", while "|/x" has no bar
    // left after the drop and is refused. Later bars belong to the folder, since a path may
    // contain them.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.message);
        auto got = NewItemRequest::parse(row.message);
        // An assertion, not an expectation: the lines below dereference row.parsed, which must
        // hold a value whenever got does.
        ASSERT_EQ(got.has_value(), row.parsed.has_value());
        if (got) {
            EXPECT_EQ(got->kind, row.parsed->first);
            EXPECT_EQ(got->folder, row.parsed->second);
        }
    }
}

TEST(NewItemFolders, TemplatesAreSortedWithoutHiddenFilesAndTheAboutFile) {
    mac::sim::TemporaryHome home;
    fs::path folder = home.root() / "Templates";
    fs::create_directories(folder / "Sub");
    // The two names that differ only in the case of their first letter must become two files, so
    // this needs a case-sensitive file system. Only the exact "About this folder.txt" is left out
    // of the list.
    for (const char* name : {"cherry", "Banana.xlsx", "apple.txt", ".DS_Store", "About this folder.txt",
                             "about this folder.txt"})
        std::ofstream(folder / name) << "x";
    std::vector<std::string> names;
    for (const auto& p : NewItemFiles::userTemplates(folder))
        names.push_back(p.filename().string());
    // Case does not decide the order: "apple.txt" comes before "Banana.xlsx", where a plain byte
    // comparison would put the capital first. The folder "Sub" is listed like a file.
    EXPECT_EQ(names, (std::vector<std::string>{"about this folder.txt", "apple.txt", "Banana.xlsx", "cherry",
                                               "Sub"}));
    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(NewItemFiles::userTemplates(home.root() / "missing").empty());
}

TEST(NewItemFolders, TemplatesFollowTheLocalesOrderOfNames) {
    mac::sim::TemporaryHome home;
    fs::path folder = home.root() / "Templates";
    fs::create_directories(folder);
    for (const char* name : {"apple", "Invoice 10", "Invoice 9", "Zebra", "\u00C4pfel", "\u00E9t\u00E9"})
        std::ofstream(folder / name) << "x";
    auto names = [&](std::string_view locale) {
        std::vector<std::string> out;
        for (const auto& p : NewItemFiles::userTemplates(folder, locale))
            out.push_back(p.filename().string());
        return out;
    };
    // In English the accented letters sort with their base letters, so "Äpfel" comes before
    // "apple" because f precedes p. Digits are compared one by one, not as numbers: "Invoice 10"
    // precedes "Invoice 9" because 1 is below 9.
    EXPECT_EQ(names("en_US"), (std::vector<std::string>{"\u00C4pfel", "apple", "\u00E9t\u00E9", "Invoice 10",
                                                        "Invoice 9", "Zebra"}));
    // Swedish treats Ä as a letter of its own after Z, so the same files end with "Äpfel"; é still
    // sorts with e.
    EXPECT_EQ(names("sv_SE"), (std::vector<std::string>{"apple", "\u00E9t\u00E9", "Invoice 10", "Invoice 9",
                                                        "Zebra", "\u00C4pfel"}));
}

TEST(NewItemFolders, CreationIsExclusiveAndLeavesNoPartialCopy) {
    mac::sim::TemporaryHome home;
    fs::path folder = home.root() / "Work";
    fs::create_directories(folder / "New Text Document.txt");  // a folder takes the name too
    auto made = NewItemFiles::create(home.root(), folder, "New Text Document.txt", std::nullopt);
    ASSERT_TRUE(made.path);
    EXPECT_EQ(made.path->filename(), "New Text Document (2).txt");
    // uniqueURL finds the next free name: the folder holds the plain name and create has just
    // taken "(2)", which leaves "(3)".
    EXPECT_EQ(NewItemFiles::uniqueURL("New Text Document.txt", folder).filename(),
              "New Text Document (3).txt");

    // A copy of a template starts with the dates of now, not the template's.
    fs::path blank = home.root() / "blank.rtf";
    std::ofstream(blank) << "{\\rtf1}";
    // Sets the template 400 days back, so a copy that kept its date would clearly fail the
    // one-hour check below.
    fs::last_write_time(blank, fs::file_time_type::clock::now() - std::chrono::hours(24 * 400));
    made = NewItemFiles::create(home.root(), folder, "New Rich Text Document.rtf", blank);
    ASSERT_TRUE(made.path);
    EXPECT_EQ(fs::file_size(*made.path), fs::file_size(blank));
    EXPECT_GT(fs::last_write_time(*made.path), fs::file_time_type::clock::now() - std::chrono::hours(1));

    // A template that cannot be copied (removed meanwhile) leaves nothing behind.
    made = NewItemFiles::create(home.root(), folder, "Gone.txt", home.root() / "Gone.txt");
    EXPECT_FALSE(made.path);
    EXPECT_FALSE(made.error.empty());
    EXPECT_FALSE(fs::exists(folder / "Gone.txt"));

    // A folder template is copied whole, under a free name like a file.
    fs::create_directories(home.root() / "Folder template" / "inside");
    // An empty folder already holds the name; the copy must go beside it as "(2)" and not be
    // merged into it.
    fs::create_directories(folder / "Folder template");
    made = NewItemFiles::create(home.root(), folder, "Folder template", home.root() / "Folder template");
    ASSERT_TRUE(made.path);
    EXPECT_EQ(made.path->filename(), "Folder template (2)");
    EXPECT_TRUE(fs::is_directory(*made.path / "inside"));
}

TEST(NewItemFolders, OnlyRegularFilesAndFoldersAreTemplatesAndNoneBlocks) {
    mac::sim::TemporaryHome home;
    const fs::path templates = home.root() / "Templates";
    const fs::path work = home.root() / "Work";
    fs::create_directories(templates / "Project" / "inside");
    fs::create_directories(work);
    std::ofstream(templates / "Invoice.xlsx") << "sheet";
    // Opening a pipe for reading normally waits until a writer appears, and none ever does here,
    // so a plain open would hang the test.
    ASSERT_EQ(::mkfifo((templates / "Pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mknod((templates / "Socket").c_str(), S_IFSOCK | 0600, 0), 0);
    fs::create_symlink(templates / "Pipe", templates / "Link to pipe");
    // Reading /dev/zero has no end: a copy that followed this link would go on until the disk was
    // full.
    fs::create_symlink("/dev/zero", templates / "Zero");
    fs::create_symlink(templates / "Invoice.xlsx", templates / "Link to invoice");
    ASSERT_EQ(::mkfifo((templates / "Project" / "inside" / "pipe").c_str(), 0600), 0);
    // This link sits inside a folder template. Followed during the copy, it would pull in the
    // whole file system, so it has to be copied as a link.
    fs::create_symlink("/", templates / "Project" / "top");
    std::ofstream(templates / "Project" / "notes.txt") << "notes";

    std::vector<std::string> offered;
    for (const auto& p : NewItemFiles::userTemplates(templates))
        offered.push_back(p.filename().string());
    // "Link to invoice" is missing although it leads to a regular file: an entry is judged by what
    // it is itself, not by what it points to.
    EXPECT_EQ(offered, (std::vector<std::string>{"Invoice.xlsx", "Project"}));

    // Each is tried as a template all the same (a template swapped after the menu was shown):
    // none blocks, and a refused one leaves nothing in the folder.
    struct Row {
        const char* name;
        fs::path in;
        bool makes;
    } rows[] = {
        {"Pipe", work, false},
        {"Socket", work, false},
        {"Link to pipe", work, false},
        {"Zero", work, false},
        {"Invoice.xlsx", work, true},
        {"Project", work, true},
        {"Project", templates / "Project", false},
        {"Project", templates / "Project" / "inside", false},
    };
    // The last two rows copy "Project" into itself and into its own subfolder. Such a copy could
    // meet its own output and grow without end, so create must refuse both.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " in " + row.in.string());
        std::vector<fs::path> before(fs::directory_iterator(row.in), fs::directory_iterator{});
        auto made = NewItemFiles::create(home.root(), row.in, row.name, templates / row.name);
        EXPECT_EQ(made.path.has_value(), row.makes) << made.error;
        if (!row.makes) {
            EXPECT_FALSE(made.error.empty());
            std::vector<fs::path> after(fs::directory_iterator(row.in), fs::directory_iterator{});
            // Counts entries instead of looking for the template's name, so a partial copy left
            // under some other name would show up too.
            EXPECT_EQ(after.size(), before.size());
        }
    }
    // The folder template came whole, its link as a link and without its pipe.
    const fs::path copy = work / "Project";
    EXPECT_TRUE(fs::is_directory(copy / "inside"));
    // symlink_status looks at the entry itself, so even a link left under this name would count as
    // present.
    EXPECT_FALSE(fs::exists(fs::symlink_status(copy / "inside" / "pipe")));
    EXPECT_TRUE(fs::is_symlink(copy / "top"));
    EXPECT_EQ(fs::read_symlink(copy / "top"), "/");
    EXPECT_TRUE(fs::is_regular_file(copy / "notes.txt"));
    // The source still holds just "inside", "top" and "notes.txt", so the two refused copies into
    // it added nothing at its top level.
    EXPECT_EQ(std::distance(fs::directory_iterator(templates / "Project"), fs::directory_iterator{}), 3);
}

TEST(NewItemFolders, AFolderSwappedForALinkAfterItsCheckLeadsNowhere) {
    mac::sim::TemporaryHome home;
    const fs::path root = home.root();
    // mkdtemp overwrites the X characters in place, which is why the pattern is a mutable string
    // and is read back as the folder's path.
    std::string pattern = (fs::temp_directory_path() / "corvalen-outside-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const fs::path outside = pattern;
    // "Sub" must exist outside as well. Without it, the second row would fail merely because the
    // path was missing, and would prove nothing about links.
    fs::create_directories(outside / "Sub");
    fs::create_directories(root / "Work" / "Sub");
    struct Row {
        const char* what;
        fs::path folder;
    } rows[] = {
        {"the folder itself", root / "Work"},
        {"a folder above it", root / "Work" / "Sub"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        fs::remove_all(root / "Work");
        fs::create_directories(root / "Work" / "Sub");
        auto checked = NewItemFiles::requestFolder(row.folder.string(), root);
        // The folder passes while it is still real, so the refusal below has to come from create
        // itself.
        ASSERT_EQ(checked, row.folder);
        // "Work" becomes a link out of the home between the check and the making.
        fs::remove_all(root / "Work");
        fs::create_directory_symlink(outside, root / "Work");
        // Gets the root beside the checked folder. The second row shows why looking at the last
        // component is not enough: there "Sub" is a real folder, and the link is its parent.
        auto made = NewItemFiles::create(root, *checked, "New Text Document.txt", std::nullopt);
        EXPECT_FALSE(made.path);
        EXPECT_FALSE(made.error.empty());
        EXPECT_FALSE(fs::exists(outside / "New Text Document.txt"));
        EXPECT_FALSE(fs::exists(outside / "Sub" / "New Text Document.txt"));
        // Removes only the link, so the outside folder stays for the next row.
        fs::remove(root / "Work");
    }
    fs::remove_all(outside);
}

// A template that is a link, or a file with a second name elsewhere, when the document is made
// (after the menu was built from a plain file): nothing of the file outside reaches the folder.
TEST(NewItemFolders, ATemplateIsReadOnlyAsAPlainFileOfItsOwn) {
    mac::sim::TemporaryHome home;
    const fs::path templates = home.root() / "Templates";
    const fs::path work = home.root() / "Work";
    fs::create_directories(templates);
    fs::create_directories(work);
    std::string pattern = (fs::temp_directory_path() / "corvalen-outside-XXXXXX").string();
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const fs::path outside = pattern;
    std::ofstream(outside / "secret") << "outside";
    struct Row {
        const char* what;
        std::function<void(const fs::path&)> swap;
    } rows[] = {
        {"a symbolic link", [&](const fs::path& t) { fs::create_symlink(outside / "secret", t); }},
        {"a hard link", [&](const fs::path& t) { fs::create_hard_link(outside / "secret", t); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const fs::path chosen = templates / "Letter.txt";
        std::ofstream(chosen) << "letter";
        // Proves that the plain file would have been offered before it is swapped.
        ASSERT_EQ(NewItemFiles::userTemplates(templates).size(), 1u);
        fs::remove(chosen);
        // The hard link is the harder case: by type it is an ordinary regular file, and only its
        // link count, here 2, tells that it has another name. Hard links cannot cross file
        // systems, so the temporary folder and the home must share one.
        row.swap(chosen);
        auto made = NewItemFiles::create(home.root(), work, "Letter.txt", chosen);
        EXPECT_FALSE(made.path);
        EXPECT_FALSE(made.error.empty());
        // Looks at the whole folder, so a leftover under any name would fail the test.
        EXPECT_TRUE(fs::is_empty(work));
        fs::remove(chosen);
    }
    fs::remove_all(outside);
}

TEST(NewItemFolders, ARequestFolderIsAResolvedDirectoryInsideTheHome) {
    mac::sim::TemporaryHome home;
    fs::path root = home.root();
    fs::create_directories(root / "Documents" / "a|b");
    fs::create_symlink(root / "Documents", root / "Desktop" / "docs");
    fs::create_symlink("/etc", root / "Desktop" / "etc");
    std::ofstream(root / "Desktop" / "file.txt") << "x";
    struct Row {
        std::string path;
        std::optional<fs::path> folder;
    } rows[] = {
        {(root / "Documents").string(), root / "Documents"},
        {(root / "Documents" / "a|b").string(), root / "Documents" / "a|b"},
        {root.string(), root},
        {(root / "Desktop" / "docs").string(), root / "Documents"},
        {(root / "Documents" / ".." / "Desktop").string(), root / "Desktop"},
        {(root / "Documents" / ".." / "..").string(), std::nullopt},
        {(root / "Desktop" / "etc").string(), std::nullopt},
        {(root / "Desktop" / "file.txt").string(), std::nullopt},
        {(root / "Desktop" / "missing").string(), std::nullopt},
        {(root / "Applications" / "Corvalen.app" / "Contents").string(), std::nullopt},
        {"Documents", std::nullopt},
        {"", std::nullopt},
        {"/tmp", std::nullopt},
    };
    // What counts is where the path leads, not how it is spelled. "Desktop/docs" is a link that
    // stays in the home and comes back as "Documents", while "Desktop/etc" begins with the home's
    // path and is still refused. Files, missing entries, relative paths and the empty path give no
    // folder; the home itself is allowed.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.path);
        EXPECT_EQ(NewItemFiles::requestFolder(row.path, root), row.folder);
    }
}

// A real folder whose path is longer than the system's limit: New still makes its document
// there, the folder opened one component at a time.
TEST(NewItemFolders, AFolderBeyondThePathLimitStillGetsItsDocument) {
    mac::sim::TemporaryHome home;
    const fs::path root = home.root();
    const std::string part(200, 'd');
    fs::path deep = root;
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    // Each round adds 201 bytes, a slash and 200 letters, so a root of 20 bytes ends at 5246 after
    // 26 rounds. The folders are made relative to an open handle because the full path soon
    // becomes too long to pass to a system call.
    while (deep.native().size() < 5065) {
        ASSERT_EQ(::mkdirat(dir, part.c_str(), 0755), 0);
        const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(dir);
        ASSERT_GE(next, 0);
        dir = next;
        deep /= part;
    }
    ASSERT_GT(deep.native().size(), static_cast<size_t>(PATH_MAX));

    auto folder = NewItemFiles::requestFolder(deep.string(), root);
    ASSERT_TRUE(folder);
    EXPECT_EQ(*folder, deep);
    // Written with a trailing slash and a step out and back in, it is the same folder.
    EXPECT_EQ(NewItemFiles::requestFolder(deep.string() + "/../" + part + "/", root), deep);
    // Outside the home folder it is refused, however long.
    EXPECT_FALSE(NewItemFiles::requestFolder("/nowhere" + deep.string(), root));

    auto made = NewItemFiles::create(root, *folder, "New Text Document.txt", std::nullopt);
    ASSERT_TRUE(made.path) << made.error;
    EXPECT_EQ(*made.path, deep / "New Text Document.txt");
    struct stat st {};
    // Looks through the handle of the deepest folder, still open from the loop above; a stat of
    // the full path would fail for its length alone.
    EXPECT_EQ(::fstatat(dir, "New Text Document.txt", &st, 0), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    ::close(dir);
    // The chain is removed through handles, deepest first: a removal by path cannot reach it.
    std::vector<int> chain{::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    while (true) {
        // Walks down again from the root and keeps each handle, since removing a folder needs its
        // parent's. It ends at the deepest folder, where no further component opens.
        const int next = ::openat(chain.back(), part.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (next < 0)
            break;
        chain.push_back(next);
    }
    ::unlinkat(chain.back(), "New Text Document.txt", 0);
    // Only empty folders can be removed this way, so the document goes first and the loop then
    // runs upwards. It stops before index 0, the home's root, which stays.
    for (size_t i = chain.size() - 1; i > 0; --i) {
        ::close(chain[i]);
        EXPECT_EQ(::unlinkat(chain[i - 1], part.c_str(), AT_REMOVEDIR), 0);
    }
    ::close(chain.front());
}

TEST(FinderWindowFolderText, FileURLsAndTypedPieces) {
    struct UrlRow {
        const char* url;
        std::optional<std::string> path;
    } urls[] = {
        {"file:///Users/me/My%20Folder/", "/Users/me/My Folder"},
        {"file:///", "/"},
        {"file://localhost/tmp/a%7Cb", "/tmp/a|b"},
        {"file://server/share", std::nullopt},
        {"https://example.com/x", std::nullopt},
        {"file:///x%00y", std::nullopt},
        {"/plain/path", std::nullopt},
    };
    // The path is percent-decoded and loses its trailing slash, except for the root itself. Only
    // an empty host or "localhost" is taken as this machine, and an encoded zero byte is refused,
    // since it would cut the path short in C calls.
    for (const auto& row : urls)
        EXPECT_EQ(pathOfFileURL(row.url), row.path) << row.url;

    auto sizes = [](std::string_view text) {
        std::vector<size_t> out;
        for (const auto& piece : FinderWindowFolder::textPieces(text))
            out.push_back(piece.size());
        return out;
    };
    // A piece holds at most 20 UTF-16 units, but the sizes compared here are bytes; for plain
    // ASCII the two agree.
    EXPECT_EQ(sizes(std::string(45, 'a')), (std::vector<size_t>{20, 20, 5}));
    EXPECT_TRUE(sizes("").empty());
    EXPECT_EQ(sizes(std::string(20, 'a')), (std::vector<size_t>{20}));
    // "é" is one unit in two bytes; "😀" two units in four bytes and never split.
    EXPECT_EQ(sizes(std::string(19, 'a') + "😀"), (std::vector<size_t>{19, 4}));
    // 21 letters of one unit each: the first 20 fill a piece with 40 bytes, and the last one makes
    // a piece of 2.
    EXPECT_EQ(sizes("ééééééééééééééééééééé"), (std::vector<size_t>{40, 2}));
}

}  // namespace
