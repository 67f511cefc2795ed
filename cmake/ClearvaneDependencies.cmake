# Third-party libraries of the engine. On Windows the platform layer replaces
# utf8proc and libcrypto with Win32 calls, and the zip writer is left out.
find_package(Threads REQUIRED)

find_package(nlohmann_json 3.11 QUIET)
if(NOT nlohmann_json_FOUND)
  # Header-only: a cross build reuses the host's copy of the headers.
  find_path(CLEARVANE_NLOHMANN_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  # Only the nlohmann folder is exposed: adding the host's /usr/include itself would
  # put glibc's headers in front of the cross compiler's own.
  set(nlohmann_dir ${CMAKE_BINARY_DIR}/_host_headers)
  file(MAKE_DIRECTORY ${nlohmann_dir})
  if(NOT EXISTS ${nlohmann_dir}/nlohmann)
    file(CREATE_LINK ${CLEARVANE_NLOHMANN_INCLUDE}/nlohmann ${nlohmann_dir}/nlohmann SYMBOLIC)
  endif()
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${nlohmann_dir})
endif()

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(UTF8PROC REQUIRED IMPORTED_TARGET libutf8proc)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  set(CLEARVANE_HAVE_ZIP ON)
elseif(CLEARVANE_BUILD_GUI)
  # The window's support bundle: the same libzip as on Linux, cross-built (ClearvaneWindowsDeps).
  include(ClearvaneWindowsDeps)
  set(CLEARVANE_HAVE_ZIP ON)
else()
  set(CLEARVANE_HAVE_ZIP OFF)
endif()

if(CLEARVANE_BUILD_TESTS)
  find_package(GTest QUIET)
  if(NOT GTest_FOUND)
    # Debian ships the sources; build them with whatever toolchain is active.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
    # Recent GoogleTest releases define the namespaced aliases themselves.
    foreach(gtest_lib gtest gtest_main gmock)
      if(NOT TARGET GTest::${gtest_lib})
        add_library(GTest::${gtest_lib} ALIAS ${gtest_lib})
      endif()
    endforeach()
  endif()
  include(GoogleTest)
endif()

if(CLEARVANE_BUILD_GUI)
  if(WIN32)
    include(ClearvaneWindowsQt)
  endif()
  find_package(Qt6 6.2 REQUIRED COMPONENTS Core Gui Widgets Network Test)
elseif(CLEARVANE_BUILD_UI_CORE)
  find_package(Qt6 6.2 REQUIRED COMPONENTS Core)
endif()
