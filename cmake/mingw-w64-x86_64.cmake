# Cross build for 64-bit Windows (PE32+), for a machine whose Access engine is the 64-bit one.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(UPDATE_MINGW_HOST x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
