// The update installs the whole new release or leaves the installation exactly as it was:
// whatever stops an entry stops the update, reported as a failure, with no file changed and
// the registry untouched; a run after an interrupted one first mends the package folder.
#include "install/staged_install.h"
#include "platform/scope_guard.h"
#include "support/folder_snapshot.h"
#include "support/update_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <system_error>

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace upd;
using upd::testing::FolderSnapshot;
using upd::testing::snapshotOf;
using upd::testing::UpdateFixture;
using upd::testing::readFile;
using upd::testing::writeFile;

namespace {

namespace fs = std::filesystem;

constexpr const char* kUnchangedLine = "Установленные файлы оставлены без изменений.";

// Old files the archive replaces, beside the shell program and database the fixture makes.
void installOldRelease(UpdateFixture& u) {
    writeFile(u.inst.packageFolder + "top.dll", "old library");
    writeFile(u.inst.packageFolder + "Кордеваль/readme.txt", "Кордеваль 3.1\n");
    writeFile(u.inst.packageFolder + "Кордеваль/notes.txt", "not in the archive");
}

void damageEntryData(UpdateFixture& u, const std::string& name) {
    std::string bytes = readFile(u.inst.archivePath);
    const size_t at = bytes.find(name);
    ASSERT_NE(at, std::string::npos);
    bytes[at + name.size() + 20] ^= 0x5A;  // inside the first local header's data
    writeFile(u.inst.archivePath, bytes);
}

// Points the second directory record at the first entry's data: a zip bomb by overlap in
// its smallest form.
void shareTheFirstEntrysData(UpdateFixture& u) {
    std::string bytes = readFile(u.inst.archivePath);
    std::vector<size_t> files;  // directory records of files (folders carry no data)
    for (size_t at = bytes.find("PK\x01\x02"); at != std::string::npos && files.size() < 2;
         at = bytes.find("PK\x01\x02", at + 4)) {
        const size_t nameLength = static_cast<unsigned char>(bytes[at + 28]) | static_cast<unsigned char>(bytes[at + 29]) << 8;
        if (bytes[at + 46 + nameLength - 1] != '/') files.push_back(at);
    }
    ASSERT_EQ(files.size(), 2u);
    bytes.replace(files[1] + 42, 4, bytes.substr(files[0] + 42, 4));  // the local header's offset
    writeFile(u.inst.archivePath, bytes);
}

// The sample release with one more entry.
void withEntry(UpdateFixture& u, const std::string& name) {
    auto entries = upd::testing::sampleEntries();
    entries.push_back({name, "an entry of its own", false});
    u.inst.writeArchive(entries);
}

struct FailureCase {
    const char* name;
    void (*spoil)(UpdateFixture& u);
    std::vector<DialogResult> answers;  // to the failure questions, in order
    std::string named;                  // what the error line must name
};

class UpdateFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UpdateFailure, LeavesTheInstallationAndTheRegistryAsTheyWere) {
    const FailureCase& c = GetParam();
    UpdateFixture u;
    installOldRelease(u);
    c.spoil(u);
    u.f.dialogs.messageAnswers.assign(c.answers.begin(), c.answers.end());
    const FolderSnapshot before = snapshotOf(u.inst.packageFolder);
    const std::string registryBefore = readFile(u.inst.registryPath);

