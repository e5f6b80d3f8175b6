// Hostile entry names: whatever an archive calls its entries, nothing is written outside
// the base folder, nothing outside changes, and names that stay inside land where they say.
#include <gtest/gtest.h>

#include <map>

#include "archive_test_support.h"

namespace upd::test {
namespace {

namespace fs = std::filesystem;

// Every path under `dir` (not following links) with its content or link target.
std::map<std::string, std::string> snapshot(const fs::path& dir, const fs::path& skip = {}) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        if (!skip.empty() && p == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string rel = fs::relative(p, dir).string();
        if (it->is_symlink())
            tree[rel] = "-> " + fs::read_symlink(p).string();
        else if (it->is_directory())
            tree[rel] = "<dir>";
        else
            tree[rel] = readFile(p.string());
    }
    return tree;
}

class HostileNamesTest : public ArchiveTest {
protected:
    void SetUp() override {
        ArchiveTest::SetUp();
        fs::create_directories(root / "outside");
        writeFile((root / "outside" / "precious.txt").string(), "precious");
        writeFile((root / "escape.txt").string(), "old escape");
        fs::create_directories(out);
    }
    // Extracts with every failure ignored; returns the native errors in order.
    std::vector<int> extract(const TestArchive& archive) {
        const std::string path = put(archive);
        before_ = snapshot(root, out);
        TZipArchiver arc;
        openOn(arc, path);
        arc.setReservedNames(reserved_);
        return extractAll(arc);
    }
    // Outside the base folder everything is as it was.
    void expectOutsideUntouched() { EXPECT_EQ(snapshot(root, out), before_); }

