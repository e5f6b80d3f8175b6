/*
 * End-to-end tests of what one press of the update button does, each run against a fresh
 * UpdateFixture installation. A press reads the mirela registry values, checks the database, the
 * program and its version, unpacks the archive into the package folder, then writes
 * ProgrammVersion 3.2 under three registry keys. Each test checks the resulting log lines in
 * ListBox1, the dialogs shown, files on disk, the registry file, the button states and
 * lastUpdateOutcome. The stop cases and the version gate are parameterized tables, and other tests
 * change the archive, the registry or the folders before pressing.
 */
#include "support/update_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace upd;
using upd::testing::FormFixture;
using upd::testing::Installation;
using upd::testing::UpdateFixture;
using upd::testing::readFile;
using upd::testing::writeFile;

namespace {

namespace fs = std::filesystem;

// Builds the whole expected log of a successful press: a blank line, the start line naming the
// folder, one line per archive entry in archive order, then the fixed closing lines for copying
// and the registry.
std::vector<std::string> successLog(const std::string& packageFolder, const std::vector<std::string>& entries) {
    std::vector<std::string> lines = {"", "Начинаю распаковку файлов в папку: " + packageFolder};
    lines.insert(lines.end(), entries.begin(), entries.end());
    lines.insert(lines.end(), {"Копирование файлов завершено", "", "", "Обновляем записи реестра...", "",
                               "Процедура обновления успешно завершена..."});
    return lines;
}

const std::vector<std::string> kSampleLog = {
    "Кордеваль/", "Кордеваль/Шаблоны/", "Кордеваль/Шаблоны/Договор 1.rtf", "Кордеваль/readme.txt",
    "Веспер/mirela.exe", "top.dll"};

TEST(UpdateSequence, SuccessfulUpdateUnpacksLogsAndRecordsTheRelease) {
    UpdateFixture u;
    ASSERT_TRUE(u.press());
    EXPECT_EQ(u.log(), successLog(u.inst.packageFolder, kSampleLog));
    // The list box selects its last line, so after a success the selection index equals the log
    // size minus one.
    EXPECT_EQ(u.form().ListBox1.selected(), u.log().size() - 1);
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::Success);
    EXPECT_TRUE(u.f.dialogs.shown.empty());

    EXPECT_EQ(readFile(u.inst.packageFolder + "Кордеваль/Шаблоны/Договор 1.rtf"), std::string(3000, 'a') + "Договор");
    EXPECT_EQ(readFile(u.inst.packageFolder + "top.dll"), std::string(5000, '\x07'));
    EXPECT_EQ(readFile(u.inst.installFolder + "mirela.exe"), "new shell program");

    auto file = parseRegFile(readFile(u.inst.registryPath), u.inst.registryPath);
    for (const char* section : {"mirela", "Lornet", "Varsel"}) {
        auto* key = file.findKey(std::string("HKEY_CURRENT_USER\\Software\\") + section);
        ASSERT_NE(key, nullptr) << section;
        auto v = std::find_if(key->values.begin(), key->values.end(),
                              [](const RegFileValue& x) { return x.name == "ProgrammVersion"; });
        ASSERT_NE(v, key->values.end()) << section;
        EXPECT_EQ(v->value.type, RegType::Sz);
        // ProgrammVersion is stored as REG_SZ in UTF-16 little-endian: "3.2" takes six bytes, and
        // two more zero bytes end the string.
        EXPECT_EQ(v->value.data, (std::vector<uint8_t>{'3', 0, '.', 0, '2', 0, 0, 0})) << section;
    }
    // ProgrammPath under mirela keeps the installation folder after the update.
    EXPECT_EQ(u.f.registryValue("mirela", "ProgrammPath"), u.inst.installFolder);

    EXPECT_TRUE(u.form().Button1.Enabled());
    EXPECT_FALSE(u.form().Button3.Enabled());
    // The progress bar ends at 100 after a full run.
    EXPECT_EQ(u.form().ProgressBar1.position(), 100);
}

// One way the pre-update checks stop the press before anything is unpacked.
struct StopCase {
    const char* name;
    std::string mirelaValues;  // registry values; {install} stands for the installation folder
    std::string box;           // expected box text ("" for the question)
    std::string caption;
    UpdateOutcome outcome;
};

