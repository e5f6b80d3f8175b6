# Cross build for Windows with Debian's MinGW-w64 compilers, included by the toolchain file of
# each architecture (mingw-w64-i686.cmake, mingw-w64-x86_64.cmake), which sets UPDATE_MINGW_HOST.
# The posix thread model is the one whose libstdc++ has std::thread, mutexes and condition variables.
# The libraries built by scripts/build-windows are found through UPDATE_WINDOWS_PREFIX
# (cache variable or environment). Programs run under Wine, in a prefix inside the build folder.
set(CMAKE_SYSTEM_NAME Windows)
set(_host ${UPDATE_MINGW_HOST})
set(CMAKE_C_COMPILER ${_host}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_host}-g++-posix)
set(CMAKE_RC_COMPILER ${_host}-windres)

if(NOT UPDATE_WINDOWS_PREFIX AND DEFINED ENV{UPDATE_WINDOWS_PREFIX})
  set(UPDATE_WINDOWS_PREFIX "$ENV{UPDATE_WINDOWS_PREFIX}")
endif()
set(UPDATE_WINDOWS_PREFIX "${UPDATE_WINDOWS_PREFIX}" CACHE PATH "Windows libraries built by scripts/build-windows")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES UPDATE_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${_host})
if(UPDATE_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH "${UPDATE_WINDOWS_PREFIX}")
  # Only the Windows .pc files, never the host's.
  set(ENV{PKG_CONFIG_LIBDIR} "${UPDATE_WINDOWS_PREFIX}/lib/pkgconfig")
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZLIB_USE_STATIC_LIBS ON)

# Windows 7 SP1 is the oldest system the schools run: no declaration of a newer one compiles (a
# newer function is looked up at run time where it helps), and the programs say 6.1 as the
# system and subsystem version they need. The C runtime is msvcrt, which every Windows has.
set(CMAKE_C_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DWINVER=0x0601")
# One self-contained executable: only system DLLs are imported.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ \
-Wl,--major-os-version,6,--minor-os-version,1,--major-subsystem-version,6,--minor-subsystem-version,1")
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  # A 32-bit program on 64-bit Windows may then use 4 GB of address space instead of 2.
  string(APPEND CMAKE_EXE_LINKER_FLAGS_INIT " -Wl,--large-address-aware")
endif()

# Test discovery at build time and CTest both run the programs through this; without
# WINEPREFIX Wine would make a prefix in the home folder. Wine's own loader for the architecture:
# "wine" runs 32-bit programs (in a 64-bit prefix, as WoW64 does), "wine64" 64-bit ones.
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86")
  set(_wine wine)
else()
  set(_wine wine64)
endif()
find_program(UPDATE_WINE NAMES ${_wine} PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(UPDATE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all ${UPDATE_WINE})
endif()
