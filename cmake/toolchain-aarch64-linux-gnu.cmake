# Linux on 64-bit ARM, cross-compiled on Debian: the aarch64 compilers (g++-aarch64-linux-gnu)
# against the arm64 libraries installed beside the native ones (multiarch, dpkg architecture
# arm64). The built programs, tests and tools run through qemu-user: CMake puts the emulator in
# front of them in the build's own commands (the manual pages, the icon, the content) and in
# ctest; a program that a test starts runs through the kernel's binfmt entry for aarch64
# (scripts/ci-arm64.sh sets it up).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(PKG_CONFIG_EXECUTABLE aarch64-linux-gnu-pkg-config CACHE FILEPATH "pkg-config for arm64")

find_program(RETRACE_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${RETRACE_QEMU_AARCH64})

# Libraries and headers only from the arm64 multiarch folders (and the architecture-independent
# ones: CLI11 and stb are headers alone); programs from the build machine.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# libxmp is the project's own static build (scripts/arm64/build-libxmp.sh), not Debian's arm64
# package, which mixes other samples than the x86-64 one.
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
  set(RETRACE_ARM64_DEPS "${CMAKE_BINARY_DIR}/deps" CACHE PATH "Libraries built for aarch64 by scripts/arm64")
  if(NOT EXISTS "${RETRACE_ARM64_DEPS}/lib/libxmp.a")
    message(FATAL_ERROR "no aarch64 libxmp in ${RETRACE_ARM64_DEPS}: run scripts/arm64/build-libxmp.sh ${RETRACE_ARM64_DEPS}")
  endif()
  list(PREPEND CMAKE_PREFIX_PATH "${RETRACE_ARM64_DEPS}")
endif()
