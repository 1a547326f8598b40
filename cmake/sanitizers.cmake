# -DQUARVEL_SANITIZE=address,undefined or -DQUARVEL_SANITIZE=thread: everything is built with
# those sanitizers, every program gets the default options of cmake/sanitizers (with the
# suppressions of leaks and races in libraries outside this project), and the tests that replace
# the allocator (which the sanitizers own) are left out.
set(QUARVEL_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread")

if(QUARVEL_SANITIZE)
  if(NOT QUARVEL_SANITIZE MATCHES "^(address,undefined|undefined,address|address|undefined|thread)$")
    message(FATAL_ERROR "QUARVEL_SANITIZE is address,undefined or thread, not ${QUARVEL_SANITIZE}")
  endif()
  add_compile_options(-fsanitize=${QUARVEL_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QUARVEL_SANITIZE})
endif()

# Gives every program defined below `dir` the sanitizers' default options.
function(quarvel_sanitize_programs dir)
  if(NOT QUARVEL_SANITIZE)
    return()
  endif()
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/sanitizers/sanitizer_options.cpp)
      target_compile_definitions(${target} PRIVATE
        QUARVEL_SANITIZER_DIR="${PROJECT_SOURCE_DIR}/cmake/sanitizers")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    quarvel_sanitize_programs(${subdir})
  endforeach()
endfunction()
