# Cross-compiling for Windows x86-64 with Debian's MinGW-w64 (the posix thread model, so that
# std::thread and std::mutex work). The libraries come from a prefix that
# scripts/build-windows-deps.sh fills (RETRACE_WINDOWS_DEPS, default build-windows/deps).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triple}-g++-posix)
set(CMAKE_RC_COMPILER ${triple}-windres)
set(CMAKE_AR ${triple}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${triple}-gcc-ranlib-posix CACHE FILEPATH "")

if(NOT RETRACE_WINDOWS_DEPS)
  set(RETRACE_WINDOWS_DEPS "$ENV{RETRACE_WINDOWS_DEPS}")
endif()
set(CMAKE_FIND_ROOT_PATH /usr/${triple} ${RETRACE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(RETRACE_WINDOWS_DEPS)
  set(ENV{PKG_CONFIG_LIBDIR} "${RETRACE_WINDOWS_DEPS}/lib/pkgconfig:${RETRACE_WINDOWS_DEPS}/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
endif()
# Static C and C++ runtimes: the programs run without MinGW's DLLs beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# Programs built here that the build runs (retrace-tool.exe making the content) run under Wine.
find_program(RETRACE_WINE wine)
if(RETRACE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${RETRACE_WINE})
endif()
