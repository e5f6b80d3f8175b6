/*
 * Returns the code's own message: the C library's text here.
 */
#include "platform/error_text.h"

namespace upd::files {

std::string errorText(const std::error_code& ec) { return ec.message(); }

} // namespace upd::files
