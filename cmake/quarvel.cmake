# Shared build rules: warnings, module discovery, test registration.

set(QUARVEL_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(QUARVEL_WERROR)
  list(APPEND QUARVEL_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # libstdc++ 12 gates <expected> on the C++20 concepts level, which clang 16 implements
  # but does not advertise yet.
  add_compile_options(-Wno-builtin-macro-redefined -U__cpp_concepts -D__cpp_concepts=202002L)
endif()

# Every folder below `dir` (at any depth) that holds a CMakeLists.txt is a module; folders
# are added in name order, so a new module needs no edit of a shared list. Modules do not
# add folders of their own.
function(quarvel_add_subdirectories dir)
  file(GLOB_RECURSE lists CONFIGURE_DEPENDS
    RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
    ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
  list(REMOVE_ITEM lists ${dir}/CMakeLists.txt)
  list(SORT lists)
  foreach(list_file IN LISTS lists)
    get_filename_component(module_dir ${list_file} DIRECTORY)
    add_subdirectory(${module_dir})
  endforeach()
endfunction()

# quarvel_library(name SOURCES ... LIBS ...): a static library rooted at the project, so
# headers are included as "engine/ecs/world.hpp" or "quarvel/protocol/...".
function(quarvel_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PRIVATE_LIBS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${QUARVEL_WARNINGS})
  target_link_libraries(${name} PUBLIC ${ARG_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# Where the Khronos validation layer is installed, every renderer a test makes checks its use of
# Vulkan and the first error stops the test. The layer is a developer tool, not a dependency.
find_file(QUARVEL_VALIDATION_LAYER VkLayer_khronos_validation.json
  PATHS /usr/share/vulkan/explicit_layer.d /usr/local/share/vulkan/explicit_layer.d
        /etc/vulkan/explicit_layer.d
  NO_DEFAULT_PATH)
set(QUARVEL_TEST_ENVIRONMENT)
if(QUARVEL_VALIDATION_LAYER)
  set(QUARVEL_TEST_ENVIRONMENT QUARVEL_VULKAN_VALIDATION=fatal)
endif()

# Headers nearly every test reads, precompiled once for all test programs. Off by default:
# ccache does not cache a compile that reads a precompiled header, so builds through a compiler
# cache are faster without; a build from nothing (CI) is faster with.
option(QUARVEL_PCH "Precompile the headers the test programs share" OFF)
set(QUARVEL_TEST_PCH_HEADERS
  <algorithm> <chrono> <cmath> <filesystem> <functional> <optional> <string> <vector>
  <gtest/gtest.h> <gmock/gmock.h> <fmt/format.h> <glm/glm.hpp>
  ${PROJECT_SOURCE_DIR}/engine/app/app.hpp)

# The target whose precompiled headers every test program reuses; its compile options are the
# ones all test programs share (a test program with other ones could not use the headers).
function(quarvel_test_pch)
  if(TARGET quarvel_test_pch)
    return()
  endif()
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/test_pch.cpp CONTENT "")
  add_library(quarvel_test_pch OBJECT ${PROJECT_BINARY_DIR}/generated/test_pch.cpp)
  target_compile_options(quarvel_test_pch PRIVATE ${QUARVEL_WARNINGS})
  target_include_directories(quarvel_test_pch PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(quarvel_test_pch PRIVATE GTest::gtest GTest::gmock fmt::fmt)
  target_precompile_headers(quarvel_test_pch PRIVATE ${QUARVEL_TEST_PCH_HEADERS})
endfunction()

# quarvel_test(name SOURCES ... LIBS ...): a GoogleTest binary whose tests CTest lists one by one.
function(quarvel_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  # The sanitizers own the allocator that the allocation counter replaces.
  if(QUARVEL_SANITIZE AND quarvel_test_allocation_counter IN_LIST ARG_LIBS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QUARVEL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(QUARVEL_PCH)
    quarvel_test_pch()
    # fmt's definitions are part of the shared headers' options.
    target_link_libraries(${name} PRIVATE fmt::fmt)
    target_precompile_headers(${name} REUSE_FROM quarvel_test_pch)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  set(properties TIMEOUT ${ARG_TIMEOUT})
  if(QUARVEL_TEST_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT ${QUARVEL_TEST_ENVIRONMENT})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# quarvel_test_under_xvfb(name target): runs the test binary `target` whole under a virtual X
# server, when one is installed, for tests that open a window.
function(quarvel_test_under_xvfb name target)
  find_program(XVFB_RUN xvfb-run)
  if(NOT XVFB_RUN)
    return()
  endif()
  add_test(NAME ${name} COMMAND ${XVFB_RUN} -a $<TARGET_FILE:${target}>)
  set_tests_properties(${name} PROPERTIES TIMEOUT 120)
  if(QUARVEL_TEST_ENVIRONMENT)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT ${QUARVEL_TEST_ENVIRONMENT})
  endif()
endfunction()

# quarvel_bench(name SOURCES ... LIBS ...): a benchmark program `bench_<area>` that prints its
# figures (and a `ratio` line where it compares); scripts/bench runs every one.
function(quarvel_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${QUARVEL_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()
