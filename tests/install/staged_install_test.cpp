#include "install/install_error.h"
#include "install/staged_install.h"
#include "platform/durable_fs.h"
#include "platform/error_text.h"
#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/fs_path.h"
#include "support/folder_snapshot.h"
#include "support/system_message.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace upd::install {
namespace {

using testing::FolderSnapshot;
using testing::snapshotOf;

// An installed release and a staged new one: files replaced, kept, added in old and new
// folders, a read-only file replaced, an empty new folder.
struct Release {
    testing::TempDir dir;
    fs::path package = dir.path() / files::pathOf("Тарвенит");
    std::string packageFolder = files::textOf(package) + "/";

    Release() {
        put(package / "mirela.exe", "old exe");
        put(package / "keep.txt", "not in the archive");
        put(package / "doc" / "a.txt", "old a");
        put(package / "doc" / "b.txt", "old b");
        put(package / "ro.txt", "old read-only");
        fs::permissions(package / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    }

    // The staged release, as the archive leaves it in the staging folder.
    void stage(StagedInstall& install) {
        const fs::path staging = files::pathOf(install.prepareStaging());
        put(staging / "mirela.exe", "new exe");
        put(staging / "doc" / "a.txt", "new a");
        put(staging / "doc" / "new.txt", "new in an old folder");
        put(staging / "doc" / "2021" / "y.txt", "new in a new folder in an old one");
        put(staging / files::pathOf("Шаблоны") / "2020" / "x.txt", "new in new folders");
        put(staging / "ro.txt", "new read-only");
        fs::create_directories(staging / "empty");
    }

    static void put(const fs::path& path, const std::string& content) {
        testing::writeFile(path, content);
#ifdef _WIN32
        // The library converts between its file clock and the system's through the current
        // time there, a second off now and then: the platform sets the time exactly.
        files::FileHandle file;
        ASSERT_FALSE(file.openForUpdate(files::textOf(path)));
        ASSERT_FALSE(file.setModifiedTime(1'600'000'000));
        ASSERT_FALSE(file.close());
#else
        fs::last_write_time(path, fs::file_time_type(std::chrono::seconds(1'600'000'000)));
#endif
    }
};

FolderSnapshot committedRelease() {
    Release r;
    StagedInstall install(r.packageFolder);
    r.stage(install);
    install.commit();
    return snapshotOf(r.package);
}

TEST(StagedInstall, CommitPutsEveryStagedFileInPlaceAndLeavesTheRest) {
    Release r;
    const FolderSnapshot before = snapshotOf(r.package);
    StagedInstall install(r.packageFolder);
    r.stage(install);
    install.commit();
    const FolderSnapshot after = snapshotOf(r.package);

    EXPECT_EQ(after.at("mirela.exe").content, "new exe");
    EXPECT_EQ(after.at("doc/a.txt").content, "new a");
    EXPECT_EQ(after.at("doc/new.txt").content, "new in an old folder");
    EXPECT_EQ(after.at("Шаблоны/2020/x.txt").content, "new in new folders");
    EXPECT_EQ(after.at("doc/2021/y.txt").content, "new in a new folder in an old one");
    EXPECT_EQ(after.at("ro.txt").content, "new read-only");
    EXPECT_TRUE(after.at("empty").folder);
    for (const char* untouched : {"keep.txt", "doc/b.txt"}) {
        SCOPED_TRACE(untouched);
        EXPECT_EQ(after.at(untouched), before.at(untouched));
    }
    EXPECT_EQ(after.size(), before.size() + 7);  // 3 new files, 4 new folders; nothing of the update's own
    EXPECT_EQ(install.recover(), Recovery::Nothing);
}

TEST(StagedInstall, WhatCannotBePutInPlaceStopsTheCommitBeforeAnyChange) {
    struct Case {
        const char* name;
        void (*spoil)(const fs::path& package);
    };
    const Case cases[] = {
        {"a folder where a file goes", [](const fs::path& p) { fs::create_directories(p / "mirela.exe"); }},
        {"a file where a folder goes", [](const fs::path& p) { Release::put(p / files::pathOf("Шаблоны"), "a file"); }},
        {"a file where a new folder's parent goes", [](const fs::path& p) { Release::put(p / "empty", "a file"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Release r;
        if (std::string(c.name) == "a folder where a file goes") fs::remove(r.package / "mirela.exe");
        c.spoil(r.package);
        const FolderSnapshot before = snapshotOf(r.package);
        StagedInstall install(r.packageFolder);
        r.stage(install);
        EXPECT_THROW(install.commit(), InstallError);
        EXPECT_EQ(snapshotOf(r.package), before);
        EXPECT_EQ(install.recover(), Recovery::Nothing);
    }
}

// A file another program holds open cannot be moved aside (Windows): the commit finds out
// before it changes anything, and asks whether to look again.
TEST(StagedInstall, AFileHeldByAnotherProgramStopsTheCommitBeforeAnyChangeUnlessRetried) {
    struct Case {
        const char* name;
        int heldChecks;        // how many checks find mirela.exe held before it is free
        bool answerRetry;      // the answer to "look again?"
        std::errc error;       // what the held file's check reports
        bool commits;
        int questions;         // times the user is asked
    };
    const Case cases[] = {
        {"held, no question wired", 1'000, false, std::errc::device_or_resource_busy, false, 0},
        {"held, the user gives up", 1'000, false, std::errc::device_or_resource_busy, false, 1},
        {"held, closed after the first retry", 1, true, std::errc::device_or_resource_busy, true, 1},
        {"held, closed after three retries", 3, true, std::errc::device_or_resource_busy, true, 3},
        {"not held but refused", 1'000, true, std::errc::permission_denied, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Release r;
        const FolderSnapshot old = snapshotOf(r.package);
        StagedInstall install(r.packageFolder);
        r.stage(install);
        int checks = 0;
        std::vector<std::string> asked;
        install.checkMovable = [&](const std::string& path) -> std::error_code {
            if (files::pathOf(path).filename() != "mirela.exe" || checks++ >= c.heldChecks) return {};
            return std::make_error_code(c.error);
        };
        if (std::string(c.name) != "held, no question wired")
            install.retryHeldFile = [&](const std::string& file) {
                asked.push_back(file);
                return c.answerRetry;
            };
        std::string message;
        try {
            install.commit();
        } catch (const InstallError& e) {
            message = e.what();
        }
        EXPECT_EQ(static_cast<int>(asked.size()), c.questions);
        for (const std::string& file : asked) EXPECT_EQ(file, files::textOf(r.package / "mirela.exe"));
        if (c.commits) {
            EXPECT_EQ(message, "");
            EXPECT_EQ(snapshotOf(r.package), committedRelease());
        } else {
            EXPECT_NE(message.find("mirela.exe"), std::string::npos) << message;
            if (c.error == std::errc::device_or_resource_busy) {
                EXPECT_EQ(message, heldFileMessage(files::textOf(r.package / "mirela.exe")));
            }
            EXPECT_EQ(snapshotOf(r.package), old);
        }
        EXPECT_EQ(install.recover(), Recovery::Nothing);
    }
}

// A failure names the folder as the user's file manager shows it, and the cause in the
// system's own words: on Windows with '\' and the system's message in the user's language
// (not "Z:/.../.update_3_2.staging": "Directory not empty"); on POSIX as it always was.
TEST(StagedInstall, AFailureNamesTheFolderAndTheCauseAsThePlatformShowsThem) {
    Release r;
    std::string expected = "Не удалось удалить \"" + r.packageFolder + kStagingFolder + "\": ";
#ifdef _WIN32
    // A staged file another program holds open: the staging folder left behind cannot go.
    Release::put(r.package / kStagingFolder / "mirela.exe", "staged");
    const HANDLE holder = CreateFileW((r.package / kStagingFolder / "mirela.exe").wstring().c_str(), GENERIC_READ, 0,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    std::replace(expected.begin(), expected.end(), '/', '\\');
    expected += testing::systemMessage(ERROR_SHARING_VIOLATION);
#else
    // The package folder's place is taken by a file: nothing can be below it.
    fs::remove_all(r.package);
    Release::put(r.package, "a file");
    expected += std::strerror(ENOTDIR);
#endif
    std::string message;
    try {
        StagedInstall(r.packageFolder).prepareStaging();
    } catch (const InstallError& e) {
        message = e.what();
    }
#ifdef _WIN32
    CloseHandle(holder);
#endif
    EXPECT_EQ(message, expected);
}

// Stages the files the way the extraction writes them: each made with its mode, written, and
// handed to the flush through the handle that wrote it before that handle is closed.
struct FlushWatch {
    std::mutex mutex;
    std::vector<std::string> order;  // "flushed <path>", and the commit's changes by name
    std::vector<std::string> staged;

    void watch(StagedInstall& install, const std::string& failing = {}) {
        install.flushFile = [this, failing](files::FileHandle& file, const std::string& path) {
            // The real flush, through the handle the flush was given: a read-only file's too.
            std::error_code ec = file.sync();
            if (path == failing) {
#ifdef _WIN32
                ec = std::error_code(ERROR_CRC, std::system_category());
#else
                ec = std::error_code(EIO, std::generic_category());
#endif
            }
            std::lock_guard lock(mutex);
            order.push_back((ec ? "failed " : "flushed ") + path);
            return ec;
        };
        install.beforeChange = [this](std::string_view change) {
            std::lock_guard lock(mutex);
            order.emplace_back(change);
        };
    }

    void stage(StagedInstall& install) {
        const fs::path staging = files::pathOf(install.prepareStaging());
        const struct {
            fs::path path;
            const char* content;
            unsigned mode;
        } written[] = {
            {staging / "mirela.exe", "new exe", 0666},
            {staging / "doc" / "a.txt", "new a", 0666},
            {staging / files::pathOf("Шаблоны") / "2020" / "x.txt", "new in new folders", 0666},
            {staging / "ro.txt", "new read-only", 0444},
        };
        for (const auto& w : written) {
            fs::create_directories(w.path.parent_path());
            const std::string path = files::textOf(w.path);
            files::FileHandle file;
            ASSERT_FALSE(file.createNew(path, w.mode));
            ASSERT_FALSE(file.writeAll(w.content));
            if (!install.flushQueue()->take(file, path)) {
                ASSERT_FALSE(file.close());
            }
            staged.push_back(path);
        }
    }
};

// Where no flush of the whole file system is open to the user (Windows without administrator
// rights), each staged file is flushed through the handle that wrote it, and the journal, the
// commit's first change, waits for every one of them: the read-only file included, which no
// handle opened afterwards could flush.
TEST(StagedInstall, EveryStagedFileIsFlushedThroughItsWritersHandleBeforeTheJournal) {
    if (!files::filesFlushedOneByOne()) GTEST_SKIP() << "here one flush of the file system reaches every file";
    Release r;
    StagedInstall install(r.packageFolder);
    FlushWatch w;
    w.watch(install);
    w.stage(install);
    install.commit();

    // Several files are flushed at once: their order among themselves is the threads'.
    std::vector<std::string> expected;
    for (const std::string& path : w.staged) expected.push_back("flushed " + path);
    std::sort(expected.begin(), expected.end());
    const auto journal = std::find(w.order.begin(), w.order.end(), "journal");
    std::vector<std::string> beforeJournal(w.order.begin(), journal);
    std::sort(beforeJournal.begin(), beforeJournal.end());
    EXPECT_EQ(beforeJournal, expected);
    ASSERT_NE(journal, w.order.end());
    EXPECT_EQ(w.order.back(), "journal removed");
    const FolderSnapshot after = snapshotOf(r.package);
    EXPECT_EQ(after.at("ro.txt").content, "new read-only");
    EXPECT_EQ(after.at("Шаблоны/2020/x.txt").content, "new in new folders");
}

// A file that did not reach the disk fails the update with its cause before the journal: no
// file of the package folder changes, and nothing is left to recover.
TEST(StagedInstall, AFailedFlushStopsTheCommitBeforeAnyChangeWithItsCause) {
    if (!files::filesFlushedOneByOne()) GTEST_SKIP() << "here one flush of the file system reaches every file";
    Release r;
    const FolderSnapshot before = snapshotOf(r.package);
    StagedInstall install(r.packageFolder);
    FlushWatch w;
    const std::string failing = files::textOf(files::pathOf(r.packageFolder) / kStagingFolder / "doc" / "a.txt");
    w.watch(install, failing);
    w.stage(install);
    std::string message;
    try {
        install.commit();
    } catch (const InstallError& e) {
        message = e.what();
    }
#ifdef _WIN32
    const std::error_code cause(ERROR_CRC, std::system_category());
#else
    const std::error_code cause(EIO, std::generic_category());
#endif
    EXPECT_EQ(message, "Не удалось сохранить на диск \"" + files::shownPath(failing) + "\": " + files::errorText(cause));
    EXPECT_EQ(std::count(w.order.begin(), w.order.end(), "failed " + failing), 1);
    EXPECT_EQ(std::count(w.order.begin(), w.order.end(), "journal"), 0);
    EXPECT_EQ(snapshotOf(r.package), before);
    EXPECT_EQ(install.recover(), Recovery::Nothing);
}

#ifdef _WIN32
// The real hold: a handle opened without delete sharing, as a running program or a database
// engine keeps one. The platform waits it out briefly; the commit asks and goes on once it
// is closed.
TEST(StagedInstall, AFileHeldOpenWithoutDeleteSharingIsFoundAndTheCommitGoesOnOnceItIsClosed) {
    Release r;
    const FolderSnapshot old = snapshotOf(r.package);
    const std::string held = files::textOf(r.package / "doc" / "a.txt");
    HANDLE holder = CreateFileW((r.package / "doc" / "a.txt").wstring().c_str(), GENERIC_READ, FILE_SHARE_READ,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    {
        StagedInstall install(r.packageFolder);
        r.stage(install);
        EXPECT_THROW(install.commit(), InstallError);
        EXPECT_EQ(snapshotOf(r.package), old);
    }
    StagedInstall install(r.packageFolder);
    r.stage(install);
    int asked = 0;
    install.retryHeldFile = [&](const std::string& file) {
        EXPECT_EQ(file, held);
        ++asked;
        CloseHandle(holder);
        return true;
    };
    install.commit();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(snapshotOf(r.package), committedRelease());
}
#endif

TEST(StagedInstall, AFailureAtAnyChangeRollsBackToTheOldRelease) {
    for (int failAt = 0;; ++failAt) {
        SCOPED_TRACE("failure before change " + std::to_string(failAt));
        Release r;
        const FolderSnapshot old = snapshotOf(r.package);
        StagedInstall install(r.packageFolder);
        r.stage(install);
        int changes = 0;
        bool failed = false, committed = false;
        install.beforeChange = [&](std::string_view change) {
            if (changes++ != failAt) {
                committed = committed || change == "committed";
                return;
            }
            failed = true;
            throw std::runtime_error("injected");
        };
        bool reported = false;
        try {
            install.commit();
        } catch (const std::runtime_error&) {
            reported = true;
        }
        if (!failed) break;
        if (committed) {
            // Past the journal's "committed" the new release stands: a failed clean-up is left
            // to the next run and is no failure of the update.
            EXPECT_FALSE(reported);
            EXPECT_EQ(install.recover(), Recovery::Completed);
            EXPECT_EQ(snapshotOf(r.package), committedRelease());
        } else {
            EXPECT_TRUE(reported);
            EXPECT_EQ(snapshotOf(r.package), old);
        }
        EXPECT_EQ(install.recover(), Recovery::Nothing);
    }
}

// Windows has no fork(): the kill is tested on Linux only.
#ifndef _WIN32
// Runs the commit in a child process that dies at its `killAt`-th change (as after kill -9);
// false when the commit ended before that.
bool commitKilledAt(const std::string& packageFolder, int killAt) {
    const pid_t child = ::fork();
    if (child == 0) {
        StagedInstall install(packageFolder);
        int changes = 0;
        install.beforeChange = [&](std::string_view) {
            if (changes++ == killAt) ::_exit(0);
        };
        try {
            install.commit();
        } catch (...) {
            ::_exit(2);
        }
        ::_exit(1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(StagedInstall, AfterAKillAtAnyPointEveryFileIsOldOrNewAndTheNextRunFinishes) {
    const FolderSnapshot newRelease = committedRelease();
    for (int killAt = 0;; ++killAt) {
        SCOPED_TRACE("killed before change " + std::to_string(killAt));
        Release r;
        const FolderSnapshot old = snapshotOf(r.package);
        {
            StagedInstall install(r.packageFolder);
            r.stage(install);
        }
        if (!commitKilledAt(r.packageFolder, killAt)) break;

        // Right after the kill: no file torn, whatever its folder holds.
        for (const auto& [name, node] : snapshotOf(r.package)) {
            if (node.folder || name.rfind(".update_3_2", 0) == 0) continue;
            const bool isOld = old.count(name) && old.at(name).content == node.content;
            const bool isNew = newRelease.count(name) && newRelease.at(name).content == node.content;
            EXPECT_TRUE(isOld || isNew) << name << ": " << node.content;
        }

        StagedInstall next(r.packageFolder);
        const Recovery recovery = next.recover();
        const FolderSnapshot after = snapshotOf(r.package);
        if (recovery == Recovery::Completed) {
            EXPECT_EQ(after, newRelease);
        } else {
            EXPECT_TRUE(recovery == Recovery::RolledBack || recovery == Recovery::LeftoversRemoved);
            EXPECT_EQ(after, old);
        }
        EXPECT_EQ(next.recover(), Recovery::Nothing);
    }
}
#endif

// A kill while the journal is written leaves its temporary file beside it: the next run
// removes it, whether or not a journal stands.
TEST(StagedInstall, AJournalWriteCutShortLeavesNothingAfterTheNextRun) {
    for (bool committed : {false, true}) {
        SCOPED_TRACE(committed ? "committed journal beside it" : "no journal");
        Release r;
        const FolderSnapshot old = snapshotOf(r.package);
        if (committed) {
            Release::put(r.package / kJournalFile, "update_3_2 journal 1\nphase committed\nend\n");
        }
        Release::put(r.package / (std::string(kJournalFile) + ".new-4242-0"), "update_3_2 jour");
        Release::put(r.package / (std::string(kJournalFile) + ".new"), "");
        StagedInstall install(r.packageFolder);
        EXPECT_EQ(install.recover(), committed ? Recovery::Completed : Recovery::LeftoversRemoved);
        EXPECT_EQ(snapshotOf(r.package), old);
        EXPECT_EQ(install.recover(), Recovery::Nothing);
    }
}

TEST(StagedInstall, ADamagedJournalStopsTheRecoveryAndChangesNothing) {
    Release r;
    StagedInstall install(r.packageFolder);
    r.stage(install);
    Release::put(r.package / kJournalFile, "update_3_2 journal 1\nphase prepared\nfile 1 mirela.exe\n");
    const FolderSnapshot before = snapshotOf(r.package);
    EXPECT_THROW(install.recover(), InstallError);
    EXPECT_EQ(snapshotOf(r.package), before);
}

// The update makes the package folder when there is none: then nothing is left to recover.
TEST(StagedInstall, APackageFolderNotMadeYetHasNothingToRecover) {
    testing::TempDir dir;
    StagedInstall install(files::textOf(dir.path() / "new") + "/");
    EXPECT_EQ(install.recover(), Recovery::Nothing);
    EXPECT_FALSE(fs::exists(dir.path() / "new"));
}

// A journal in the package folder, its lines between the header and the end.
void putJournal(const fs::path& package, const std::string& lines) {
    Release::put(package / kJournalFile, "update_3_2 journal 1\n" + lines + "end\n");
}

// A journal left in the package folder is followed only below it, and never through a link:
// a path of it that passes through a link, a link where the update keeps its own folders or
// its journal, or a name that leaves the folder stops the recovery before it changes
// anything, and says so. Links where the journal's paths end are moved or removed as
// themselves.
TEST(StagedInstall, RecoveryRefusesAJournalThatLeadsOutOfThePackageFolderAndChangesNothing) {
    using Prepare = void (*)(const fs::path& package, const fs::path& outside);
    struct Case {
        const char* name;
        Prepare installed;    // links that stand in the installed release (none: null)
        Prepare interrupted;  // what an interrupted (or forged) run left
        std::optional<Recovery> recovers;  // none: refused
        const char* named;    // in the message, below the temporary folder
        const char* says;     // in the message too
    };
    const Case cases[] = {
#ifndef _WIN32
        {"roll back: a new file below a linked folder",
         [](const fs::path& p, const fs::path& out) { fs::create_directory_symlink(out, p / "lnk"); },
         [](const fs::path& p, const fs::path&) {
             fs::create_directories(p / kStagingFolder);
             putJournal(p, "phase prepared\nfile 0 lnk/x.txt\n");
         },
         std::nullopt, "Тарвенит/lnk\"", "ссылк"},
        {"roll back: an old file below a linked folder",
         [](const fs::path& p, const fs::path& out) { fs::create_directory_symlink(out, p / "lnk"); },
         [](const fs::path& p, const fs::path&) {
             Release::put(p / kBackupFolder / "lnk" / "x.txt", "backed up x");
             putJournal(p, "phase prepared\nfile 1 lnk/x.txt\n");
         },
         std::nullopt, "Тарвенит/lnk\"", "ссылк"},
        {"roll back: an old file below a linked folder in the backup", nullptr,
         [](const fs::path& p, const fs::path& out) {
             fs::create_directories(p / kBackupFolder);
             fs::create_directory_symlink(out, p / kBackupFolder / "doc");
             putJournal(p, "phase prepared\nfile 1 doc/x.txt\n");
         },
         std::nullopt, "Тарвенит/.update_3_2.backup/doc\"", "ссылк"},
        {"roll forward: a file below a linked folder",
         [](const fs::path& p, const fs::path& out) { fs::create_directory_symlink(out, p / "lnk"); },
         [](const fs::path& p, const fs::path&) {
             Release::put(p / kBackupFolder / "lnk" / "x.txt", "backed up x");
             putJournal(p, "phase committed\nfile 1 lnk/x.txt\n");
         },
         std::nullopt, "Тарвенит/lnk\"", "ссылк"},
        {"the backup folder is a link", nullptr,
         [](const fs::path& p, const fs::path& out) {
             fs::create_directory_symlink(out, p / kBackupFolder);
             putJournal(p, "phase prepared\nfile 1 mirela.exe\n");
         },
         std::nullopt, "Тарвенит/.update_3_2.backup\"", "ссылк"},
        {"the staging folder is a link, a new folder to move back into it", nullptr,
         [](const fs::path& p, const fs::path& out) {
             Release::put(p / "newdir" / "y.txt", "new y");
             fs::create_directory_symlink(out, p / kStagingFolder);
             putJournal(p, "phase prepared\nfolder newdir\n");
         },
         std::nullopt, "Тарвенит/.update_3_2.staging\"", "ссылк"},
        {"the staging folder is a link, no journal", nullptr,
         [](const fs::path& p, const fs::path& out) { fs::create_directory_symlink(out, p / kStagingFolder); },
         std::nullopt, "Тарвенит/.update_3_2.staging\"", "ссылк"},
        {"the journal is a link", nullptr,
         [](const fs::path& p, const fs::path& out) {
             fs::create_directories(p / kStagingFolder);
             Release::put(out / "journal", "update_3_2 journal 1\nphase prepared\nfile 0 keep.txt\nend\n");
             fs::create_symlink(out / "journal", p / kJournalFile);
         },
         std::nullopt, "Тарвенит/.update_3_2.journal\"", "ссылк"},
        {"a well-formed journal beside a linked folder",
         [](const fs::path& p, const fs::path& out) { fs::create_directory_symlink(out, p / "lnk"); },
         [](const fs::path& p, const fs::path&) {
             fs::create_directories(p / kBackupFolder / "doc");
             fs::rename(p / "doc" / "a.txt", p / kBackupFolder / "doc" / "a.txt");
             Release::put(p / "doc" / "a.txt", "new a");
             Release::put(p / "doc" / "new.txt", "new in an old folder");
             fs::create_directories(p / kStagingFolder);
             putJournal(p, "phase prepared\nfile 1 doc/a.txt\nfile 0 doc/new.txt\n");
         },
         Recovery::RolledBack, nullptr, nullptr},
        {"a new file that is itself a link to a file outside", nullptr,
         [](const fs::path& p, const fs::path& out) {
             fs::create_symlink(out / "x.txt", p / "new.txt");
             fs::create_directories(p / kStagingFolder);
             putJournal(p, "phase prepared\nfile 0 new.txt\n");
         },
         Recovery::RolledBack, nullptr, nullptr},
#endif
#ifdef _WIN32
        // Windows takes '\\' for a separator too: the name climbs out of the package folder.
        {"a name that climbs out through backslashes", nullptr,
         [](const fs::path& p, const fs::path&) {
             fs::create_directories(p / kStagingFolder);
             putJournal(p, "phase prepared\nfile 0 ..\\outside\\x.txt\n");
         },
         std::nullopt, "Тарвенит/../outside/x.txt\"", "за пределами папки программы"},
#endif
        {"a well-formed journal", nullptr,
         [](const fs::path& p, const fs::path&) {
             fs::create_directories(p / kBackupFolder);
             fs::rename(p / "mirela.exe", p / kBackupFolder / "mirela.exe");
             Release::put(p / "mirela.exe", "new exe");
             Release::put(p / "newdir" / "y.txt", "new y");
             fs::create_directories(p / kStagingFolder);
             putJournal(p, "phase prepared\nfolder newdir\nfile 1 mirela.exe\n");
         },
         Recovery::RolledBack, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Release r;
        const fs::path outside = r.dir.path() / "outside";
        Release::put(outside / "x.txt", "outside x");
        Release::put(outside / "mirela.exe", "outside exe");
        if (c.installed) c.installed(r.package, outside);
        const FolderSnapshot installed = snapshotOf(r.package);
        c.interrupted(r.package, outside);
        const FolderSnapshot before = snapshotOf(r.package);
        const FolderSnapshot outsideBefore = snapshotOf(outside);

        StagedInstall install(r.packageFolder);
        if (c.recovers) {
            EXPECT_EQ(install.recover(), *c.recovers);
            EXPECT_EQ(snapshotOf(r.package), installed);
        } else {
            std::string message;
            try {
                install.recover();
            } catch (const InstallError& e) {
                message = e.what();
            }
            // Separators as the platform shows them.
            std::replace(message.begin(), message.end(), '\\', '/');
            EXPECT_NE(message.find(c.named), std::string::npos) << message;
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            EXPECT_NE(message.find("не изменены"), std::string::npos) << message;
            EXPECT_EQ(snapshotOf(r.package), before);
        }
        EXPECT_EQ(snapshotOf(outside), outsideBefore);
    }
}

} // namespace
} // namespace upd::install
