// TestFiles: every entry checked as ExtractFiles would take it, nothing written.
#include <gtest/gtest.h>

#include "archive_test_support.h"

namespace upd::test {
namespace {

namespace fs = std::filesystem;

using ArchiveTestFilesTest = ArchiveTest;

struct Failure {
    std::string entry;
    int native;
    std::string message;
};

// Failures of TestFiles over every entry, each ignored; the operation every event names
// must be the test's.
std::vector<Failure> testAll(TZipArchiver& arc) {
    std::vector<Failure> failures;
    arc.OnProcessFileFailure = [&](TBaseArchiver&, const std::string& name, TProcessOperation op, int native, int,
                                   const std::string& message, TFailureAction& action) {
        EXPECT_EQ(op, TProcessOperation::poTest);
        failures.push_back({name, native, message});
        action = TFailureAction::fxaIgnore;
    };
    arc.OnFileProgress = [](TBaseArchiver&, const std::string&, double, TProcessOperation op, TProgressPhase, bool&) {
        EXPECT_EQ(op, TProcessOperation::poTest);
    };
    arc.OnExtractFile = [](TBaseArchiver&, std::string& name, uint32_t&, const std::string&) {
        ADD_FAILURE() << "a test extracts nothing, yet " << name << " was announced";
    };
    arc.TestFiles("*.*", kAnyFileAttr, "");
    return failures;
}

std::vector<int> nativesOf(const std::vector<Failure>& failures) {
    std::vector<int> natives;
    for (const auto& f : failures) natives.push_back(f.native);
    return natives;
}

// A test fails exactly the entries extraction fails, with the same errors, and makes
// neither the base folder nor anything in the current one.
TEST_F(ArchiveTestFilesTest, FailsWhatExtractionFailsAndWritesNothing) {
    const std::string data = textOf(200000);
    const std::string big = textOf(2600000, 7);
    struct Case {
        std::string label;
        std::vector<TestEntry> entries;
        std::vector<int> natives;  // of the failing entries, in order
    };
    const std::vector<Case> cases = {
        {"good, stored, deflated, encrypted, folders",
         {{.name = "d/", .data = ""},
          {.name = "d/a.txt", .data = data},
          {.name = "d/b.bin", .data = data, .method = 0},
          {.name = "c.txt", .data = data, .password = "pw"},
          {.name = "e.txt", .data = "", .password = "pw"}},
         {}},
        {"large entries read in chunks",
         {{.name = "s", .data = big, .method = 0, .password = "pw"}, {.name = "d", .data = big, .password = "pw"}},
         {}},
        {"crc mismatch among good entries",
         {{.name = "a", .data = "fine"}, {.name = "b", .data = data, .centralCrc = 99}, {.name = "c", .data = "fine"}},
         {8}},
        {"encrypted stored crc mismatch", {{.name = "f", .data = data, .method = 0, .password = "pw", .centralCrc = 3}}, {8}},
        {"large deflated crc mismatch", {{.name = "f", .data = big, .password = "pw", .centralCrc = 3}}, {8}},
        {"large stored crc mismatch", {{.name = "f", .data = big, .method = 0, .centralCrc = 3}}, {8}},
        {"declared size too small", {{.name = "f", .data = data, .centralUncompSize = 1000}}, {8}},
        {"declared size too large", {{.name = "f", .data = data, .centralUncompSize = 300000}}, {8}},
        {"garbage as deflate", {{.name = "f", .data = data, .method = 0, .methodOverride = 8}}, {8}},
        {"method not decoded", {{.name = "f", .data = data, .methodOverride = 14}}, {8}},
        {"deflate64", {{.name = "f", .data = data, .methodOverride = 9}}, {55}},
        {"name leading outside", {{.name = "../escape.txt", .data = "evil"}, {.name = "ok", .data = "x"}}, {19}},
        {"name Windows cannot hold", {{.name = "a:b.txt", .data = "x"}}, {19}},
        {"name kept for the caller", {{.name = ".own.journal", .data = "x"}}, {19}},
        {"one file on Windows, other content", {{.name = "A.txt", .data = "1"}, {.name = "a.txt.", .data = "2"}}, {19}},
    };
    const fs::path cwd = root / "cwd";
    fs::create_directories(cwd);
    const fs::path before = fs::current_path();
    fs::current_path(cwd);
    struct Back {
        fs::path to;
        ~Back() { fs::current_path(to); }
    } back{before};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        fs::remove_all(out);
        const std::string path = put({c.entries});

        TZipArchiver tested;
        tested.setFileName(path);
        tested.OpenArchive();
        tested.setPassword("pw");
        tested.setReservedNames({".own."});
        tested.setBaseDir(out.string());
        const std::vector<Failure> failures = testAll(tested);
        EXPECT_EQ(nativesOf(failures), c.natives);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_TRUE(fs::is_empty(cwd));

        TZipArchiver extracted;
        openOn(extracted, path);
        extracted.setPassword("pw");
        extracted.setReservedNames({".own."});
        std::vector<std::string> extractionMessages;
        extracted.OnProcessFileFailure = [&](TBaseArchiver&, const std::string&, TProcessOperation, int, int,
                                             const std::string& message, TFailureAction& action) {
            extractionMessages.push_back(message);
            action = TFailureAction::fxaIgnore;
        };
        extracted.ExtractFiles("*.*", kAnyFileAttr, "");
        std::vector<std::string> testMessages;
        for (const auto& f : failures) testMessages.push_back(f.message);
        EXPECT_EQ(testMessages, extractionMessages);
    }
}

// An encrypted entry that the password does not open fails with the component's
// password error, and only it: the entries after it are still tested. A password given
// through OnPassword serves that entry and the ones after it, as in an extraction.
TEST_F(ArchiveTestFilesTest, AWrongPasswordFailsEachEntryItLocks) {
    const std::string path = put({{{.name = "plain.txt", .data = "open"},
                                   {.name = "Договор 1.rtf", .data = textOf(5000), .password = "right", .utf8Flag = true},
                                   {.name = "doc/ok.txt", .data = "ok", .password = "right"}}});
    {
        TZipArchiver arc;
        arc.setFileName(path);
        arc.OpenArchive();
        arc.setPassword("wrong");
        const std::vector<Failure> failures = testAll(arc);
        ASSERT_EQ(failures.size(), 2u);
        EXPECT_EQ(failures[0].entry, platformName("Договор 1.rtf"));
        EXPECT_EQ(failures[1].entry, platformName("doc/ok.txt"));
        for (const auto& f : failures) {
            EXPECT_EQ(f.native, 67);
            EXPECT_EQ(f.message, "Archiver: Invalid password. Cannot decompress encrypted file. - Native error: 00067");
            EXPECT_EQ(f.message.find("wrong"), std::string::npos);
        }
        EXPECT_EQ(arc.ProcessedFileNo(), 1);
    }
    {
        TZipArchiver arc;
        arc.setFileName(path);
        arc.OpenArchive();
        arc.setPassword("wrong");
        std::vector<std::string> asked;
        arc.OnPassword = [&](TBaseArchiver&, const std::string& name, std::string& password, bool&) {
            asked.push_back(name);
            password = "right";
        };
        EXPECT_TRUE(testAll(arc).empty());
        EXPECT_EQ(asked, std::vector<std::string>{"Договор 1.rtf"});
        EXPECT_EQ(arc.ProcessedFileNo(), 3);
    }
}

} // namespace
} // namespace upd::test
