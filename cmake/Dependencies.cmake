# SDL3 comes from the prefix that scripts/deps.sh builds (CMAKE_PREFIX_PATH);
# everything else from the system.
find_package(SDL3 3.2 REQUIRED CONFIG COMPONENTS SDL3-shared)
find_package(ZLIB REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)
# Whole-buffer gzip; zlib stays for streams.
pkg_check_modules(DEFLATE REQUIRED IMPORTED_TARGET libdeflate)

find_path(POTRACE_INCLUDE_DIR potracelib.h REQUIRED)
find_library(POTRACE_LIBRARY potrace REQUIRED)
add_library(skv_potrace INTERFACE)
target_include_directories(skv_potrace SYSTEM INTERFACE ${POTRACE_INCLUDE_DIR})
target_link_libraries(skv_potrace INTERFACE ${POTRACE_LIBRARY})

# stb_truetype is header-only; its one implementation unit lives in src/ui.
find_path(STB_INCLUDE_DIR stb_truetype.h PATH_SUFFIXES stb REQUIRED)
add_library(skv_stb INTERFACE)
target_include_directories(skv_stb SYSTEM INTERFACE ${STB_INCLUDE_DIR})

add_library(skv_deps INTERFACE)
target_link_libraries(skv_deps INTERFACE SDL3::SDL3 ZLIB::ZLIB PkgConfig::DEFLATE PkgConfig::ENET skv_potrace skv_stb)
