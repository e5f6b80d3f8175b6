// An ODBC driver registered in one registry view of ODBCINST.INI for as long as the object
// lives, as an installer registers it: a value "Installed" in the "ODBC Drivers" list and a
// key of its own naming the driver's file. For the Windows tests of the driver check (Wine
// lets a test write HKEY_LOCAL_MACHINE without administrator rights).
#pragma once

#include "db/odbc_driver_check.h"

#include <windows.h>

#include <string>

namespace upd::testing {

// This process's own registry view, and the other bitness' one.
inline REGSAM ownRegistryView() { return db::odbc::kProcessBits == 64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY; }
inline REGSAM otherRegistryView() { return db::odbc::kProcessBits == 64 ? KEY_WOW64_32KEY : KEY_WOW64_64KEY; }

// False on 32-bit Windows, which has one view only.
inline bool otherRegistryViewExists() {
    BOOL wow64 = FALSE;
    return db::odbc::kProcessBits == 64 || (IsWow64Process(GetCurrentProcess(), &wow64) && wow64);
}

class OdbcRegistration {
public:
    struct Parts {
        bool listed = true;  // the "ODBC Drivers" value
        bool ownKey = true;  // the driver's own key
        std::wstring listedAs = L"Installed";
    };

    OdbcRegistration(const std::wstring& driver, REGSAM view, Parts parts) : driver_(driver), view_(view) {
        if (parts.listed) {
            HKEY list = create(kList);
            ok_ = list && RegSetValueExW(list, driver.c_str(), 0, REG_SZ, bytes(parts.listedAs), size(parts.listedAs)) ==
                              ERROR_SUCCESS;
            if (list) RegCloseKey(list);
        }
        if (parts.ownKey && ok_) {
            const std::wstring file = L"C:\\Program Files\\Common Files\\Microsoft Shared\\OFFICE16\\ACEODBC.DLL";
            HKEY key = create(std::wstring(kRoot) + L"\\" + driver);
            ok_ = key && RegSetValueExW(key, L"Driver", 0, REG_SZ, bytes(file), size(file)) == ERROR_SUCCESS;
            if (key) RegCloseKey(key);
        }
    }
    ~OdbcRegistration() {
        HKEY list = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kList, 0, KEY_SET_VALUE | view_, &list) == ERROR_SUCCESS) {
            RegDeleteValueW(list, driver_.c_str());
            RegCloseKey(list);
        }
        HKEY root = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRoot, 0, KEY_ALL_ACCESS | view_, &root) == ERROR_SUCCESS) {
            RegDeleteKeyExW(root, driver_.c_str(), view_, 0);
            RegCloseKey(root);
        }
    }
    OdbcRegistration(const OdbcRegistration&) = delete;
    OdbcRegistration& operator=(const OdbcRegistration&) = delete;

    bool ok() const { return ok_; }

private:
    static constexpr const wchar_t* kRoot = L"SOFTWARE\\ODBC\\ODBCINST.INI";
    static constexpr const wchar_t* kList = L"SOFTWARE\\ODBC\\ODBCINST.INI\\ODBC Drivers";

    HKEY create(const std::wstring& path) const {
        HKEY key = nullptr;
        return RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS | view_, nullptr, &key,
                               nullptr) == ERROR_SUCCESS
                   ? key
                   : nullptr;
    }
    static const BYTE* bytes(const std::wstring& s) { return reinterpret_cast<const BYTE*>(s.c_str()); }
    static DWORD size(const std::wstring& s) { return static_cast<DWORD>((s.size() + 1) * sizeof(wchar_t)); }

    std::wstring driver_;
    REGSAM view_;
    bool ok_ = true;
};

} // namespace upd::testing