std::string fill(std::string s, const std::string& install) {
    // Replaces each "{install}" (9 characters) in turn until none is left, so a value may use it
    // more than once.
    for (size_t at; (at = s.find("{install}")) != std::string::npos;) s.replace(at, 9, install);
    return s;
}

// Runs LeaveDiskRegistryAndLogUnchanged once per StopCase.
class UpdateStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(UpdateStops, LeaveDiskRegistryAndLogUnchanged) {
    const auto& c = GetParam();
    UpdateFixture u;
    // "false" + "mirela.exe" is a relative path: give it a file in the current folder so that
    // the check of the installation folder itself is reached.
    const fs::path cwd = fs::current_path();
    fs::current_path(u.inst.dir.path());
    writeFile(u.inst.dir / "falsemirela.exe", "x");
    u.inst.setRegistry(fill(c.mirelaValues, u.inst.installFolder));
    const std::string registryBefore = readFile(u.inst.registryPath);
    // Only the version question takes an answer; No refuses it, and the other cases show a plain
    // box that needs none.
    u.f.dialogs.messageAnswers = {DialogResult::No};

    // EXPECT rather than ASSERT, so the current folder is always restored on the next line.
    EXPECT_TRUE(u.press());
    fs::current_path(cwd);

    // Exactly one box is shown per stop case, and nothing reaches the log, the registry or the
    // package folder.
    ASSERT_EQ(u.f.dialogs.messages().size(), 1u);
    const auto m = u.f.dialogs.messages()[0];
    EXPECT_EQ(m.text, c.box);
    EXPECT_EQ(m.caption, c.caption);
    EXPECT_TRUE(u.log().empty());
    EXPECT_EQ(readFile(u.inst.registryPath), registryBefore);
    EXPECT_FALSE(fs::exists(u.inst.packageFolder + "top.dll"));
    EXPECT_EQ(readFile(u.inst.installFolder + "mirela.exe"), "old shell program");
    // Both buttons stay enabled after a stop, so the user can press again.
    EXPECT_TRUE(u.form().Button3.Enabled());
    EXPECT_TRUE(u.form().Button1.Enabled());
    EXPECT_EQ(u.form().lastUpdateOutcome, c.outcome);
}

// Compared byte for byte with the box text, including the CRLF inside it.
const std::string kVersionBox =
    "Не определена версия программы. Во избежание ошибок обновление\r\nобновление проведено не будет! Пожалуйста, "
    "запустите, а затем закройте Мирела!";

// The cases: an install path whose database is missing, no install path at all, a database path
// that is a folder, no program file, a missing or empty version, version 3.0 (asked about and
// refused), and no ProgrammPath, which reaches the install-folder check through the relative
// "false" path.
INSTANTIATE_TEST_SUITE_P(
    Cases, UpdateStops,
    ::testing::Values(
        StopCase{"DatabaseMissing", "\"ProgrammPath\"=\"{install}missing/\"\r\n\"ProgrammVersion\"=\"3.1\"\r\n",
                 "Не найдена база данных Мирела!", "Ошибка", UpdateOutcome::DatabaseMissing},
        StopCase{"NoInstallFolderMeansNoDatabase", "\"ProgrammVersion\"=\"3.1\"\r\n",
                 "Не найдена база данных Мирела!", "Ошибка", UpdateOutcome::DatabaseMissing},
        StopCase{"DatabasePathIsAFolder",
                 "\"ProgrammPath\"=\"{install}\"\r\n\"MainBasePath\"=\"{install}base\"\r\n\"ProgrammVersion\"=\"3.1\"\r\n",
                 "Не найдена база данных Мирела!", "Ошибка", UpdateOutcome::DatabaseMissing},
        StopCase{"ProgramMissing",
                 "\"ProgrammPath\"=\"{install}base/\"\r\n\"MainBasePath\"=\"{install}base/MainBase.accdb\"\r\n"
                 "\"ProgrammVersion\"=\"3.1\"\r\n",
                 "Программа не найдена! Повторите попытку!", "Ошибка", UpdateOutcome::ProgramMissing},
        StopCase{"VersionMissing", "\"ProgrammPath\"=\"{install}\"\r\n", kVersionBox, "Внимание",
                 UpdateOutcome::VersionUnknown},
        StopCase{"VersionEmpty", "\"ProgrammPath\"=\"{install}\"\r\n\"ProgrammVersion\"=\"\"\r\n", kVersionBox,
                 "Внимание", UpdateOutcome::VersionUnknown},
        StopCase{"VersionRefused", "\"ProgrammPath\"=\"{install}\"\r\n\"ProgrammVersion\"=\"3.0\"\r\n",
                 "Версия вашей программы (3.0) не корректна! Необходимо предварительно  обновить программу до "
                 "версии 3.1. Продолжить?",
                 kConfirmCaption, UpdateOutcome::VersionRefused},
        StopCase{"InstallFolderFalse",
                 "\"MainBasePath\"=\"{install}base/MainBase.accdb\"\r\n\"ProgrammVersion\"=\"3.1\"\r\n",
                 "Не найден каталог установки программы. Запустите Мирела и модули!  Затем снова попытайтесь "
                 "установить обновление.",
                 "Внимание!", UpdateOutcome::InstallFolderUnknown}),
    [](const auto& info) { return std::string(info.param.name); });

