# The part of the project that already builds for Windows. The port proceeds library by
# library: a library joins UPDATE_CORE_LIBRARIES when all its sources build, and a source
# that cannot be built yet is listed below with what stands in the way.
set(UPDATE_CORE_LIBRARIES core_platform core_ui core_registry
  core_archive core_install core_http core_download core_db core_migration core_maintenance core_app)

set(_unported
  "tests/archive/hostile_disk_freed_test.cpp=fills small loop-mounted Linux file systems"
  "tests/archive/hostile_disk_full_test.cpp=fills small loop-mounted Linux file systems"
  "tests/archive/peer_archives_test.cpp=compares with unzip, 7zz and bsdtar, Linux programs"
  "tests/archive/peer_tools.cpp=runs the Linux peer archivers"
  "tests/registry/registry_test.cpp=tests the file backend (POSIX setenv, flock)"
  "tests/ui/log_progress_test.cpp=drives the main window model of core_app"
  "tests/console/console_test.cpp=starts the console program with fork and waits for it (POSIX processes)"
  "tests/console/console_db_engine_test.cpp=starts the console program through the POSIX shell"
  "tests/console/console_kill_test.cpp=starts and kills the console program with POSIX signals"
  "tests/console/console_lock_test.cpp=starts the console program with fork and waits for it (POSIX processes)"
)

# Test programs left out as a whole.
set(_unported_tests
  "app_tests=fills a mounted file system (mount) and writes its archives with tools/mkzip, not ported"
)

set(UPDATE_WINDOWS_UNPORTED_TESTS)
foreach(entry IN LISTS _unported_tests)
  string(REGEX REPLACE "=.*" "" name "${entry}")
  list(APPEND UPDATE_WINDOWS_UNPORTED_TESTS ${name})
endforeach()

set(UPDATE_WINDOWS_UNPORTED)
foreach(entry IN LISTS _unported)
  string(REGEX REPLACE "=.*" "" path "${entry}")
  list(APPEND UPDATE_WINDOWS_UNPORTED ${path})
endforeach()

set(_all core_platform core_ui core_registry core_archive core_db core_migration core_maintenance
  core_install core_http core_download core_app)
set(_missing ${_all})
list(REMOVE_ITEM _missing ${UPDATE_CORE_LIBRARIES})
if(NOT core_app IN_LIST UPDATE_CORE_LIBRARIES)
  list(APPEND _missing console)  # it needs the application layer
endif()
list(APPEND _missing tools bench)
message(STATUS "Windows: the window is gui_win32 (update_3_2.exe); the Qt front end gui/ is left to Linux")
list(JOIN _missing ", " _missing)
message(STATUS "Windows: not yet ported: ${_missing}")
foreach(entry IN LISTS _unported _unported_tests)
  string(REPLACE "=" ": " entry "${entry}")
  message(STATUS "Windows: left out: ${entry}")
endforeach()
