// The lock between processes, and what the system does when its holder is terminated. The
// holder is this test program itself, started again with the lock's path in its environment.
#include "platform/lock_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace upd::files {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

constexpr const wchar_t* kHoldVariable = L"UPDATE_TEST_HOLD_LOCK";

// A path as the platform layer takes it: UTF-8.
std::string utf8(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// In the started copy: takes the lock, says so with a file beside it, and holds it until
// the test terminates the process. Runs before the tests would.
const bool holding = [] {
    wchar_t path[32768];
    const DWORD length = GetEnvironmentVariableW(kHoldVariable, path, 32768);
    if (length == 0 || length >= 32768) return false;
    const fs::path lockPath(std::wstring(path, length));
    static LockFile lock;
    bool taken = false;
    if (lock.tryTake(utf8(lockPath), taken) || !taken) ExitProcess(2);
    testing::writeFile(fs::path(lockPath).concat(".held"), "");
    for (;;) Sleep(INFINITE);
}();

TEST(LockFileProcess, AnotherProcessIsRefusedUntilTheHolderIsTerminated) {
    TempDir dir;
    const std::string path = utf8(dir / ".lock");
    wchar_t self[32768];
    const DWORD selfLength = GetModuleFileNameW(nullptr, self, 32768);
    ASSERT_GT(selfLength, 0u);
    ASSERT_TRUE(SetEnvironmentVariableW(kHoldVariable, (dir / ".lock").wstring().c_str()));
    std::wstring commandLine = L"\"" + std::wstring(self, selfLength) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION child{};
    const BOOL started =
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &child);
    SetEnvironmentVariableW(kHoldVariable, nullptr);
    ASSERT_TRUE(started);
    CloseHandle(child.hThread);

    // Until the holder says it holds the lock, or has ended without (a failure).
    bool held = false;
    while (!(held = fs::exists(dir / ".lock.held")) && WaitForSingleObject(child.hProcess, 20) == WAIT_TIMEOUT) {
    }
    if (!held) {
        CloseHandle(child.hProcess);
        FAIL() << "the holder ended without taking the lock";
    }

    LockFile lock;
    bool taken = true;
    EXPECT_FALSE(lock.tryTake(path, taken));
    EXPECT_FALSE(taken);

    ASSERT_TRUE(TerminateProcess(child.hProcess, 9));
    ASSERT_EQ(WaitForSingleObject(child.hProcess, INFINITE), WAIT_OBJECT_0);
    CloseHandle(child.hProcess);
    // The system closed the holder's file, and with it removed it.
    EXPECT_FALSE(fs::exists(dir / ".lock"));
    ASSERT_FALSE(lock.tryTake(path, taken));
    EXPECT_TRUE(taken);
    lock.release();
    EXPECT_FALSE(fs::exists(dir / ".lock"));
}

} // namespace
} // namespace upd::files
