# Qt for the Windows cross build: a mingw-w64 build of the same Qt version as the host's
# moc, rcc and uic (scripts/build_qt_windows.sh makes one from Debian's source).
set(CLEARVANE_QT_WINDOWS_DIR "${PROJECT_SOURCE_DIR}/../shared/qt6-mingw-6.4.2"
    CACHE PATH "Qt 6 built for x86_64-w64-mingw32 (scripts/build_qt_windows.sh PREFIX)")
get_filename_component(CLEARVANE_QT_WINDOWS_DIR "${CLEARVANE_QT_WINDOWS_DIR}" ABSOLUTE)
if(NOT EXISTS "${CLEARVANE_QT_WINDOWS_DIR}/lib/cmake/Qt6/Qt6Config.cmake")
  message(FATAL_ERROR
    "No Qt for Windows at ${CLEARVANE_QT_WINDOWS_DIR}.\n"
    "Build one with scripts/build_qt_windows.sh PREFIX (about 40 minutes) and configure with "
    "-DCLEARVANE_QT_WINDOWS_DIR=PREFIX.")
endif()
# Packages are looked up only under the find roots; "/" under this root is the Qt prefix.
list(APPEND CMAKE_FIND_ROOT_PATH "${CLEARVANE_QT_WINDOWS_DIR}")
list(APPEND CMAKE_PREFIX_PATH "/")
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
