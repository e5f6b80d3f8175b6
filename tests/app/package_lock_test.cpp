// One run at a time in a package folder: the update, and the catalogue steps that write
// there, take the folder's lock before they look at anything in it. A run that finds it held
// waits, then says so and changes nothing; what a live run is doing is never taken for what
// a crash left.
#include "app/step_catalogue.h"
#include "install/package_lock.h"
#include "install/staged_install.h"
#include "support/folder_snapshot.h"
#include "support/update_fixture.h"

#include <gtest/gtest.h>

using namespace upd;
using upd::testing::FolderSnapshot;
using upd::testing::FormFixture;
using upd::testing::snapshotOf;
using upd::testing::UpdateFixture;
using upd::testing::readFile;
using upd::testing::writeFile;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kRunningText =
    "Обновление этой программы уже выполняется другой копией программы обновления. Дождитесь его завершения!";

// What a live run has in the package folder while it extracts.
void extractingRun(UpdateFixture& u) {
    writeFile(u.inst.packageFolder + "top.dll", "old library");
    writeFile(u.inst.packageFolder + install::kStagingFolder + "/top.dll", "being extracted");
    writeFile(u.inst.packageFolder + install::kStagingFolder + "/Кордеваль/readme.txt", "being extracted");
}

TEST(PackageLock, AnUpdateAgainstAHeldFolderWaitsThenChangesNothing) {
    UpdateFixture u;
    extractingRun(u);
    install::PackageLock other;
    ASSERT_TRUE(other.take(u.inst.packageFolder, 0ms));
    const FolderSnapshot before = snapshotOf(u.inst.packageFolder);
    const std::string registryBefore = readFile(u.inst.registryPath);
    // The window keeps drawing itself while it waits, with nothing to start a second run.
    int looks = 0;
    u.f.pump.onIdle = [&] {
        ++looks;
        EXPECT_TRUE(u.form().busy());
        EXPECT_FALSE(u.form().Button3.Enabled());
        EXPECT_FALSE(u.form().Button1.Enabled());
    };
    u.form().packageLockWait = 1s;

    ASSERT_TRUE(u.press());
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::UpdateRunning);
    EXPECT_GE(looks, 1);
    ASSERT_EQ(u.f.dialogs.messages().size(), 1u);
    EXPECT_EQ(u.f.dialogs.messages()[0].text, kRunningText);
    EXPECT_EQ(u.f.dialogs.messages()[0].caption, "Внимание!");
    EXPECT_EQ(u.log(), (std::vector<std::string>{"", "Начинаю распаковку файлов в папку: " + u.inst.packageFolder}));
    EXPECT_EQ(snapshotOf(u.inst.packageFolder), before);  // the other run's staged files included
    EXPECT_EQ(readFile(u.inst.registryPath), registryBefore);
    EXPECT_TRUE(u.form().Button3.Enabled());
    EXPECT_TRUE(u.form().Button1.Enabled());
    EXPECT_TRUE(other.held());

    // Once the other run has ended without finishing, its staged files are a crash's leftovers.
    other.release();
    u.f.pump.onIdle = nullptr;
    ASSERT_TRUE(u.press());
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::Success);
    const auto log = u.log();
    EXPECT_NE(std::find(log.begin(), log.end(), "Удалены временные файлы прерванного обновления"), log.end());
    EXPECT_EQ(readFile(u.inst.packageFolder + "top.dll"), std::string(5000, '\x07'));
    for (const char* name : {install::kStagingFolder, install::kLockFile})
        EXPECT_FALSE(fs::exists(u.inst.packageFolder + name)) << name;
}

