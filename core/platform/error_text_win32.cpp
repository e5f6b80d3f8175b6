#include "platform/error_text.h"

#include "platform/win32_path.h"

namespace upd::files {

std::string errorText(const std::error_code& ec) {
    // On Windows the system category holds GetLastError() values (the standard library's
    // file-system calls report some of their failures so).
    if (ec.category() == win32::category() || ec.category() == std::system_category())
        return win32::systemMessage(static_cast<unsigned long>(ec.value()));
    if (ec.category() == std::generic_category())
        if (const unsigned long error = win32::errorFor(static_cast<std::errc>(ec.value())))
            return win32::systemMessage(error);
    return ec.message();
}

} // namespace upd::files