// A registry version and whether the press must ask before updating.
struct VersionCase {
    const char* name;
    const char* version;
    bool asks;
};

class VersionGate : public ::testing::TestWithParam<VersionCase> {};

// With Yes answered, every version goes on to a full success; only the question differs.
TEST_P(VersionGate, AsksOnlyForOtherReleasesAndYesGoesOn) {
    const auto& c = GetParam();
    // The fixture is built with the version under test instead of the default.
    UpdateFixture u(c.version);
    u.f.dialogs.messageAnswers = {DialogResult::Yes};
    ASSERT_TRUE(u.press());
    EXPECT_EQ(u.f.dialogs.messages().size(), c.asks ? 1u : 0u);
    if (c.asks) {
        const auto m = u.f.dialogs.messages()[0];
        EXPECT_EQ(m.buttons, DialogButtons::YesNo);
        // The question defaults to its first button.
        EXPECT_EQ(m.defaultButton, 0);
        // The box quotes the registry version verbatim inside parentheses.
        EXPECT_NE(m.text.find(std::string("(") + c.version + ")"), std::string::npos);
    }
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::Success);
    EXPECT_EQ(u.log().back(), "Процедура обновления успешно завершена...");
}

// Only exactly "3.1" or "3.2" passes silently; "3.10", a trailing space and a comma all ask, so
// the version is compared as text, not as a number.
INSTANTIATE_TEST_SUITE_P(Cases, VersionGate,
                         ::testing::Values(VersionCase{"Previous", "3.1", false}, VersionCase{"Same", "3.2", false},
                                           VersionCase{"Older", "3.0", true}, VersionCase{"TenIsNotOne", "3.10", true},
                                           VersionCase{"TrailingSpace", "3.2 ", true},
                                           VersionCase{"Comma", "3,1", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// When the installation folder is named "Веспер" in any letter case (here "вЕСПЕР/"), the package
// folder is its parent.
TEST(UpdateSequence, PackageFolderDropsTheShellFolderIgnoringCase) {
    UpdateFixture u;
    const std::string lower = u.inst.packageFolder + "вЕСПЕР/";
    fs::rename(u.inst.installFolder, lower);
    u.inst.setRegistry("\"ProgrammPath\"=\"" + lower + "\"\r\n\"ProgrammVersion\"=\"3.1\"\r\n");
    ASSERT_TRUE(u.press());
    EXPECT_EQ(u.log()[1], "Начинаю распаковку файлов в папку: " + u.inst.packageFolder);
    EXPECT_TRUE(fs::exists(u.inst.packageFolder + "top.dll"));
}

// A folder with any other name is itself the package folder, so the archive lands inside it.
TEST(UpdateSequence, OtherFolderNameIsUsedUnchanged) {
    UpdateFixture u;
    const std::string other = u.inst.packageFolder + "Shell/";
    fs::rename(u.inst.installFolder, other);
    u.inst.setRegistry("\"ProgrammPath\"=\"" + other + "\"\r\n\"ProgrammVersion\"=\"3.1\"\r\n");
    ASSERT_TRUE(u.press());
    EXPECT_TRUE(fs::exists(other + "top.dll"));
}

// A missing archive stops after the start line, with no dialog, and leaves the registry unchanged.
TEST(UpdateSequence, MissingArchiveStopsWithALogLine) {
    UpdateFixture u;
    fs::remove(u.inst.archivePath);
    const std::string registryBefore = readFile(u.inst.registryPath);
    ASSERT_TRUE(u.press());
    EXPECT_EQ(u.log(), (std::vector<std::string>{"", "Начинаю распаковку файлов в папку: " + u.inst.packageFolder,
                                                 "Ошибка распаковки: не найден файл архива"}));
    EXPECT_TRUE(u.f.dialogs.shown.empty());
    EXPECT_EQ(readFile(u.inst.registryPath), registryBefore);
    EXPECT_TRUE(u.form().Button3.Enabled());
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::ArchiveMissing);
}

// An archive of 4096 'x' bytes is unreadable: the press fails with one box, and a later press with
// the good archive must then succeed.
TEST(UpdateSequence, ForeignArchiveFailsThenASecondPressStartsAfresh) {
    UpdateFixture u;
    const std::string good = readFile(u.inst.archivePath);
    writeFile(u.inst.archivePath, std::string(4096, 'x'));
    const std::string registryBefore = readFile(u.inst.registryPath);
    ASSERT_TRUE(u.press());
    ASSERT_EQ(u.f.dialogs.messages().size(), 1u);
    EXPECT_EQ(u.f.dialogs.messages()[0].text, "Ошибка обновления!");
    EXPECT_EQ(u.f.dialogs.messages()[0].caption, "Неудачно!");
    // Five lines: blank, start, blank, the error with its native code, and the line saying
    // installed files were left as they were.
    ASSERT_EQ(u.log().size(), 5u);
    EXPECT_EQ(u.log()[2], "");
    EXPECT_EQ(u.log()[3].rfind("Ошибка: ", 0), 0u) << u.log()[3];
    EXPECT_NE(u.log()[3].find(" - Native error: 000"), std::string::npos) << u.log()[3];
    EXPECT_EQ(u.log()[4], "Установленные файлы оставлены без изменений.");
    EXPECT_EQ(u.form().ListBox1.selected(), 4u);
    EXPECT_EQ(readFile(u.inst.registryPath), registryBefore);
    EXPECT_TRUE(u.form().Button3.Enabled());
    EXPECT_TRUE(u.form().Button1.Enabled());
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::ArchiveError);

    writeFile(u.inst.archivePath, good);
    ASSERT_TRUE(u.press());
    const auto log = u.log();
    // The log keeps the first press's five lines; from index 5 on, the second press's log must
    // equal a complete success log.
    const auto again = std::vector<std::string>(log.begin() + 5, log.end());
    EXPECT_EQ(again, successLog(u.inst.packageFolder, kSampleLog));
    EXPECT_EQ(u.f.registryValue("Varsel", "ProgrammVersion"), "3.2");
}

TEST(UpdateSequence, UnwritableRegistryLogsTheAccessError) {
    UpdateFixture u;
    // A folder where the lock file would go means the lock can never be taken, so every registry
    // write fails.
    fs::create_directories(u.inst.registryPath + ".lock");  // no lock can be taken: every write fails
    ASSERT_TRUE(u.press());
    const auto log = u.log();
    ASSERT_GE(log.size(), 5u);
    // Unpacking completed, so only the last five lines show the registry step and its error.
    EXPECT_EQ(std::vector<std::string>(log.end() - 5, log.end()),
              (std::vector<std::string>{"", "Обновляем записи реестра...", "", "Ошибка доступа к реестру...",
                                        "Ошибка: Failed to create key mirela"}));
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::RegistryError);
    // Unlike the other failures, Button3 stays disabled after a registry error.
    EXPECT_FALSE(u.form().Button3.Enabled());
    // The version stays 3.1 because no write went through.
    EXPECT_EQ(u.f.registryValue("mirela", "ProgrammVersion"), "3.1");
}

