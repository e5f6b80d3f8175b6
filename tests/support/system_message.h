// What Windows itself says for an error, as the tests expect messages to show it: the
// system's text in the user's language, asked of the system here, without its closing
// ".\r\n".
#pragma once

#ifdef _WIN32
#include <windows.h>

#include <string>

namespace upd::testing {

inline std::string systemMessage(DWORD error) {
    wchar_t text[2048];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0, text,
                             sizeof text / sizeof text[0], nullptr);
    while (n > 0 && (text[n - 1] == L'\r' || text[n - 1] == L'\n' || text[n - 1] == L' ' || text[n - 1] == L'.')) --n;
    std::string utf8(static_cast<size_t>(n) * 3, '\0');
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(n), utf8.data(),
                                          static_cast<int>(utf8.size()), nullptr, nullptr);
    utf8.resize(bytes > 0 ? static_cast<size_t>(bytes) : 0);
    return utf8;
}

} // namespace upd::testing
#endif
