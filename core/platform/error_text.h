// The text of a system error in a message, as the platform's own programs give it.
#pragma once

#include <string>
#include <system_error>

namespace upd::files {

// On POSIX the C library's text, as ever. On Windows the system's own message in the
// user's language (FormatMessageW), on one line and without its closing full stop, for an
// error of the system (a Win32 code) and for a portable code alike; the C runtime's
// English texts are never shown there.
std::string errorText(const std::error_code& ec);

} // namespace upd::files