    ASSERT_TRUE(u.press());
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::ArchiveError);
    EXPECT_EQ(snapshotOf(u.inst.packageFolder), before);
    EXPECT_EQ(readFile(u.inst.registryPath), registryBefore);
    const auto log = u.log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log.back(), kUnchangedLine);
    const std::string error = log[log.size() - 2];
    EXPECT_EQ(error.rfind("Ошибка: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_EQ(std::count(log.begin(), log.end(), "Процедура обновления успешно завершена..."), 0);
    ASSERT_FALSE(u.f.dialogs.messages().empty());
    EXPECT_EQ(u.f.dialogs.messages().back().text, "Ошибка обновления!");
    EXPECT_EQ(u.f.dialogs.messages().back().caption, "Неудачно!");
    EXPECT_TRUE(u.form().Button3.Enabled());
    EXPECT_TRUE(u.form().Button1.Enabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateFailure,
    ::testing::Values(
        FailureCase{"BadChecksumAborted", [](UpdateFixture& u) { damageEntryData(u, "Договор 1.rtf"); },
                    {DialogResult::Abort}, "Договор 1.rtf"},
        FailureCase{"BadChecksumRetriedThenAborted", [](UpdateFixture& u) { damageEntryData(u, "Договор 1.rtf"); },
                    {DialogResult::Retry, DialogResult::Abort}, "Договор 1.rtf"},
        FailureCase{"BadChecksumIgnored", [](UpdateFixture& u) { damageEntryData(u, "Договор 1.rtf"); },
                    {DialogResult::Ignore}, "Договор 1.rtf"},
        FailureCase{"OtherPassword",
                    [](UpdateFixture& u) { u.inst.writeArchive(upd::testing::sampleEntries(), "another password"); }, {},
                    "пароль"},
        FailureCase{"RefusedName",
                    [](UpdateFixture& u) {
                        auto entries = upd::testing::sampleEntries();
                        entries.push_back({"../outside.txt", "x", false});
                        u.inst.writeArchive(entries);
                    },
                    {DialogResult::Abort}, "outside.txt"},
        // Entries named as the update's own files would be put in place and then removed as
        // its bookkeeping, or would take the place of a file it keeps while it runs.
        FailureCase{"JournalNamedEntry", [](UpdateFixture& u) { withEntry(u, ".update_3_2.journal"); },
                    {DialogResult::Abort}, ".update_3_2.journal"},
        FailureCase{"BackupNamedEntry", [](UpdateFixture& u) { withEntry(u, ".update_3_2.backup/top.dll"); },
                    {DialogResult::Abort}, ".update_3_2.backup/top.dll"},
        FailureCase{"StagingNamedEntryInOtherLetterCase",
                    [](UpdateFixture& u) { withEntry(u, ".UPDATE_3_2.Staging/Кордеваль/readme.txt"); },
                    {DialogResult::Abort}, ".UPDATE_3_2.Staging/Кордеваль/readme.txt"},
        FailureCase{"JournalNamedEntryWithATrailingDot", [](UpdateFixture& u) { withEntry(u, ".update_3_2.journal."); },
                    {DialogResult::Ignore}, ".update_3_2.journal."},
        FailureCase{"LockNamedEntry", [](UpdateFixture& u) { withEntry(u, ".update_3_2.lock"); },
                    {DialogResult::Abort}, ".update_3_2.lock"},
        FailureCase{"LockNamedEntryInCapitals", [](UpdateFixture& u) { withEntry(u, ".UPDATE_3_2.Lock"); },
                    {DialogResult::Abort}, ".UPDATE_3_2.Lock"},
        // Windows makes "top.dll." the file "top.dll": with other content, one entry would be lost.
        FailureCase{"TwoEntriesOneFileOtherContent", [](UpdateFixture& u) { withEntry(u, "top.dll."); },
                    {DialogResult::Abort}, "top.dll."},
        FailureCase{"TruncatedArchive",
                    [](UpdateFixture& u) {
                        const std::string bytes = readFile(u.inst.archivePath);
                        writeFile(u.inst.archivePath, bytes.substr(0, bytes.size() * 3 / 5));  // an interrupted copy
                    },
                    {}, "повреждён"},
        FailureCase{"EntriesSharingData", shareTheFirstEntrysData, {}, "entry"},
        FailureCase{"FolderWhereAFileGoes",
                    [](UpdateFixture& u) {
                        fs::remove(u.inst.packageFolder + "top.dll");
                        writeFile(u.inst.packageFolder + "top.dll/inside.txt", "a folder's file");
                    },
                    {}, "top.dll"},
        FailureCase{"FileWhereAFolderGoes",
                    [](UpdateFixture& u) {
                        fs::remove_all(u.inst.packageFolder + "Кордеваль");
                        writeFile(u.inst.packageFolder + "Кордеваль", "a file");
                    },
                    {}, "Кордеваль"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateAllOrNothing, IgnoreGoesOnDecodingSoThatEveryProblemShowsInOneRun) {
    UpdateFixture u;
    damageEntryData(u, "Договор 1.rtf");
    u.f.dialogs.messageAnswers = {DialogResult::Ignore};
    ASSERT_TRUE(u.press());
    const auto log = u.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "top.dll"), log.end());  // the last entry was decoded
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::ArchiveError);
    EXPECT_FALSE(fs::exists(u.inst.packageFolder + "top.dll"));
}

TEST(UpdateAllOrNothing, NotEnoughRoomFailsBeforeAnythingIsDecoded) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a small tmpfs needs root";
    UpdateFixture u;
    // The package on a file system with less room than the archive declares.
    const std::string disk = u.inst.dir.folder() + "disk";
    fs::create_directories(disk);
    ASSERT_EQ(::mount("tmpfs", disk.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k"), 0);
    ScopeGuard unmount([&disk] { ::umount2(disk.c_str(), MNT_DETACH); });
    const std::string install = disk + "/Веспер/";
    writeFile(install + "mirela.exe", "old shell program");
    writeFile(install + "base/MainBase.accdb", "database");
    u.inst.setRegistry("\"ProgrammPath\"=\"" + install + "\"\r\n\"ProgrammVersion\"=\"3.1\"\r\n");
    auto entries = upd::testing::sampleEntries();
    entries.push_back({"big.bin", std::string(1 << 20, 'b'), true});
    u.inst.writeArchive(entries);
    const FolderSnapshot before = snapshotOf(disk);

    ASSERT_TRUE(u.press());
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::ArchiveError);
    const auto log = u.log();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Кордеваль/"), 0);  // nothing decoded
    EXPECT_NE(log[log.size() - 2].find("Disk is full. There is not enough free space on disk."), std::string::npos);
    EXPECT_NE(log[log.size() - 2].find("00065"), std::string::npos);
    EXPECT_EQ(snapshotOf(disk), before);
}

// What a second run did to the first one's staging folder before there was a lock: files
// that had been written there vanish before the check that every entry arrived. The failure
// names the entry and that its file was not written, never the password, whether the entry
// is encrypted or not.
struct VanishCase {
    const char* name;
    std::string password;  // of the archive; empty: no entry is encrypted
    std::string removed;   // below the staging folder, once the next entry has begun
    std::string named;     // the entry the error line names
    bool platformCause;    // the next folder cannot be made: its question names the system's cause
};

TEST(UpdateAllOrNothing, AnEntryWhoseFileVanishedIsNotBlamedOnThePassword) {
    const std::vector<VanishCase> cases = {
        {"an encrypted entry", upd::testing::kUpdatePassword, "Кордеваль/Шаблоны/Договор 1.rtf",
         "Кордеваль/Шаблоны/Договор 1.rtf", false},
        {"an entry not encrypted", "", "Кордеваль/readme.txt", "Кордеваль/readme.txt", false},
        {"the whole staging folder, encrypted entries", upd::testing::kUpdatePassword, "",
         "Кордеваль/", true},
        {"the whole staging folder, entries not encrypted", "", "", "Кордеваль/", true},
    };
    for (const VanishCase& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture u;
        installOldRelease(u);
        u.inst.writeArchive(upd::testing::sampleEntries(), c.password);
        const FolderSnapshot before = snapshotOf(u.inst.packageFolder);
        const std::string staging = u.inst.packageFolder + install::kStagingFolder + "/";
        const std::string after = c.removed.empty() ? "Кордеваль/Шаблоны/Договор 1.rtf" : c.removed;
        bool removed = false;
        u.f.pump.onIdle = [&] {
            const auto log = u.log();
            if (removed || !fs::exists(staging + after) || log.back() == after) return;
            removed = true;
            fs::remove_all(staging + c.removed);
        };

        ASSERT_TRUE(u.press());
        EXPECT_TRUE(removed);
        EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::ArchiveError);
        EXPECT_EQ(snapshotOf(u.inst.packageFolder), before);
        const auto log = u.log();
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2], "Ошибка: Файл \"" + c.named + "\" не распакован: файл не записан");
        for (const std::string& line : log) EXPECT_EQ(line.find("пароль"), std::string::npos) << line;
        if (c.platformCause) {
            const auto messages = u.f.dialogs.messages();
            ASSERT_GE(messages.size(), 2u);
            const std::string cause = std::make_error_code(std::errc::no_such_file_or_directory).message();
            EXPECT_NE(messages.front().text.find("Веспер"), std::string::npos) << messages.front().text;
            EXPECT_NE(messages.front().text.find(": " + cause + " - Native error"), std::string::npos)
                << messages.front().text;
        }
    }
}

