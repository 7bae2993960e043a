# Shared compile settings, attached to every target through two INTERFACE targets.
add_library(standard_settings INTERFACE)
add_library(standard_warnings INTERFACE)

target_compile_options(standard_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Wcast-align -Woverloaded-virtual -Wdouble-promotion
  -Wformat=2 -Wimplicit-fallthrough -Wmisleading-indentation)
# Warnings only gcc knows; clang refuses unknown warning options under -Werror.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  target_compile_options(standard_warnings INTERFACE -Wduplicated-cond -Wlogical-op)
endif()
# gcc's flow analysis sees through the sanitizers' instrumentation poorly and then calls members
# of library types (std::function inside std::regex, std::variant) maybe uninitialized: its own
# manual warns of these false positives. The plain build keeps the warning.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT VELTO_SANITIZE STREQUAL "")
  target_compile_options(standard_warnings INTERFACE -Wno-maybe-uninitialized)
endif()
if(DEFINED ENV{CI} OR VELTO_WERROR)
  target_compile_options(standard_warnings INTERFACE -Werror)
endif()

if(VELTO_SANITIZE STREQUAL "thread")
  # Line tables are all a report's stacks need; full debug information takes a third of the build.
  target_compile_options(standard_settings INTERFACE -fsanitize=thread -g1 -O1)
  target_link_options(standard_settings INTERFACE -fsanitize=thread)
elseif(VELTO_SANITIZE STREQUAL "address")
  # Every undefined-behaviour report ends the process, so a test cannot pass over one. -O0 builds in
  # half the time of -O1 with the sanitizers, and keeps the reports' stacks whole.
  target_compile_options(standard_settings INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g -O0)
  target_link_options(standard_settings INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(VELTO_SANITIZE STREQUAL "fuzz")
  # AddressSanitizer and UndefinedBehaviorSanitizer with libFuzzer's coverage (clang only): the build
  # both the sanitized test run and the fuzz targets use, each target linking libFuzzer itself with
  # -fsanitize=fuzzer. -O0: it builds in three quarters of the time of -O1.
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VELTO_SANITIZE=fuzz needs clang (CXX=clang++)")
  endif()
  target_compile_options(standard_settings INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g1 -O0)
  target_link_options(standard_settings INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
elseif(NOT VELTO_SANITIZE STREQUAL "")
  message(FATAL_ERROR "VELTO_SANITIZE must be thread, address, fuzz or empty, not ${VELTO_SANITIZE}")
endif()
target_compile_definitions(standard_settings INTERFACE VELTO_VERSION="${PROJECT_VERSION}")
# Every part is built for a program with threads: the same -pthread everywhere, as GIO's flags bring
# it to some parts and precompiled headers must match every part that uses them.
target_compile_options(standard_settings INTERFACE -pthread)
target_link_options(standard_settings INTERFACE -pthread)

# LLVM's linker where it is installed: it links the test programs, each some tens of megabytes with
# their debug information, several times faster than the system's default linker.
find_program(VELTO_LLD ld.lld)
if(VELTO_LLD)
  target_link_options(standard_settings INTERFACE -fuse-ld=lld)
endif()

# Precompiled headers for the libraries under clang (the sanitizer and fuzzing builds): clang reads
# nlohmann/json.hpp, which most files include through util/json.hpp, more slowly than most files' own
# code, and its precompiled headers load only what a file uses. g++ goes without: its precompiled
# headers lose the system-header mark and then warn about the standard library's own code.
# velto_precompiled_headers(NAME SETTINGS...) makes the target NAME that compiles them with the
# interface targets SETTINGS linked last; a library reuses the one made with its own optimisation
# (clang refuses any other).
set(velto_precompiled_headers
  <nlohmann/json.hpp> <algorithm> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <optional>
  <string> <string_view> <variant> <vector>)
function(velto_precompiled_headers name)
  add_library(${name} OBJECT ${PROJECT_SOURCE_DIR}/cmake/pch_anchor.cpp)
  target_link_libraries(${name} PRIVATE nlohmann_json::nlohmann_json standard_settings standard_warnings ${ARGN})
  target_precompile_headers(${name} PRIVATE ${velto_precompiled_headers})
endfunction()
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  velto_precompiled_headers(velto_library_pch)
endif()

# velto_library(NAME SOURCES... [DEPS ...]): a core library whose headers are included as "folder/header.hpp".
function(velto_library name)
  cmake_parse_arguments(ARG "" "INCLUDE_ROOT" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  if(TARGET velto_library_pch)
    target_precompile_headers(${name} REUSE_FROM velto_library_pch)
  endif()
  if(NOT ARG_INCLUDE_ROOT)
    set(ARG_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/src)
  endif()
  target_include_directories(${name} PUBLIC ${ARG_INCLUDE_ROOT})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} standard_settings PRIVATE standard_warnings)
endfunction()

# --- Hardening of optimised builds ---
# The flags Debian builds its own packages with (dpkg-buildflags): checked buffer functions, stack
# protection and read-only relocations bound at start-up. Only where the code is optimised (the
# checks need it) and never beside a sanitizer, which brings checks of its own.
if(VELTO_SANITIZE STREQUAL "" AND CMAKE_BUILD_TYPE MATCHES "^(Release|RelWithDebInfo)$")
  # Undefined first: a compiler that defines _FORTIFY_SOURCE itself would warn of the redefinition.
  # Fortified, glibc marks write, read and others warn_unused_result, which g++ does not let a cast
  # to void silence: a result dropped on purpose goes to a [[maybe_unused]] variable.
  target_compile_options(standard_settings INTERFACE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
                         -fstack-protector-strong)
  target_link_options(standard_settings INTERFACE -Wl,-z,relro -Wl,-z,now)
endif()
