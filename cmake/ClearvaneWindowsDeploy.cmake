# The Windows layout: clearvane.exe beside its desktop DLL, Qt's DLLs, the mingw runtime,
# Qt's plugins in their folders, the assets and the fallback font. The build folder's bin/
# holds it for the tests under Wine; `cmake --install` writes it for the packages
# (scripts/package_windows.sh). A qt.conf beside the program keeps Qt to that folder, so
# nothing is loaded from where Qt or the program were built.

set(_qt_root "${CLEARVANE_QT_WINDOWS_DIR}")
set(CLEARVANE_WINDOWS_QT_DLLS
  ${_qt_root}/bin/Qt6Core.dll ${_qt_root}/bin/Qt6Gui.dll ${_qt_root}/bin/Qt6Widgets.dll
  ${_qt_root}/bin/Qt6Network.dll)
# Folder and plugin: the window, the native style, HTTPS through Schannel, the .ico icon.
set(CLEARVANE_WINDOWS_QT_PLUGINS
  platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll
  imageformats/qico.dll)
# The tests also run windowless, and link QtTest.
set(CLEARVANE_WINDOWS_TEST_PLUGINS platforms/qoffscreen.dll platforms/qminimal.dll)

set(CLEARVANE_WINDOWS_RUNTIME_DLLS)
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
    OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
  get_filename_component(dll_path "${dll_path}" ABSOLUTE)
  if(NOT EXISTS "${dll_path}")
    message(FATAL_ERROR "The mingw runtime ${dll} was not found (${CMAKE_CXX_COMPILER})")
  endif()
  list(APPEND CLEARVANE_WINDOWS_RUNTIME_DLLS "${dll_path}")
endforeach()

# Shown where Segoe UI is missing (Wine, stripped-down systems): Open Sans, Apache 2.0.
set(CLEARVANE_FALLBACK_FONT_DIR /usr/share/fonts/truetype/open-sans)
set(CLEARVANE_FALLBACK_FONTS
  ${CLEARVANE_FALLBACK_FONT_DIR}/OpenSans-Regular.ttf ${CLEARVANE_FALLBACK_FONT_DIR}/OpenSans-Bold.ttf
  ${CLEARVANE_FALLBACK_FONT_DIR}/OpenSans-Italic.ttf)
foreach(font IN LISTS CLEARVANE_FALLBACK_FONTS)
  if(NOT EXISTS "${font}")
    message(FATAL_ERROR "${font} is missing: scripts/install_deps.sh windows installs it")
  endif()
endforeach()
set(_pkg_windows "${PROJECT_SOURCE_DIR}/packaging/windows")

set(_bin "${CMAKE_BINARY_DIR}/bin")
set(_copy_commands)
foreach(file IN LISTS CLEARVANE_WINDOWS_QT_DLLS CLEARVANE_WINDOWS_RUNTIME_DLLS)
  list(APPEND _copy_commands COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${_bin})
endforeach()
list(APPEND _copy_commands
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_qt_root}/bin/Qt6Test.dll ${_bin})
foreach(plugin IN LISTS CLEARVANE_WINDOWS_QT_PLUGINS CLEARVANE_WINDOWS_TEST_PLUGINS)
  get_filename_component(folder ${plugin} DIRECTORY)
  list(APPEND _copy_commands
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_bin}/${folder}
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_qt_root}/plugins/${plugin} ${_bin}/${folder})
endforeach()
list(APPEND _copy_commands
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_bin}/fonts
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CLEARVANE_FALLBACK_FONTS} ${_bin}/fonts
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${_pkg_windows}/qt.conf ${_bin})
add_custom_target(clearvane_windows_runtime ALL ${_copy_commands} VERBATIM)
add_dependencies(clearvane clearvane_windows_runtime)

# The installed layout: everything in one folder, as the zip and the installer ship it.
install(TARGETS clearvane RUNTIME DESTINATION .)
install(TARGETS clearvane_desktop LIBRARY DESTINATION . RUNTIME DESTINATION .)
install(FILES ${CLEARVANE_WINDOWS_QT_DLLS} ${CLEARVANE_WINDOWS_RUNTIME_DLLS}
              ${_pkg_windows}/qt.conf DESTINATION .)
foreach(plugin IN LISTS CLEARVANE_WINDOWS_QT_PLUGINS)
  get_filename_component(folder ${plugin} DIRECTORY)
  install(FILES ${_qt_root}/plugins/${plugin} DESTINATION ${folder})
endforeach()
install(FILES ${CLEARVANE_FALLBACK_FONTS} DESTINATION fonts)
install(FILES /usr/share/doc/fonts-open-sans/copyright DESTINATION fonts RENAME OpenSans-copyright.txt)
install(FILES
    ${PROJECT_SOURCE_DIR}/assets/clearvane_icon.ico
    ${PROJECT_SOURCE_DIR}/assets/clearvane_icon.png
    ${PROJECT_SOURCE_DIR}/assets/clearvane_icon_taskbar.png
    ${PROJECT_SOURCE_DIR}/assets/clearvane_logo_header.png
    ${PROJECT_SOURCE_DIR}/assets/clearvane_logo_about.png
  DESTINATION assets)
install(FILES ${_pkg_windows}/LICENSE-THIRD-PARTY.txt DESTINATION .)
install(FILES /usr/share/common-licenses/LGPL-3 DESTINATION licenses RENAME LGPL-3.txt)
install(FILES /usr/share/common-licenses/GPL-3 DESTINATION licenses RENAME GPL-3.txt)
