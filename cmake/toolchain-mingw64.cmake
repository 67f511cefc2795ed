# Cross build for 64-bit Windows with Debian's mingw-w64; the .exe files run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CLEARVANE_MINGW_TRIPLE x86_64-w64-mingw32)
# The -posix variant: the -win32 one has no std::thread or std::mutex.
set(CMAKE_C_COMPILER ${CLEARVANE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CLEARVANE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CLEARVANE_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${CLEARVANE_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 API level at least (FindFirstFileExW large fetch, NormalizeString); Unicode APIs.
set(CMAKE_CXX_FLAGS_INIT "-D_WIN32_WINNT=0x0601 -DUNICODE -D_UNICODE")

# Test executables run under Wine without a display, so no dialog can appear and wait.
find_program(CLEARVANE_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env;-u;DISPLAY;WINEDEBUG=-all;${CLEARVANE_WINE})
