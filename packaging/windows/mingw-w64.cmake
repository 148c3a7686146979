# Cross-building for Windows x86_64 on Debian with MinGW-w64 (posix threads),
# against a prefix that holds Qt 6 and the libraries the program links, built
# with the same compiler (Qt's host tools are Debian's qt6-base-dev-tools of the
# same version). Pass the prefix as WW_MINGW_PREFIX; `make windows` unpacks it
# outside the tree (see the README, "Windows").
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
if(NOT WW_MINGW_PREFIX)
    set(WW_MINGW_PREFIX /opt/ww-mingw)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WW_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${WW_MINGW_PREFIX})
set(CMAKE_PREFIX_PATH ${WW_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