// A wrong archive password and its prompt: a Cancel ends the update at once as a failure
// that names the password, however many encrypted entries follow; a password typed at the
// prompt serves every entry.
struct PromptCase {
    const char* name;
    std::vector<std::optional<std::string>> answers;  // to the prompts, in order; then Cancel
    size_t prompts;
    bool success;
};

TEST(UpdateAllOrNothing, CancelAtThePasswordPromptEndsTheUpdateWithoutAskingAgain) {
    auto entries = upd::testing::sampleEntries();
    for (int i = 1; i <= 30; ++i)
        entries.push_back({"Кордеваль/Документ " + std::to_string(i) + ".txt", "текст", true});
    const std::vector<PromptCase> cases = {
        {"cancelled", {}, 1, false},
        {"another wrong password, then cancelled", {"still wrong"}, 2, false},
        {"the archive's password, typed once", {"another password"}, 1, true},
    };
    for (const PromptCase& c : cases) {
        SCOPED_TRACE(c.name);
        UpdateFixture u;
        installOldRelease(u);
        u.inst.writeArchive(entries, "another password");
        u.f.dialogs.passwordAnswers.assign(c.answers.begin(), c.answers.end());
        const FolderSnapshot before = snapshotOf(u.inst.packageFolder);
        const std::string registryBefore = readFile(u.inst.registryPath);

        ASSERT_TRUE(u.press());
        size_t prompts = 0;
        for (const auto& shown : u.f.dialogs.shown) prompts += shown.kind == "password";
        EXPECT_EQ(prompts, c.prompts);
        const auto log = u.log();
        if (c.success) {
            EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::Success);
            EXPECT_EQ(readFile(u.inst.packageFolder + "Кордеваль/Документ 30.txt"), "текст");
            continue;
        }
        EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::ArchiveError);
        EXPECT_EQ(snapshotOf(u.inst.packageFolder), before);
        EXPECT_EQ(readFile(u.inst.registryPath), registryBefore);
        ASSERT_GE(log.size(), 2u);
        EXPECT_EQ(log[log.size() - 2],
                  "Ошибка: Файл \"Кордеваль/Шаблоны/Договор 1.rtf\" не распакован: пароль архива не подошёл");
        EXPECT_EQ(log.back(), kUnchangedLine);
        // No entry after the refused one was begun.
        EXPECT_EQ(std::find(log.begin(), log.end(), "Кордеваль/readme.txt"), log.end());
        ASSERT_EQ(u.f.dialogs.messages().size(), 1u);  // no question about any later entry
        EXPECT_EQ(u.f.dialogs.messages().back().text, "Ошибка обновления!");
    }
}

