// The console program on Windows when Access's driver is registered only for programs of the
// other bitness (a 64-bit Office's engine seen from this 32-bit program, or the mirror case
// from a 64-bit build): UpdateBase_QN says so, exits with code 13 and leaves every database
// file as it was. The driver's keys are written into the test's Wine prefix and removed after.
#include "db/access_sql_translation.h"
#include "db/odbc_connection_string.h"
#include "db/sqlite_engine.h"
#include "support/folder_snapshot.h"
#include "support/temp_dir.h"
#include "support/win32_odbc_registration.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;
using upd::testing::TempDir;

std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::wstring wide(const std::string& utf8Text) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), static_cast<int>(utf8Text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8Text.data(), static_cast<int>(utf8Text.size()), out.data(), units);
    return out;
}

// The console program of this build, beside the test programs' folder.
fs::path consoleProgram() {
    wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, 32768);
    return fs::path(std::wstring(self, length)).parent_path().parent_path() / "console" / "update_3_2_console.exe";
}

void makeBase(const fs::path& path, const std::string& script) {
    auto session = upd::db::sqlite::createDatabase(utf8(path), "");
    for (const std::string& statement : upd::db::sqlite::splitScript(script)) session->execute(statement);
}

HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

struct ConsoleRun {
    DWORD code = 0;
    std::string out, err;
};

// The program with `arguments`, in `folder`, its output and errors into files of `dir`.
ConsoleRun run(const fs::path& program, const std::wstring& arguments, const fs::path& folder, const TempDir& dir) {
    HANDLE in = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out = inheritable(dir / "stdout", GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = inheritable(dir / "stderr", GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    std::wstring commandLine = L"\"" + program.wstring() + L"\" " + arguments;
    PROCESS_INFORMATION child{};
    const BOOL started = CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        folder.c_str(), &startup, &child);
    CloseHandle(in);
    CloseHandle(out);
    CloseHandle(err);
    ConsoleRun r;
    if (!started) {
        r.code = 0xFFFFFFFF;
        return r;
    }
    CloseHandle(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    GetExitCodeProcess(child.hProcess, &r.code);
    CloseHandle(child.hProcess);
    r.out = upd::testing::readFile(dir / "stdout");
    r.err = upd::testing::readFile(dir / "stderr");
    return r;
}

TEST(ConsoleAccessDriver, RegisteredOnlyForTheOtherBitnessStopsUpdateBaseQnBeforeAnyFileIsTouched) {
    if (!upd::testing::otherRegistryViewExists()) GTEST_SKIP() << "32-bit Windows has one registry view";
    const std::string driver = upd::db::odbc::kAccessDriver;
    const std::wstring wideDriver = wide(driver);
    // The prefix must not have Access's driver of its own: the registration below is removed after.
    for (const REGSAM view : {upd::testing::ownRegistryView(), upd::testing::otherRegistryView()}) {
        HKEY key = nullptr;
        const std::wstring path = L"SOFTWARE\\ODBC\\ODBCINST.INI\\" + wideDriver;
        ASSERT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ | view, &key), ERROR_SUCCESS)
            << "this Wine prefix has Access's driver";
    }

    TempDir dir;
    const fs::path updater = dir / "updater";
    fs::create_directories(updater / "res");
    fs::create_directories(updater / "in");
    fs::create_directories(updater / "out");
    fs::copy_file(consoleProgram(), updater / "update_3_2.exe");
    makeBase(updater / "res" / "MainBase.accdb", "CREATE TABLE car (car_id INTEGER, car_name VARCHAR(50));");
    makeBase(updater / "in" / "Avtoshkola.accdb",
             "CREATE TABLE car (car_id INTEGER, car_name VARCHAR(50)); INSERT INTO car VALUES (1, 'ВАЗ');");
    const upd::testing::FolderSnapshot before = upd::testing::snapshotOf(updater);

    ConsoleRun r;
    {
        const upd::testing::OdbcRegistration registration(wideDriver, upd::testing::otherRegistryView(), {});
        ASSERT_TRUE(registration.ok());
        r = run(updater / "update_3_2.exe",
                L"--console --registry \"" + (dir / "registry.reg").wstring() + L"\" --step UpdateBase_QN --open \"" +
                    (updater / "in" / "Avtoshkola.accdb").wstring() + L"\" --db-engine odbc --odbc-driver \"" + wideDriver +
                    L"\"",
                updater, dir);
    }
    const std::string bits = std::to_string(upd::db::odbc::kProcessBits);
    const std::string otherBits = upd::db::odbc::kProcessBits == 64 ? "32" : "64";
    EXPECT_EQ(r.code, 13u) << r.out << r.err;
    EXPECT_NE(r.err.find("Драйвер Microsoft Access '" + driver + "' установлен только для " + otherBits +
                         "-разрядных программ, а эта программа " + bits + "-разрядная"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("База данных не изменена."), std::string::npos) << r.err;
    EXPECT_TRUE(upd::testing::snapshotOf(updater) == before);
}

} // namespace
