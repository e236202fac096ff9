# Every outside library, as an imported target. Installed by scripts/install-deps.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)
find_package(nlohmann_json 3 REQUIRED)
find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(Protobuf REQUIRED)
find_package(CLI11 REQUIRED)

pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET luajit)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(PUGIXML REQUIRED IMPORTED_TARGET pugixml)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
pkg_check_modules(TURBOJPEG REQUIRED IMPORTED_TARGET libturbojpeg)
pkg_check_modules(GLM REQUIRED IMPORTED_TARGET glm)
pkg_check_modules(BULLET REQUIRED IMPORTED_TARGET bullet)
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
# Content patches: zstd with the old file as prefix (gameshell-pack delta, the update flow).
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)

# Debian's Lua 5.1 modules, linked statically into the script host.
find_library(LUA_CJSON_LIB NAMES liblua5.1-cjson.a REQUIRED)
find_library(LUA_LPEG_LIB NAMES liblua5.1-lpeg.a REQUIRED)
find_library(LUA_SOCKET_LIB NAMES liblua5.1-socket.so lua5.1-socket REQUIRED)

# Header-only libraries.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(gameshell_asio INTERFACE)
target_include_directories(gameshell_asio INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(gameshell_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(gameshell_asio INTERFACE Threads::Threads)

find_path(HTTPLIB_INCLUDE_DIR httplib.h REQUIRED)
add_library(gameshell_httplib INTERFACE)
target_include_directories(gameshell_httplib INTERFACE ${HTTPLIB_INCLUDE_DIR})
target_link_libraries(gameshell_httplib INTERFACE Threads::Threads)

find_path(RECAST_INCLUDE_DIR recastnavigation/Recast.h REQUIRED)
# Recast (navigation mesh building) and Detour (queries), as Debian ships them.
find_library(RECAST_LIB Recast REQUIRED)
find_library(DETOUR_LIB Detour REQUIRED)
add_library(gameshell_recast INTERFACE)
target_include_directories(gameshell_recast INTERFACE ${RECAST_INCLUDE_DIR}/recastnavigation)
target_link_libraries(gameshell_recast INTERFACE ${RECAST_LIB} ${DETOUR_LIB})