TEST(UpdateAllOrNothing, ARunAfterAnInterruptedCommitRestoresTheOldFilesThenUpdates) {
    UpdateFixture u;
    installOldRelease(u);
    const FolderSnapshot old = snapshotOf(u.inst.packageFolder);
    // A commit killed half-way: some new files in place, some old ones moved aside.
    if (const pid_t child = ::fork(); child == 0) {
        install::StagedInstall staged(u.inst.packageFolder);
        writeFile(staged.prepareStaging() + "top.dll", "half-way release");
        writeFile(u.inst.packageFolder + install::kStagingFolder + "/Кордеваль/readme.txt", "half-way readme");
        int changes = 0;
        staged.beforeChange = [&](std::string_view) {
            if (++changes == 5) ::_exit(0);
        };
        staged.commit();
        ::_exit(1);
    } else {
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    ASSERT_TRUE(fs::exists(u.inst.packageFolder + install::kJournalFile));

    ASSERT_TRUE(u.press());
    const auto log = u.log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[2], "Прерванное обновление отменено: восстановлены прежние файлы");
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::Success);
    EXPECT_EQ(readFile(u.inst.packageFolder + "top.dll"), std::string(5000, '\x07'));
    EXPECT_EQ(readFile(u.inst.packageFolder + "Кордеваль/notes.txt"), old.at("Кордеваль/notes.txt").content);
    for (const char* leftover : {install::kStagingFolder, install::kBackupFolder, install::kJournalFile})
        EXPECT_FALSE(fs::exists(u.inst.packageFolder + leftover)) << leftover;
}

} // namespace
