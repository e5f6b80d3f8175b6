#include "db/odbc_driver_check.h"

#include "db/odbc_api.h"
#include "db/odbc_handle.h"
#include "platform/text.h"

#include <algorithm>

namespace upd::db::odbc {
namespace {

constexpr const wchar_t* kOdbcInst = L"SOFTWARE\\ODBC\\ODBCINST.INI";

std::string utf8(const wchar_t* text, size_t length) {
    return text::fromU16(std::u16string_view(reinterpret_cast<const char16_t*>(text), length));
}

// What the driver manager offers this process.
std::vector<std::string> offeredDrivers(void* environment) {
    static_assert(sizeof(SQLWCHAR) == sizeof(wchar_t));
    std::vector<std::string> names;
    SQLUSMALLINT direction = SQL_FETCH_FIRST;
    for (;;) {
        SQLWCHAR name[1024];
        SQLWCHAR attributes[2];
        SQLSMALLINT nameLength = 0, attributesLength = 0;
        const SQLRETURN rc =
            SQLDriversW(environment, direction, name, 1024, &nameLength, attributes, 2, &attributesLength);
        if (rc == SQL_NO_DATA) break;
        // Only the attributes are cut short by their small buffer; a name as long as this one
        // names no driver the program is set to.
        if (!SQL_SUCCEEDED(rc)) throw errorOf(diagnostics(SQL_HANDLE_ENV, environment), "Не удалось получить список драйверов ODBC.");
        names.push_back(utf8(reinterpret_cast<const wchar_t*>(name), std::clamp<SQLSMALLINT>(nameLength, 0, 1023)));
        direction = SQL_FETCH_NEXT;
    }
    return names;
}

// The drivers an installer registered in one view of ODBCINST.INI: those its "ODBC Drivers"
// list marks "Installed", and those with a key of their own naming the driver's file. Either
// alone is a damaged installation, which the driver manager may not offer.
std::vector<std::string> registeredDrivers(REGSAM view) {
    std::vector<std::string> names;
    HKEY root = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kOdbcInst, 0, KEY_READ | view, &root) != ERROR_SUCCESS) return names;
    HKEY list = nullptr;
    if (RegOpenKeyExW(root, L"ODBC Drivers", 0, KEY_QUERY_VALUE | view, &list) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t name[1024];
            DWORD nameLength = 1024;
            wchar_t data[32];
            DWORD dataBytes = sizeof data, type = 0;
            const LONG rc = RegEnumValueW(list, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataBytes);
            if (rc == ERROR_NO_MORE_ITEMS) break;
            if (rc != ERROR_SUCCESS || type != REG_SZ) continue;  // a longer value is no "Installed"
            const std::string value = utf8(data, std::min<DWORD>(dataBytes / sizeof(wchar_t), 32));
            if (text::equalsIgnoreCase(std::string(value.c_str()), "Installed")) names.push_back(utf8(name, nameLength));
        }
        RegCloseKey(list);
    }
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];  // the longest key name the registry allows, with its terminator
        DWORD nameLength = 256;
        const LONG rc = RegEnumKeyExW(root, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc != ERROR_SUCCESS) continue;
        HKEY driver = nullptr;
        if (RegOpenKeyExW(root, name, 0, KEY_QUERY_VALUE | view, &driver) != ERROR_SUCCESS) continue;
        const bool hasFile = RegQueryValueExW(driver, L"Driver", nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
        RegCloseKey(driver);
        if (hasFile) names.push_back(utf8(name, nameLength));
    }
    RegCloseKey(root);
    return names;
}

REGSAM ownView() { return kProcessBits == 64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }

// A 64-bit process always runs on 64-bit Windows; a 32-bit one has a 64-bit view only there,
// where WOW64 runs it.
bool otherViewExists() {
    if (kProcessBits == 64) return true;
    BOOL wow64 = FALSE;
    return IsWow64Process(GetCurrentProcess(), &wow64) && wow64;
}

} // namespace

DriverSurvey surveyDrivers(void* environment) {
    DriverSurvey survey;
    survey.offered = offeredDrivers(environment);
    survey.ownView = registeredDrivers(ownView());
    if (otherViewExists()) survey.otherView = registeredDrivers(ownView() == KEY_WOW64_64KEY ? KEY_WOW64_32KEY : KEY_WOW64_64KEY);
    return survey;
}

} // namespace upd::db::odbc
