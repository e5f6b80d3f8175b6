#include "platform/win32_path.h"

#include "platform/text.h"

#include <windows.h>

namespace upd::files::win32 {

namespace {

// MAX_PATH counts the terminating zero; CreateDirectoryW stops 12 characters earlier.
constexpr size_t kLongPath = MAX_PATH - 12;

// Win32 errors and the portable conditions the callers compare against. The first code of
// a condition is the one whose text a portable code of that condition shows.
struct Mapping {
    DWORD error;
    std::errc condition;
};
constexpr Mapping kConditions[] = {
    {ERROR_FILE_EXISTS, std::errc::file_exists},
    {ERROR_ALREADY_EXISTS, std::errc::file_exists},
    {ERROR_FILE_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_PATH_NOT_FOUND, std::errc::no_such_file_or_directory},
    {ERROR_INVALID_DRIVE, std::errc::no_such_file_or_directory},
    {ERROR_BAD_NETPATH, std::errc::no_such_file_or_directory},
    {ERROR_ACCESS_DENIED, std::errc::permission_denied},
    {ERROR_WRITE_PROTECT, std::errc::permission_denied},
    {ERROR_SHARING_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_LOCK_VIOLATION, std::errc::device_or_resource_busy},
    {ERROR_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_HANDLE_DISK_FULL, std::errc::no_space_on_device},
    {ERROR_DIR_NOT_EMPTY, std::errc::directory_not_empty},
    {ERROR_DIRECTORY, std::errc::not_a_directory},
    {ERROR_INVALID_PARAMETER, std::errc::invalid_argument},
    {ERROR_INVALID_NAME, std::errc::invalid_argument},
    {ERROR_BAD_PATHNAME, std::errc::invalid_argument},
    {ERROR_FILENAME_EXCED_RANGE, std::errc::filename_too_long},
    {ERROR_NOT_SUPPORTED, std::errc::function_not_supported},
    {ERROR_CALL_NOT_IMPLEMENTED, std::errc::function_not_supported},
    {ERROR_NOT_SAME_DEVICE, std::errc::cross_device_link},
};
// Portable codes no Win32 error compares equal to, with the code Windows itself gives in
// their place: a folder opened as a file is "access denied" there.
constexpr Mapping kTextsOnly[] = {
    {ERROR_ACCESS_DENIED, std::errc::is_a_directory},
    {ERROR_ACCESS_DENIED, std::errc::operation_not_permitted},
    {ERROR_WRITE_PROTECT, std::errc::read_only_file_system},
    {ERROR_NOT_SUPPORTED, std::errc::not_supported},
    {ERROR_NOT_SUPPORTED, std::errc::operation_not_supported},
    {ERROR_IO_DEVICE, std::errc::io_error},
    {ERROR_NOT_ENOUGH_MEMORY, std::errc::not_enough_memory},
    {ERROR_TOO_MANY_OPEN_FILES, std::errc::too_many_files_open},
    {ERROR_FILE_TOO_LARGE, std::errc::file_too_large},
    {ERROR_CANT_RESOLVE_FILENAME, std::errc::too_many_symbolic_link_levels},
};

class Win32Category final : public std::error_category {
public:
    const char* name() const noexcept override { return "win32"; }
    std::string message(int value) const override { return systemMessage(static_cast<DWORD>(value)); }
    std::error_condition default_error_condition(int value) const noexcept override {
        for (const Mapping& m : kConditions)
            if (m.error == static_cast<DWORD>(value)) return std::make_error_condition(m.condition);
        return {value, *this};
    }
};

} // namespace

std::wstring wide(std::string_view utf8) {
    const std::u16string u16 = text::toU16(utf8);
    return std::wstring(u16.begin(), u16.end());
}

std::string narrow(std::wstring_view text) {
    return text::fromU16(std::u16string(text.begin(), text.end()));
}

std::wstring fullPath(const std::wstring& p) {
    const DWORD size = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (size == 0) return {};
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(p.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return {};
    full.resize(length);
    return full;
}

std::wstring widePath(std::string_view utf8) {
    std::wstring p = wide(utf8);
    for (auto& c : p)
        if (c == L'/') c = L'\\';
    if (p.size() < kLongPath || p.rfind(L"\\\\?\\", 0) == 0) return p;
    // The prefix turns off the system's own clean-up of the path as well, so the path is
    // made absolute and clean first.
    if (std::wstring full = fullPath(p); !full.empty()) p = std::move(full);
    if (p.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + p.substr(2);
    return L"\\\\?\\" + p;
}

std::string fromWidePath(std::wstring_view path) {
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return "\\\\" + narrow(path.substr(8));
    if (path.rfind(L"\\\\?\\", 0) == 0) return narrow(path.substr(4));
    return narrow(path);
}

bool clearReadOnly(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_READONLY) || (a & FILE_ATTRIBUTE_DIRECTORY)) return false;
    return SetFileAttributesW(path.c_str(), a & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)) != 0;
}

void restoreReadOnly(const std::wstring& path) {
    const DWORD a = GetFileAttributesW(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) SetFileAttributesW(path.c_str(), a | FILE_ATTRIBUTE_READONLY);
}

std::error_code errorOf(unsigned long error) {
    if (error == ERROR_SUCCESS) return {};
    return {static_cast<int>(error), category()};
}

std::error_code lastError() { return errorOf(GetLastError()); }

const std::error_category& category() {
    static const Win32Category instance;
    return instance;
}

unsigned long errorFor(std::errc condition) {
    for (const Mapping& m : kConditions)
        if (m.condition == condition) return m.error;
    for (const Mapping& m : kTextsOnly)
        if (m.condition == condition) return m.error;
    return 0;
}

std::string systemMessage(unsigned long error) {
    wchar_t* buffer = nullptr;
    // Language 0: the user's language, else the system's, else English.
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
        reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::wstring text;
    if (length != 0 && buffer) text.assign(buffer, length);
    if (buffer) LocalFree(buffer);
    // The texts end with ".\r\n", a few break their lines: the message goes on one line
    // after a colon, as the C library's texts do.
    std::wstring line;
    for (wchar_t c : text) {
        if (c != L'\r' && c != L'\n') {
            line.push_back(c);
        } else if (!line.empty() && line.back() != L' ') {
            line.push_back(L' ');
        }
    }
    while (!line.empty() && (line.back() == L' ' || line.back() == L'.')) line.pop_back();
    if (line.empty()) return "системная ошибка " + std::to_string(error);
    return narrow(line);
}

} // namespace upd::files::win32
