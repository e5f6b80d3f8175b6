# Cross build for 32-bit Windows (PE32), the programs the schools run: 32-bit Windows cannot start
# a 64-bit program, and the package's own program reaches its databases through the 32-bit Access
# engine, whose ODBC driver only a 32-bit process can load.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(UPDATE_MINGW_HOST i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
