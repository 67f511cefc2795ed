# Installation layout for a Linux desktop and the Debian package built from it.
#   bin/clearvane                             the program
#   share/clearvane/assets/                   images the window loads (found from bin/../share)
#   share/applications/app.clearvane.Clearvane.desktop
#   share/metainfo/app.clearvane.Clearvane.metainfo.xml
#   share/icons/hicolor/{16..256}/apps/clearvane.png, scalable/apps/clearvane.svg
#   share/man/man1/clearvane.1.gz
#   share/doc/clearvane/{copyright,changelog.gz}
include(GNUInstallDirs)

set(CLEARVANE_APP_ID "app.clearvane.Clearvane")
set(_pkg_linux "${PROJECT_SOURCE_DIR}/packaging/linux")

install(TARGETS clearvane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

if(CLEARVANE_BUILD_GUI)
  install(FILES
      ${PROJECT_SOURCE_DIR}/assets/clearvane_icon.png
      ${PROJECT_SOURCE_DIR}/assets/clearvane_icon_taskbar.png
      ${PROJECT_SOURCE_DIR}/assets/clearvane_logo_header.png
      ${PROJECT_SOURCE_DIR}/assets/clearvane_logo_about.png
      ${PROJECT_SOURCE_DIR}/assets/clearvane_icon.ico
    DESTINATION ${CMAKE_INSTALL_DATADIR}/clearvane/assets)
  install(FILES ${_pkg_linux}/${CLEARVANE_APP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${_pkg_linux}/${CLEARVANE_APP_ID}.metainfo.xml
    DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  foreach(size 16 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/assets/hicolor/clearvane_${size}.png
      DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
      RENAME clearvane.png)
  endforeach()
  install(FILES ${PROJECT_SOURCE_DIR}/assets/clearvane.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()

# Compressed the way Debian's tools do it: maximum compression, no name or time stamp.
find_program(CLEARVANE_GZIP gzip)
set(_gz_dir "${CMAKE_BINARY_DIR}/packaging")
add_custom_command(
  OUTPUT ${_gz_dir}/clearvane.1.gz ${_gz_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_gz_dir}
  COMMAND ${CLEARVANE_GZIP} -9nc ${_pkg_linux}/clearvane.1 > ${_gz_dir}/clearvane.1.gz
  COMMAND ${CLEARVANE_GZIP} -9nc ${_pkg_linux}/changelog > ${_gz_dir}/changelog.gz
  DEPENDS ${_pkg_linux}/clearvane.1 ${_pkg_linux}/changelog
  VERBATIM)
add_custom_target(clearvane_packaging_docs ALL
  DEPENDS ${_gz_dir}/clearvane.1.gz ${_gz_dir}/changelog.gz)
install(FILES ${_gz_dir}/clearvane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_gz_dir}/changelog.gz ${_pkg_linux}/copyright
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian package and source tarball.
set(CPACK_PACKAGE_NAME "clearvane")
set(CPACK_PACKAGE_VENDOR "Orvell LLC")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "Orvell LLC <packages@clearvane.app>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "find and safely clean up rebuildable development artifacts")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://clearvane.app/")
set(CPACK_GENERATOR "DEB")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
if(CLEARVANE_BUILD_GUI)
  # The window needs Qt's platform plugins, which no binary links directly.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
endif()
# The extended description; CPack puts the summary above it and turns the empty line
# into Debian's paragraph mark.
set(CPACK_PACKAGE_DESCRIPTION
"Clearvane finds rebuildable software-development artifacts in a workspace:
node_modules folders, virtual environments, build and cache folders,
bytecode and operating-system metadata files. It explains each candidate,
and after you approve a final dry-run preview it moves the approved ones to
the desktop Trash. Scanning only reads and nothing is ever deleted
permanently; every cleanup leaves JSON and CSV manifests and an activity log.

The command clearvane --scan-json FOLDER prints the candidates as JSON
without opening a window.")
set(CPACK_SOURCE_GENERATOR "TGZ")
set(CPACK_SOURCE_PACKAGE_FILE_NAME "clearvane-${PROJECT_VERSION}")
set(CPACK_SOURCE_IGNORE_FILES "/build/" "/\\\\.git/" "/\\\\.git$" "\\\\.pyc$" "/__pycache__/")
include(CPack)
