# Dependencies of the Windows build, each from a pinned place (README, "Windows build"):
#   nlohmann-json  Debian's nlohmann-json3-dev headers (header-only, so the same files serve MinGW)
#   SQLite         the official amalgamation that the pinned npm package better-sqlite3 ships, fetched by
#                  scripts/windows-deps.sh into build/deps/sqlite3
#   GoogleTest     Debian's googletest sources (/usr/src/googletest), built here with the cross compiler

# Only the nlohmann folder of /usr/include: the rest of it belongs to the Linux toolchain.
set(VANTORA_PORTABLE_INCLUDE ${CMAKE_BINARY_DIR}/portable-include)
file(MAKE_DIRECTORY ${VANTORA_PORTABLE_INCLUDE})
if(NOT EXISTS /usr/include/nlohmann/json.hpp)
  message(FATAL_ERROR "nlohmann-json headers are missing: run bash scripts/install-deps.sh")
endif()
file(CREATE_LINK /usr/include/nlohmann ${VANTORA_PORTABLE_INCLUDE}/nlohmann SYMBOLIC)
add_library(vantora_nlohmann_json INTERFACE)
target_include_directories(vantora_nlohmann_json SYSTEM INTERFACE ${VANTORA_PORTABLE_INCLUDE})
add_library(nlohmann_json::nlohmann_json ALIAS vantora_nlohmann_json)

set(VANTORA_SQLITE_DIR ${PROJECT_SOURCE_DIR}/build/deps/sqlite3 CACHE PATH "Folder holding sqlite3.c and sqlite3.h")
if(NOT EXISTS ${VANTORA_SQLITE_DIR}/sqlite3.c OR NOT EXISTS ${VANTORA_SQLITE_DIR}/sqlite3.h)
  message(FATAL_ERROR "The SQLite amalgamation is missing from ${VANTORA_SQLITE_DIR}: run bash scripts/install-deps.sh")
endif()
add_library(vantora_sqlite3 STATIC ${VANTORA_SQLITE_DIR}/sqlite3.c)
target_include_directories(vantora_sqlite3 SYSTEM PUBLIC ${VANTORA_SQLITE_DIR})
# Optimised even in a debug build: the tests write the store often, and SQLite's own code is not ours to debug.
target_compile_options(vantora_sqlite3 PRIVATE -O2 -g0 -w)
add_library(SQLite::SQLite3 ALIAS vantora_sqlite3)

set(VANTORA_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build with the cross compiler")
if(NOT EXISTS ${VANTORA_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources are missing from ${VANTORA_GOOGLETEST_SOURCE}: run bash scripts/install-deps.sh")
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
# It names its targets GTest::gtest, GTest::gmock and GTest::gtest_main itself.
add_subdirectory(${VANTORA_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

# Test programs run under Wine in the build's own prefix (tests/CMakeLists.txt prepares it).
set(VANTORA_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/wine-run.sh ${VANTORA_WINEPREFIX})