TEST(UpdateSequence, NonTextVersionReachesTheErrorDisplay) {
    UpdateFixture u;
    // A DWORD where text is expected makes press() return false and shows an error box naming the
    // value, before anything is logged.
    u.inst.setRegistry("\"ProgrammPath\"=\"" + u.inst.installFolder + "\"\r\n\"ProgrammVersion\"=dword:00000003\r\n");
    EXPECT_FALSE(u.press());
    ASSERT_EQ(u.f.dialogs.messages().size(), 1u);
    EXPECT_EQ(u.f.dialogs.messages()[0].text, "Invalid data type for 'ProgrammVersion'");
    EXPECT_EQ(u.f.dialogs.messages()[0].icon, DialogIcon::Error);
    EXPECT_TRUE(u.log().empty());
}

TEST(UpdateSequence, ControlsAreHeldWhileTheUnpackRuns) {
    UpdateFixture u;
    bool sawBusy = false, secondPressIgnored = true;
    // The pump's idle callback runs while the extraction is in progress; it acts only once the
    // form reports busy.
    u.f.pump.onIdle = [&] {
        if (!u.form().busy()) return;
        sawBusy = true;
        EXPECT_FALSE(u.form().Button3.Enabled());
        EXPECT_FALSE(u.form().Button1.Enabled());
        const size_t before = u.form().ListBox1.size();
        // Clicking directly while busy must add no log lines; secondPressIgnored starts true and
        // any growth of the list box makes it false.
        u.form().Button3Click();  // a click dispatched in the middle of the extraction
        secondPressIgnored = secondPressIgnored && u.form().ListBox1.size() == before;
    };
    ASSERT_TRUE(u.press());
    EXPECT_TRUE(sawBusy);
    EXPECT_TRUE(secondPressIgnored);
    // The held clicks leave the final log identical to an undisturbed run.
    EXPECT_EQ(u.log(), successLog(u.inst.packageFolder, kSampleLog));
}

} // namespace

