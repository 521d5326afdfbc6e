# The Windows build's libraries, all static, from the prefix scripts/build-windows-deps.sh fills:
# the same target names the Linux build gets from pkg-config, so that the folders' CMake files
# link them alike. SDL2 comes without SDL2main: the programs are console programs with main().
find_package(SDL2 CONFIG REQUIRED)
add_library(PkgConfig::SDL2 INTERFACE IMPORTED)
target_link_libraries(PkgConfig::SDL2 INTERFACE SDL2::SDL2-static)
target_compile_definitions(PkgConfig::SDL2 INTERFACE SDL_MAIN_HANDLED)

find_library(XMP_LIBRARY NAMES libxmp.a xmp REQUIRED)
find_path(XMP_INCLUDE_DIR xmp.h REQUIRED)
add_library(PkgConfig::XMP INTERFACE IMPORTED)
target_link_libraries(PkgConfig::XMP INTERFACE ${XMP_LIBRARY})
target_include_directories(PkgConfig::XMP INTERFACE ${XMP_INCLUDE_DIR})
target_compile_definitions(PkgConfig::XMP INTERFACE BUILDING_STATIC)
