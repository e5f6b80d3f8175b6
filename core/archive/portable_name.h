// Names Windows cannot hold. An archive extracts alike on every platform, so a name that
// one of them would refuse or take for a device is refused everywhere, and a name it would
// alter is altered everywhere as it does.
#pragma once

#include <string_view>

namespace upd {

// `part`, one component of an entry name, as Windows stores it when a program creates it:
// its trailing dots and spaces dropped ("Иванов И.И." is made as "Иванов И.И").
std::string_view storedNamePart(std::string_view part);

// Why `part`, one component of an entry name, cannot be a Windows file name, said of the
// whole name ("it holds a colon"); empty when it can, once stored as storedNamePart() has
// it. "." and ".." are the caller's business.
std::string_view unportableNamePart(std::string_view part);

} // namespace upd