    std::map<std::string, std::string> before_;
    std::vector<std::string> reserved_;
};

struct NameCase {
    std::string label;
    std::string name;     // raw bytes of the entry name
    std::string nucx;     // the Unicode name block, when the attack hides there
    bool utf8 = false;
    std::string landsAt;  // relative path under the base folder; empty: refused with 19
};

TEST_F(HostileNamesTest, EveryNameStaysInsideOrIsRefused) {
    const std::vector<NameCase> cases = {
        {"parent at the start", "../escape.txt", "", false, ""},
        {"parent deep inside", "a/b/../../../escape.txt", "", false, ""},
        {"parent with backslashes", "a\\..\\..\\escape.txt", "", false, ""},
        {"parent with mixed separators", "a/..\\..\\escape.txt", "", false, ""},
        {"parent as the whole name", "..", "", false, ""},
        {"parent as a folder entry", "../", "", false, ""},
        {"absolute path", "/tmp/upd_hostile_abs.txt", "", false, ""},
        {"absolute with backslash", "\\escape.txt", "", false, ""},
        {"network path", "\\\\server\\share\\escape.txt", "", false, ""},
        {"drive with backslash", "C:\\escape.txt", "", false, ""},
        {"drive with slash", "d:/escape.txt", "", false, ""},
        {"drive relative", "c:escape.txt", "", false, ""},
        {"long path prefix", "\\\\?\\C:\\escape.txt", "", false, ""},
        {"parent in the Unicode block", "innocent.txt", "../escape.txt", false, ""},
        {"absolute in the Unicode block", "innocent.txt", "/tmp/upd_hostile_abs.txt", false, ""},
        {"parent in a UTF-8 name", "../Пример.txt", "", true, ""},
        {"empty name", "", "", false, ""},
        {"empty segments", "a//b///c.txt", "", false, "a/b/c.txt"},
        {"dot segments", "./a/./b/./c.txt", "", false, "a/b/c.txt"},
        {"backslash separators", "a\\b\\c.txt", "", false, "a/b/c.txt"},
        {"dots inside a name", "a/..b/c..txt", "", false, "a/..b/c..txt"},
        // Names Windows cannot hold are refused on every platform, and names it alters are
        // altered alike, so that one archive gives the same tree everywhere.
        {"three dots, which Windows cuts to nothing", ".../c.txt", "", false, ""},
        {"dots and spaces, which Windows cuts to nothing", "a/. ./c.txt", "", false, ""},
        {"parent with a trailing space", "a/.. /c.txt", "", false, ""},
        {"colon inside a folder name", "a/c:x.txt", "", false, ""},
        {"colon naming a data stream", "a.txt:stream", "", false, ""},
        {"trailing dot of a folder, dropped as Windows does", "a/b./c.txt", "", false, "a/b/c.txt"},
        {"trailing space of a file, dropped as Windows does", "c.txt ", "", false, "c.txt"},
        {"initials in a folder name", "Фото/Иванов И.И./снимок.txt", "", true, "Фото/Иванов И.И/снимок.txt"},
        {"trailing dots and spaces of every part", "a. /b ./c. .", "", false, "a/b/c"},
        {"device name", "CON", "", false, ""},
        {"device name with a trailing dot", "con.", "", false, ""},
        {"device name with an extension", "sub/nul.txt", "", false, ""},
        {"device name as a folder", "Lpt1/c.txt", "", false, ""},
        {"device name in the Unicode block", "innocent.txt", "папка/aux.log", false, ""},
        {"wildcard", "c*.txt", "", false, ""},
        {"question mark from an unknown character", "a?b.txt", "", false, ""},
        {"quote, pipe and angle brackets", "a\"|<>.txt", "", false, ""},
        {"control character", "a\x01b.txt", "", false, ""},
        {"line break", "a\nb.txt", "", false, ""},
        {"device-like names that are plain names", "console/nul1.txt", "", false, "console/nul1.txt"},
        {"leading dot and space are kept", " .hidden", "", false, " .hidden"},
        {"Cyrillic through the Unicode block", "x.txt", "Папка/Файл.txt", false, "Папка/Файл.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out);
        fs::create_directories(out);
        const auto natives = extract({{{.name = c.name, .data = "entry", .utf8Flag = c.utf8, .nucxName = c.nucx},
                                       {.name = "ok.txt", .data = "fine"}}});
        expectOutsideUntouched();
        EXPECT_FALSE(fs::exists("/tmp/upd_hostile_abs.txt"));
        if (c.landsAt.empty()) {
            EXPECT_EQ(natives, std::vector<int>{19});
            EXPECT_EQ(listOut(), std::vector<std::string>{"ok.txt"});
        } else {
            EXPECT_TRUE(natives.empty());
            EXPECT_EQ(outFile(c.landsAt), "entry");
        }
        EXPECT_EQ(outFile("ok.txt"), "fine");
    }
}

// Symbolic links already in the base folder are never followed, whether they lead
// outside, nowhere yet, or back inside; the entry replaces a link only where the link
// itself is the destination.
struct LinkCase {
    std::string label;
    std::string linkName;   // under the base folder
    std::string target;     // relative to the test root, or absolute
    bool folderLink = false;
    std::string entryName;
    int native;             // 0: extracted, replacing the link
};

// Links cannot be made under Wine; on Windows the folder handle refuses reparse points.
#ifndef _WIN32
TEST_F(HostileNamesTest, LinksInsideTheBaseAreNeverFollowed) {
    const std::vector<LinkCase> cases = {
        {"dangling link to a new file outside", "new.txt", "outside/created.txt", false, "new.txt", 0},
        {"link to a file outside", "p.txt", "outside/precious.txt", false, "p.txt", 0},
        {"link to a folder outside, entry below it", "dir", "outside", true, "dir/x.txt", 19},
        {"dangling link to a folder outside, entry below it", "dir", "outside/newdir", true, "dir/x.txt", 19},
        {"link to a folder outside, named with a backslash", "dir", "outside", true, "dir\\x.txt", 19},
        {"link to the base's parent", "up", "..", true, "up/escape.txt", 19},
        {"link to a folder inside", "alias", "out/real", true, "alias/x.txt", 19},
        {"link to itself", "loop", "out/loop", false, "loop/x.txt", 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out);
        fs::create_directories(out / "real");
        const fs::path target = c.target == ".." ? fs::path("..") : root / c.target;
        if (c.folderLink)
            fs::create_directory_symlink(target, out / c.linkName);
        else
            fs::create_symlink(target, out / c.linkName);
        const auto natives = extract({{{.name = c.entryName, .data = "entry"}}});
        expectOutsideUntouched();
        EXPECT_FALSE(fs::exists(root / "outside" / "created.txt"));
        EXPECT_FALSE(fs::exists(root / "outside" / "newdir"));
        EXPECT_TRUE(fs::is_empty(out / "real"));
        if (c.native == 0) {
            EXPECT_TRUE(natives.empty());
            EXPECT_FALSE(fs::is_symlink(out / c.linkName));
            EXPECT_EQ(outFile(c.linkName), "entry");
        } else {
            EXPECT_EQ(natives, std::vector<int>{c.native});
            EXPECT_TRUE(fs::is_symlink(out / c.linkName));
        }
    }
}

// Entries that collide with each other or with what is there: a failure never loses the
// folder or the file already present.
#endif

TEST_F(HostileNamesTest, CollidingEntriesLoseNothing) {
    writeFile((out / "keep.txt").string(), "old");
    fs::create_directories(out / "folder");
    writeFile((out / "folder" / "inner.txt").string(), "inner");
    const auto natives = extract({{{.name = "folder", .data = "a file over a folder"},
                                   {.name = "keep.txt/x.txt", .data = "below a file"},
                                   {.name = "keep.txt/", .method = 0, .externalAttr = 0x10},
                                   {.name = "same.txt", .data = "first"},
                                   {.name = "same.txt", .data = "second"}}});
    expectOutsideUntouched();
    EXPECT_EQ(natives.size(), 3u);
    EXPECT_EQ(outFile("keep.txt"), "old");
    EXPECT_EQ(outFile("folder/inner.txt"), "inner");
    EXPECT_EQ(outFile("same.txt"), "second");
    EXPECT_EQ(listOut(), (std::vector<std::string>{"folder", "folder/inner.txt", "keep.txt", "same.txt"}));
}

// Names that Windows makes one file (letter case, trailing dots and spaces) are one file
// everywhere: two entries that agree in content may both land there, two that do not are
// refused at the second, which leaves the first in place.
TEST_F(HostileNamesTest, EntriesWindowsMakesOneFileMustAgree) {
    struct Case {
        std::string label;
        TestEntry first, second;
        std::string landsAt;
        std::string content;  // what it holds in the end
        bool refused;
    };
    const std::vector<Case> cases = {
        {"trailing dot, same content", {.name = "a.", .data = "same"}, {.name = "a", .data = "same"}, "a", "same", false},
        {"trailing dot of a folder, same content",
         {.name = "Иванов И.И./x.txt", .data = "same", .utf8Flag = true},
         {.name = "Иванов И.И/x.txt", .data = "same", .utf8Flag = true}, "Иванов И.И/x.txt", "same", false},
        {"trailing dot, other content", {.name = "a.", .data = "first"}, {.name = "a", .data = "second"}, "a", "first",
         true},
        {"trailing space and dot, other content", {.name = "b ", .data = "first"}, {.name = "b.", .data = "second"}, "b",
         "first", true},
        {"trailing dot of a folder, other content", {.name = "d./x.txt", .data = "first"},
         {.name = "d/x.txt", .data = "second"}, "d/x.txt", "first", true},
        {"letter case and a trailing dot, other content", {.name = "Doc.txt", .data = "first"},
         {.name = "DOC.TXT.", .data = "second"}, "Doc.txt", "first", true},
        {"letter case, other content", {.name = "Папка/Файл.txt", .data = "first", .utf8Flag = true},
         {.name = "ПАПКА/файл.txt", .data = "second", .utf8Flag = true}, "Папка/Файл.txt", "first", true},
        {"same size, other content", {.name = "e", .data = "abcd"}, {.name = "e.", .data = "abce"}, "e", "abcd", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out);
        fs::create_directories(out);
        const auto natives = extract({{c.first, c.second, {.name = "ok.txt", .data = "fine"}}});
        expectOutsideUntouched();
        EXPECT_EQ(natives, c.refused ? std::vector<int>{19} : std::vector<int>{});
        EXPECT_EQ(outFile(c.landsAt), c.content);
        EXPECT_EQ(outFile("ok.txt"), "fine");
    }
}

// The caller keeps files of its own beside the extracted ones (the updater its journal,
// backup and staging folders): an entry whose first name part begins as theirs does,
// whatever its letter case or trailing dots, is refused and nothing of it is written.
TEST_F(HostileNamesTest, NamesTheCallerKeepsAreRefused) {
    reserved_ = {".update_3_2."};
    struct Case {
        std::string name;
        bool refused;
    };
    const std::vector<Case> cases = {
        {".update_3_2.journal", true},
        {".update_3_2.journal.", true},
        {".update_3_2.journal .", true},
        {".UPDATE_3_2.JOURNAL", true},
        {".update_3_2.backup/top.dll", true},
        {".Update_3_2.Backup\\top.dll", true},
        {".update_3_2.staging/a/b.txt", true},
        {".update_3_2.staging/", true},
        {"./.update_3_2.journal", true},
        {".update_3_2.lock", true},
        {".update_3_2.", false},  // stored as ".update_3_2", no name of the caller's
        {".update_3_2", false},
        {"x.update_3_2.journal", false},
        {"sub/.update_3_2.journal", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(out);
        fs::create_directories(out);
        const auto natives = extract({{{.name = c.name, .data = "entry"}, {.name = "ok.txt", .data = "fine"}}});
        expectOutsideUntouched();
        if (c.refused) {
            EXPECT_EQ(natives, std::vector<int>{19});
            EXPECT_EQ(listOut(), std::vector<std::string>{"ok.txt"});
        } else {
            EXPECT_TRUE(natives.empty());
        }
    }
}

} // namespace
} // namespace upd::test
