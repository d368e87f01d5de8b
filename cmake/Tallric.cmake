# Build settings shared by every target, and the two functions each folder uses:
# tallric_add_library() for its static library and tallric_add_tests() for its test binary.

if(NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set(CMAKE_BUILD_TYPE Debug CACHE STRING "Build type" FORCE)
endif()

# Compile fast: unity batches, ccache when present, a fast linker.
set(CMAKE_UNITY_BUILD ON CACHE BOOL "Unity builds")
set(CMAKE_UNITY_BUILD_BATCH_SIZE 16 CACHE STRING "Files per unity batch")
find_program(TALLRIC_CCACHE ccache)
if(TALLRIC_CCACHE)
    set(CMAKE_C_COMPILER_LAUNCHER ${TALLRIC_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${TALLRIC_CCACHE})
endif()
find_program(TALLRIC_MOLD mold)
find_program(TALLRIC_LLD ld.lld)
if(TALLRIC_MOLD)
    add_link_options(-fuse-ld=mold)
elseif(TALLRIC_LLD)
    add_link_options(-fuse-ld=lld)
endif()

# The test build: no optimisation and no debug info keep it quick to compile.
set(CMAKE_CXX_FLAGS_DEBUG "-O0 -g0" CACHE STRING "" FORCE)
set(CMAKE_C_FLAGS_DEBUG "-O0 -g0" CACHE STRING "" FORCE)

add_compile_options(-Wall -Wextra -Wno-unused-parameter)

if(TALLRIC_SANITIZE)
    # float-cast-overflow: gcc leaves it out of "undefined" (clang has it), and a double beyond an
    # integer's range converted to it is undefined all the same.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-sanitize=vptr
                        -fno-sanitize-recover=all -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()

# Fuzz targets (libFuzzer) need clang; every library is then built with coverage for the fuzzer.
option(TALLRIC_FUZZ "Build the libFuzzer targets (clang only, not in CI)" OFF)
if(TALLRIC_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "TALLRIC_FUZZ needs clang: configure with CC=clang CXX=clang++")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(TALLRIC_ROOT ${CMAKE_CURRENT_LIST_DIR}/..)

# tallric_add_library(<name> SOURCES ... [DEPENDS ...])
# Creates the static library tallric_<name>; the repository root is its include root, so
# headers are included as "platform/db/Table.h", "foundation/KeyGen.h".
function(tallric_add_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPENDS" ${ARGN})
    add_library(tallric_${name} STATIC ${ARG_SOURCES})
    target_include_directories(tallric_${name} PUBLIC ${TALLRIC_ROOT} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(tallric_${name} PUBLIC ${ARG_DEPENDS})
endfunction()

# tallric_add_tests(<name> <sources...>)
# One GoogleTest binary per library (<name>_tests).
function(tallric_add_tests name)
    if(NOT TALLRIC_TESTS)
        return()
    endif()
    add_executable(${name}_tests ${ARGN})
    target_link_libraries(${name}_tests PRIVATE tallric_${name} tallric_testmain)
    if(DEFINED TALLRIC_SLOW_TESTS_${name})
        list(GET TALLRIC_SLOW_TESTS_${name} 0 timeout)
        list(GET TALLRIC_SLOW_TESTS_${name} 1 filter)
        tallric_discover_tests(${name}_tests ${name} TEST_FILTER "-${filter}")
        tallric_discover_tests(${name}_tests ${name} TIMEOUT ${timeout} TEST_FILTER "${filter}")
    else()
        tallric_discover_tests(${name}_tests ${name})
    endif()
endfunction()

# tallric_slow_tests(<name> <seconds> <gtest filter>), before tallric_add_tests(<name> ...): the
# cases of <name>_tests that the filter names ("Suite.Case:Other.*") get their own time limit. A
# comment beside the call says why they need it.
macro(tallric_slow_tests name seconds filter)
    set(TALLRIC_SLOW_TESTS_${name} "${seconds};${filter}")
endmacro()

# tallric_discover_tests(<target> <prefix> [<property> <value>...] [TEST_FILTER <gtest filter>])
# Every test case is its own CTest entry (<prefix>.<Suite>.<Test>), so `ctest -j` spreads the cases
# of every binary over the cores; each case gets a timeout, 120 s unless a TIMEOUT among the
# properties replaces it (a case should take no more than a quarter of its limit on a busy core:
# tools/test shows the slowest). The sanitizers' settings and the source
# folder come with the test binary itself (testing/TestMain.cpp), so a case run by hand checks what
# CTest checks.
include(GoogleTest)
function(tallric_discover_tests target prefix)
    gtest_discover_tests(${target} TEST_PREFIX "${prefix}." DISCOVERY_TIMEOUT 120
        PROPERTIES TIMEOUT 120 ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${ARGN})
endfunction()
