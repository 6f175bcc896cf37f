# Cross build of the Win32 programs (MORVELT.EXE, mvtlng.exe) with Debian's
# MinGW-w64 compilers; the built programs and tests run under Wine.
#
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
#
# The -posix variants of the compilers are used: GoogleTest needs the C++
# threading support that the -win32 variants lack.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MORVELT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${MORVELT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MORVELT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MORVELT_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${MORVELT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static run-time libraries: the .exe files need no DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Wine runs the programs during the build (the language compiler, the test
# listing) and under ctest.  Its prefix lives in the build directory;
# Debian puts the 64-bit loader under /usr/lib/wine, not on PATH.  TZ is
# dropped: Wine's C run-time would read it in the Windows format, while
# Wine's own clock follows the host's zone.
set(MORVELT_WINE_LOADER /usr/lib/wine/wine64 CACHE FILEPATH "Wine's 64-bit loader")
set(MORVELT_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the build")
set(CMAKE_CROSSCOMPILING_EMULATOR
    /usr/bin/env -u TZ WINEPREFIX=${MORVELT_WINEPREFIX} WINEDEBUG=-all ${MORVELT_WINE_LOADER})
# Wine shows the host's root directory as drive Z:; the tests reach the
# source and build trees through it.
set(MORVELT_HOST_DRIVE "Z:" CACHE STRING "Drive under which the emulator shows the host's /")
# GoogleTest is built from source with the cross compiler.
set(MORVELT_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