namespace {

TEST(UpdateSequence, ANameWithALineBreakCannotForgeALogLine) {
    const std::string forged = "Процедура обновления успешно завершена...";
    auto entries = upd::testing::sampleEntries();
    // An entry name holding a line break followed by the success line, which could otherwise pass
    // for the real one in the log.
    entries.push_back({"evil\n" + forged, "x", false});
    UpdateFixture u;
    u.inst.writeArchive(entries);
    // Any box shown during this press is answered with Abort.
    u.f.dialogs.messageAnswers = {DialogResult::Abort};
    ASSERT_TRUE(u.press());
    const auto log = u.log();
    const bool succeeded = u.form().lastUpdateOutcome == UpdateOutcome::Success;
    // The success line appears once only if the update really succeeded, and never otherwise.
    EXPECT_EQ(std::count(log.begin(), log.end(), forged), succeeded ? 1 : 0);
    // The break shows as the two characters backslash and n inside one log line.
    EXPECT_NE(std::find(log.begin(), log.end(), "evil\\n" + forged), log.end());
    for (const std::string& line : log) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

} // namespace

namespace {

// Russian names carry initials: a folder "Иванов И.И." is made as "Иванов И.И", as Windows
// makes it, and the update installs it under that name on every platform; the log shows the
// entry as the archive names it. A second entry naming the same file with the same content
// is no conflict.
TEST(UpdateSequence, AFolderNameEndingWithADotInstallsAsWindowsStoresIt) {
    auto entries = upd::testing::sampleEntries();
    entries.push_back({"Фото/Иванов И.И./", "", false});
    entries.push_back({"Фото/Иванов И.И./снимок.txt", "снимок", true});
    entries.push_back({"Фото/Иванов И.И/снимок.txt", "снимок", false});
    UpdateFixture u;
    u.inst.writeArchive(entries);
    ASSERT_TRUE(u.press());

    std::vector<std::string> logged = kSampleLog;
    // Each of the three new entries is logged under its archive name, trailing dot included.
    logged.insert(logged.end(), {"Фото/Иванов И.И./", "Фото/Иванов И.И./снимок.txt", "Фото/Иванов И.И/снимок.txt"});
    EXPECT_EQ(u.log(), successLog(u.inst.packageFolder, logged));
    EXPECT_EQ(u.form().lastUpdateOutcome, UpdateOutcome::Success);
    EXPECT_EQ(readFile(u.inst.packageFolder + "Фото/Иванов И.И/снимок.txt"), "снимок");
    // No folder with the trailing dot exists; both entries land in "Иванов И.И".
    EXPECT_FALSE(fs::exists(u.inst.packageFolder + "Фото/Иванов И.И."));
    EXPECT_EQ(u.f.registryValue("mirela", "ProgrammVersion"), "3.2");
}

} // namespace