TEST(PackageLock, AnUpdateThatWaitsGoesOnWhenTheOtherRunEnds) {
    UpdateFixture u;
    auto other = std::make_unique<install::PackageLock>();
    ASSERT_TRUE(other->take(u.inst.packageFolder, 0ms));
    int looks = 0;
    u.f.pump.onIdle = [&] {
        if (++looks > 1) return;
        // Still waiting: nothing written into the package folder yet.
        EXPECT_FALSE(fs::exists(u.inst.packageFolder + install::kStagingFolder));
        other.reset();  // the other run ends while this one waits
    };

    ASSERT_TRUE(u.press());
    EXPECT_GE(looks, 1);
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::Success);
    EXPECT_TRUE(u.f.dialogs.messages().empty());
    EXPECT_EQ(readFile(u.inst.installFolder + "mirela.exe"), "new shell program");
    EXPECT_EQ(u.f.registryValue("mirela", "ProgrammVersion"), "3.2");
    EXPECT_FALSE(fs::exists(u.inst.packageFolder + install::kLockFile));
}

TEST(PackageLock, ALockFileThatCannotBeMadeFailsTheUpdateWithItsName) {
    UpdateFixture u;
    writeFile(u.inst.packageFolder + install::kLockFile + "/inside", "a folder in the way");
    const FolderSnapshot before = snapshotOf(u.inst.packageFolder);

    ASSERT_TRUE(u.press());
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::ArchiveError);
    const auto log = u.log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].rfind("Ошибка: Не удалось создать файл", 0), 0u) << log[log.size() - 2];
    EXPECT_NE(log[log.size() - 2].find(install::kLockFile), std::string::npos);
    EXPECT_EQ(log.back(), "Установленные файлы оставлены без изменений.");
    EXPECT_EQ(snapshotOf(u.inst.packageFolder), before);
}

struct StepCase {
    const char* step;
    StepResult whileHeld;
    void (TfmMain::*button)();  // the window's own hidden button for the step, if any
    bool fromButton;
};

// The steps that write into the package folder wait for it as the update does, started from
// the catalogue or from the window's hidden button alike; the others never look at its lock.
TEST(PackageLock, CatalogueStepsWritingIntoThePackageFolderWaitForIt) {
    for (const StepCase& c : {StepCase{"TransferAdress", StepResult::UpdateRunning, nullptr, false},
                              StepCase{"Button5Click", StepResult::UpdateRunning, nullptr, false},
                              StepCase{"Button5Click", StepResult::UpdateRunning, &TfmMain::Button5Click, true},
                              StepCase{"Button4Click", StepResult::Completed, nullptr, false},
                              StepCase{"Button4Click", StepResult::Completed, &TfmMain::Button4Click, true}}) {
        SCOPED_TRACE(std::string(c.step) + (c.fromButton ? " (the window's button)" : " (the catalogue)"));
        FormFixture f;
        const std::string package = f.dir.folder() + "install/";
        fs::create_directories(package + "Веспер/OtherBase");
        f.setRegistry("[HKEY_CURRENT_USER\\Software\\mirela]\r\n\"ProgrammPath\"=\"" + package + "Веспер/\"\r\n");
        // The fixed folders of the hidden buttons, with a module folder to clean.
        const std::string root = f.dir.folder() + "root/";
        writeFile(root + "Тарвенит/ДопСпециальности/doc/old.txt", "old");
        f.form->maintenance.setMaintenanceRoot(root);
        f.form->packageLockWait = 0ms;
        install::PackageLock other;
        ASSERT_TRUE(other.take(package, 0ms));
        const FolderSnapshot before = snapshotOf(f.dir.path());

        if (c.fromButton) {
            (*f.form.*c.button)();
        } else {
            const CatalogueStep* step = findCatalogueStep(c.step);
            ASSERT_NE(step, nullptr);
            EXPECT_EQ(runCatalogueStep(*f.form, *step), c.whileHeld);
        }
        if (c.whileHeld == StepResult::UpdateRunning) {
            EXPECT_EQ(snapshotOf(f.dir.path()), before);
            ASSERT_EQ(f.dialogs.messages().size(), 1u);
            EXPECT_EQ(f.dialogs.messages()[0].text, kRunningText);
        } else {
            EXPECT_TRUE(f.dialogs.messages().empty());
        }
    }
}

} // namespace
