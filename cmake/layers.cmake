# Each layer and subsystem is its own library target. A target sees only the include roots of the
# targets it links, so an include that points up the layer stack (engine including game, a lower
# subsystem including a higher one) fails to compile. The stack, lowest first: engine/, game/,
# autopilot/ (the autopilot and the level check), app/ (the runners).
#
# Sources include headers by their path from the repository root ("engine/core/scene.h"). Instead of
# adding the repository root to the include path, which would make every header visible everywhere,
# each target exposes a generated folder that holds a link to its own folder only.

set(CARGOROAD_INCLUDE_ROOT ${CMAKE_BINARY_DIR}/include_roots)

function(cargoroad_library target dir)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  set(root ${CARGOROAD_INCLUDE_ROOT}/${target})
  get_filename_component(parent ${dir} DIRECTORY)
  file(MAKE_DIRECTORY ${root}/${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${dir} ${root}/${dir} SYMBOLIC)
  if(ARG_SOURCES)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_include_directories(${target} PUBLIC ${root})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS})
    cargoroad_warnings(${target})
    cargoroad_web_precompiled_headers(${target})
  else()
    # A folder of headers only (or not written yet) still takes its place in the layer stack.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# cargoroad_game_library(target dir DEPS ...): a game subsystem made of every .cpp in its folder
# (not in subfolders), so that adding a file needs no edit here.
function(cargoroad_game_library target dir)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  cargoroad_library(${target} ${dir} SOURCES ${sources} DEPS ${ARG_DEPS})
endfunction()

# The browser build parses the headers that nearly every file includes once per target.
function(cargoroad_web_precompiled_headers target)
  if(CARGOROAD_PLATFORM STREQUAL "web")
    # C files of a target (stb's implementations) set SKIP_PRECOMPILE_HEADERS.
    target_precompile_headers(${target} PRIVATE <nlohmann/json.hpp> <glm/glm.hpp>
      <glm/gtc/quaternion.hpp> <string> <vector> <memory> <functional> <map> <unordered_map>
      <algorithm> <optional>)
  endif()
endfunction()

# cargoroad_layer_check(name target header): tests that a file including header compiles when it
# sees what target shows its users (expect PASS) or fails to (expect FAIL). The file is built as
# its own target, only when the test runs, and takes target's include folders, definitions and
# options without building target itself, so that the check is quick on every platform.
function(cargoroad_layer_check name target header expect)
  set(source ${CMAKE_BINARY_DIR}/layer_checks/${name}.cpp)
  file(WRITE ${source} "#include \"${header}\"\nint layer_check_${name}() { return 0; }\n")
  add_library(layer_check_${name} OBJECT EXCLUDE_FROM_ALL ${source})
  target_include_directories(layer_check_${name} PRIVATE
    $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_definitions(layer_check_${name} PRIVATE
    $<TARGET_PROPERTY:${target},INTERFACE_COMPILE_DEFINITIONS>)
  target_compile_options(layer_check_${name} PRIVATE
    $<TARGET_PROPERTY:${target},INTERFACE_COMPILE_OPTIONS>)
  add_test(NAME layering.${name}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target layer_check_${name})
  set_tests_properties(layering.${name} PROPERTIES RESOURCE_LOCK build_tree)
  if(expect STREQUAL "FAIL")
    set_tests_properties(layering.${name} PROPERTIES WILL_FAIL TRUE)
  endif()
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
