// The version resource of both programs, read back from the executables as Windows shows it
// (Explorer's file properties): every name and number is the release identity's. The
// programs are the build's, or those in UPDATE_RELEASE_FOLDER (a release bundle, signed and
// stripped).
#include "app/identity.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace upd {
namespace {

std::wstring wide(const std::string& utf8) {
    const std::u16string u16 = text::toU16(utf8);
    return std::wstring(u16.begin(), u16.end());
}

std::string utf8(const wchar_t* w) {
    const std::wstring s(w);
    return text::fromU16(std::u16string(s.begin(), s.end()));
}

std::wstring programPath(const char* builtAt, const char* name) {
    const wchar_t* folder = _wgetenv(L"UPDATE_RELEASE_FOLDER");
    if (folder && *folder) return std::wstring(folder) + L"\\" + wide(name);
    return wide(builtAt);
}

struct Program {
    std::wstring path;
    std::string fileName;
    std::string description;
};

class VersionResource : public ::testing::TestWithParam<Program> {};

TEST_P(VersionResource, NamesAndNumbersAreTheReleaseIdentitys) {
    const Program& p = GetParam();
    SCOPED_TRACE(p.fileName);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(p.path.c_str(), &ignored);
    ASSERT_NE(size, 0u) << "no version resource, error " << GetLastError();
    std::vector<unsigned char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(p.path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    const TDM dm;
    const DWORD version = MAKELONG(dm.Minor_version(), dm.Major_version());
    EXPECT_EQ(fixed->dwFileVersionMS, version);
    EXPECT_EQ(fixed->dwFileVersionLS, 0u);
    EXPECT_EQ(fixed->dwProductVersionMS, version);
    EXPECT_EQ(fixed->dwProductVersionLS, 0u);

    // Russian, Unicode: the one translation.
    WORD* translation = nullptr;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                               &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(translation[0], 0x0419);
    EXPECT_EQ(translation[1], 1200);

    const std::vector<std::pair<const wchar_t*, std::string>> strings = {
        {L"CompanyName", kPackageName},
        {L"FileDescription", p.description},
        {L"FileVersion", dm.Programm_version()},
        {L"InternalName", p.fileName.substr(0, p.fileName.size() - 4)},
        {L"OriginalFilename", p.fileName},
        {L"ProductName", dm.ProgrammName()},
        {L"ProductVersion", dm.Programm_version()},
    };
    for (const auto& [name, expected] : strings) {
        SCOPED_TRACE(utf8(name));
        wchar_t* value = nullptr;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\041904B0\\") + name;
        ASSERT_TRUE(VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void**>(&value), &length));
        EXPECT_EQ(utf8(value), expected);
    }
}

std::string description(bool console) {
    const TDM dm;
    return "Обновление программы «" + dm.ProgrammName() + "» до версии " + dm.Programm_version() +
           (console ? " (консольный вариант)" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Programs, VersionResource,
    ::testing::Values(Program{programPath(UPDATE_WINDOW_PROGRAM, "update_3_2.exe"), "update_3_2.exe", description(false)},
                      Program{programPath(UPDATE_CONSOLE_PROGRAM, "update_3_2_console.exe"), "update_3_2_console.exe",
                              description(true)}),
    [](const auto& info) { return info.index == 0 ? std::string("Window") : std::string("Console"); });

} // namespace
} // namespace upd
