/*
 * Checks EntryLedger, which is started on a staging folder with the number of entries the archive
 * lists, is then told when each entry ends, when the password is refused and when a failure is
 * reported, and at the end gives the first problem as one message, or none. Each table case makes
 * its staged files in a fresh temporary folder before its events run, so an entry that ends counts
 * as arrived only if its file or folder is there. The cases settle which event blames which entry,
 * and when a later event clears that blame.
 */
#include "app/entry_ledger.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace upd {
namespace {

using testing::TempDir;
using testing::writeFile;

// What the archive reports for its entries, in order, and what stands in the staging folder
// once it is done.
struct LedgerCase {
    const char* name;
    std::vector<std::string> staged;  // files made in the staging folder ("x/" a folder)
    // The entry count handed to start; when fewer entries end than this, the message counts them,
    // e.g. "1 из 2".
    size_t expected;
    // Calls replayed on the ledger right after start, in the order the archive would report them.
    std::function<void(EntryLedger&)> events;
    // What problem() must return; nullopt when every entry arrived.
    std::optional<std::string> problem;
};

TEST(EntryLedger, TellsWhetherEveryEntryArrivedAndNamesTheFirstThatDidNot) {
    const std::vector<LedgerCase> cases = {
        {"every entry arrived", {"a.txt", "doc/", "doc/b.txt"}, 3,
         [](EntryLedger& l) {
             l.ended("a.txt");
             l.ended("doc/");
             l.ended("doc/b.txt");
         },
         std::nullopt},
        {"ended without arriving and without a report: not written, for no known cause", {"a.txt"}, 2,
         [](EntryLedger& l) {
             l.ended("a.txt");
             l.ended("b.txt");
         },
         "Файл \"b.txt\" не распакован: файл не записан"},
        {"the password refused for the entry", {"a.txt"}, 2,
         [](EntryLedger& l) {
             l.ended("a.txt");
             // A refusal is tied to the entry that ends next, here b.txt, not to a.txt, which
             // ended before it.
             l.passwordRefused();
             l.ended("b.txt");
         },
         "Файл \"b.txt\" не распакован: пароль архива не подошёл"},
        {"a refused password, whatever the staging folder holds", {"a.txt"}, 1,
         [](EntryLedger& l) {
             l.passwordRefused();
             // a.txt is staged, yet the refusal still names it: the file on disk does not outweigh
             // the report.
             l.ended("a.txt");
         },
         "Файл \"a.txt\" не распакован: пароль архива не подошёл"},
        {"a refused password is the cause of its own attempt only", {"a.txt"}, 2,
         [](EntryLedger& l) {
             l.passwordRefused();
             l.ended("a.txt");
             l.ended("a.txt");  // arrived after all: mends the refusal
             l.ended("b.txt");
         },
         "Файл \"b.txt\" не распакован: файл не записан"},
        {"a failure report names its cause, whatever the staging folder holds", {"a.txt"}, 1,
         [](EntryLedger& l) {
             l.ended("a.txt");
             // A failure reported after the entry ended outweighs its staged file.
             l.failed("a.txt", "ошибка контрольной суммы");
         },
         "Файл \"a.txt\" не распакован: ошибка контрольной суммы"},
        {"a retry that succeeded mends the failure", {"a.txt"}, 1,
         [](EntryLedger& l) {
             l.ended("a.txt");
             l.failed("a.txt", "диск заполнен");
             // The same entry ending again after its failure clears that failure.
             l.ended("a.txt");
         },
         std::nullopt},
        {"the first problem is named", {}, 2,
         [](EntryLedger& l) {
             l.ended("a.txt");
             l.failed("a.txt", "первая");
             l.ended("b.txt");
             l.failed("b.txt", "вторая");
         },
         "Файл \"a.txt\" не распакован: первая"},
        {"a failure before the entry began", {"a.txt"}, 1,
         [](EntryLedger& l) {
             // A failure for a name that never ends is still the problem, though the one listed
             // entry arrived.
             l.failed("b.txt", "имя отклонено");
             l.ended("a.txt");
         },
         "Файл \"b.txt\" не распакован: имя отклонено"},
        {"fewer entries than the archive lists", {"a.txt"}, 2, [](EntryLedger& l) { l.ended("a.txt"); },
         "Распаковано файлов: 1 из 2"},
        {"a name spelled otherwise than the listing is looked at", {"doc/b.txt"}, 1,
         [](EntryLedger& l) { l.ended("doc//b.txt"); }, std::nullopt},
        {"an entry lands under its name parts as Windows stores them",
         {"Фото/", "Фото/Иванов И.И/", "Фото/Иванов И.И/снимок.txt", "c.txt"}, 3,
         [](EntryLedger& l) {
             // Trailing dots and spaces of each name part are dropped before the folder is looked
             // at, so "Иванов И.И." finds the staged "Иванов И.И" and "c.txt. " finds "c.txt".
             l.ended("Фото/Иванов И.И./");
             l.ended("Фото/Иванов И.И./снимок.txt");
             l.ended("c.txt. ");
         },
         std::nullopt},
        {"a name stored otherwise still has to arrive", {"Фото/"}, 1,
         [](EntryLedger& l) { l.ended("Фото/Иванов И.И./снимок.txt"); },
         "Файл \"Фото/Иванов И.И./снимок.txt\" не распакован: файл не записан"},
    };
    for (const LedgerCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir staging;
        for (const std::string& name : c.staged) {
            // A trailing slash makes a folder; any other name gets a file holding "data".
            if (name.back() == '/')
                std::filesystem::create_directories(staging / name);
            else
                writeFile(staging / name, "data");
        }
        EntryLedger ledger;
        ledger.start(staging.folder(), c.expected);
        c.events(ledger);
        // The whole message is compared, so a cause or a name that differs by one character fails
        // the case.
        EXPECT_EQ(ledger.problem(), c.problem);
    }
}

// A symbolic link where the file should be does not count as the entry arriving, even though it
// points to a regular file.
TEST(EntryLedger, ALinkInTheStagingFolderIsNoEntry) {
    TempDir staging;
    writeFile(staging / "target.txt", "data");
    std::error_code ec;
    std::filesystem::create_symlink(staging / "target.txt", staging / "a.txt", ec);
    // Skipped where the platform does not let the test make symbolic links.
    if (ec) GTEST_SKIP() << "no symbolic links here";
    EntryLedger ledger;
    ledger.start(staging.folder(), 1);
    ledger.ended("a.txt");
    EXPECT_EQ(ledger.problem(), "Файл \"a.txt\" не распакован: файл не записан");
}

} // namespace
} // namespace upd
