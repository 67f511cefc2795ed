# libzip for the Windows desktop build: Debian's source of the version the Linux build
# links, cross-built once per build folder by scripts/build_libzip_windows.sh (static, over
# Debian's mingw zlib), so the support bundle is written by the same code on both systems.
set(CLEARVANE_LIBZIP_WINDOWS_DIR "${CMAKE_BINARY_DIR}/_libzip"
    CACHE PATH "libzip built for x86_64-w64-mingw32 (scripts/build_libzip_windows.sh PREFIX)")
if(NOT EXISTS "${CLEARVANE_LIBZIP_WINDOWS_DIR}/lib/libzip.a")
  message(STATUS "Cross-building libzip from Debian's source into ${CLEARVANE_LIBZIP_WINDOWS_DIR}")
  execute_process(
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/build_libzip_windows.sh ${CLEARVANE_LIBZIP_WINDOWS_DIR}
    RESULT_VARIABLE libzip_status TIMEOUT 1800)
  if(NOT libzip_status EQUAL 0)
    message(FATAL_ERROR "scripts/build_libzip_windows.sh failed (${libzip_status})")
  endif()
endif()
find_library(CLEARVANE_MINGW_ZLIB NAMES libz.a z REQUIRED)
add_library(clearvane_libzip STATIC IMPORTED GLOBAL)
set_target_properties(clearvane_libzip PROPERTIES
  IMPORTED_LOCATION "${CLEARVANE_LIBZIP_WINDOWS_DIR}/lib/libzip.a"
  INTERFACE_INCLUDE_DIRECTORIES "${CLEARVANE_LIBZIP_WINDOWS_DIR}/include"
  INTERFACE_LINK_LIBRARIES "${CLEARVANE_MINGW_ZLIB};advapi32;bcrypt")
add_library(PkgConfig::LIBZIP ALIAS clearvane_libzip)
