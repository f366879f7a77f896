# Cross-compiles for Windows x86-64 with Debian's MinGW-w64 (posix threads).
# SKARVOLD_WIN_PREFIX names the folder scripts/deps-windows.sh installs the
# Windows builds of the dependencies into; tests run through wine64.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)

if(NOT SKARVOLD_WIN_PREFIX AND DEFINED ENV{SKARVOLD_WIN_PREFIX})
  set(SKARVOLD_WIN_PREFIX $ENV{SKARVOLD_WIN_PREFIX})
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES SKARVOLD_WIN_PREFIX)

# Programs from the host; headers and libraries from the cross folders only.
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${SKARVOLD_WIN_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(SKARVOLD_WIN_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} ${SKARVOLD_WIN_PREFIX}/lib/pkgconfig)
endif()
set(ENV{PKG_CONFIG_PATH} "")
set(ZLIB_USE_STATIC_LIBS ON)

# The compiler's own runtime goes into each program, so only SDL3.dll ships beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

find_program(SKARVOLD_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT SKARVOLD_WINE64)
  find_program(SKARVOLD_WINE64 NAMES wine64 wine)
endif()
if(SKARVOLD_WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${SKARVOLD_WINE64})
endif()
