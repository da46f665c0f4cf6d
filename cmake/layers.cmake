# Each layer and subsystem is its own library target. A target sees only the include roots of the
# targets it links, so an include that points up the layer stack (engine including game, a lower
# subsystem including a higher one) fails to compile.
#
# Sources include headers by their path from the repository root ("engine/core/scene.h"). Instead of
# adding the repository root to the include path, which would make every header visible everywhere,
# each target exposes a generated folder that holds a link to its own folder only.

set(CARGOROAD_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include_roots)

function(cargoroad_library target dir)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  add_library(${target} STATIC ${ARG_SOURCES})
  set(root ${CARGOROAD_INCLUDE_ROOT}/${target})
  get_filename_component(parent ${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${root}/${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
  target_include_directories(${target} PUBLIC ${root})
  target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
  cargoroad_warnings(${target})
endfunction()

function(cargoroad_warnings target)
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wnon-virtual-dtor
      -Wno-missing-field-initializers)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wshadow=local)
    else()
      target_compile_options(${target} PRIVATE -Wshadow-uncaptured-local)
    endif()
    if(CARGOROAD_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endif()
endfunction()
