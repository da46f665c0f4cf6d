# The third-party libraries of the browser build (CARGOROAD_PLATFORM=web, configured with
# emcmake). Emscripten brings its own GL, OpenAL and HTML5 headers; the header-only libraries come
# from Debian's packages and Bullet is compiled from Debian's source package. Nothing is
# downloaded.

set(BULLET_SOURCE_DIR "" CACHE PATH "Bullet's src folder (from Debian's source package)")
# A configuration that only runs the layer checks (tests/layering) needs no Bullet.
option(CARGOROAD_LAYER_CHECKS_ONLY "Configure the web build for its layer checks only" OFF)

# Each header-only library is linked into a folder of its own so that /usr/include, whose C
# library is not Emscripten's, never goes on the include path.
set(CARGOROAD_SYSTEM_HEADERS ${CMAKE_BINARY_DIR}/system_headers)
file(MAKE_DIRECTORY ${CARGOROAD_SYSTEM_HEADERS})
foreach(dir nlohmann glm spdlog fmt)
  if(EXISTS /usr/include/${dir})
    file(CREATE_LINK /usr/include/${dir} ${CARGOROAD_SYSTEM_HEADERS}/${dir} SYMBOLIC)
  endif()
endforeach()

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE
  ${CARGOROAD_SYSTEM_HEADERS})

add_library(spdlog::spdlog INTERFACE IMPORTED)
target_include_directories(spdlog::spdlog SYSTEM INTERFACE ${CARGOROAD_SYSTEM_HEADERS})
target_compile_definitions(spdlog::spdlog INTERFACE SPDLOG_FMT_EXTERNAL FMT_HEADER_ONLY)

add_library(cargoroad_glm INTERFACE)
target_include_directories(cargoroad_glm SYSTEM INTERFACE ${CARGOROAD_SYSTEM_HEADERS})
target_compile_definitions(cargoroad_glm INTERFACE GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)

# Debian's stb headers; the C implementations that a target needs are compiled into it.
add_library(cargoroad_stb INTERFACE)
target_include_directories(cargoroad_stb SYSTEM INTERFACE /usr/include/stb)

# Bullet's three libraries, compiled from its sources as Bullet's own build would, less the parts
# the engine never uses (articulated bodies, vehicles, characters, GIMPACT meshes, MLCP solvers),
# which would only lengthen the build.
if(EXISTS ${BULLET_SOURCE_DIR}/btBulletDynamicsCommon.h)
  file(GLOB_RECURSE bullet_sources CONFIGURE_DEPENDS
    ${BULLET_SOURCE_DIR}/LinearMath/*.cpp
    ${BULLET_SOURCE_DIR}/BulletCollision/*.cpp
    ${BULLET_SOURCE_DIR}/BulletDynamics/*.cpp)
  list(FILTER bullet_sources EXCLUDE REGEX "/(Gimpact|Featherstone|MLCPSolvers|Vehicle|Character)/")
  add_library(cargoroad_bullet STATIC ${bullet_sources})
  target_include_directories(cargoroad_bullet SYSTEM PUBLIC ${BULLET_SOURCE_DIR})
  target_compile_options(cargoroad_bullet PRIVATE -w)
  # Bullet's files share most of their headers: compiled in batches, a CI machine's two cores
  # spend their time on code rather than on parsing the same headers again.
  set_target_properties(cargoroad_bullet PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 12)
elseif(CARGOROAD_LAYER_CHECKS_ONLY)
  add_library(cargoroad_bullet INTERFACE)
else()
  message(FATAL_ERROR "BULLET_SOURCE_DIR does not hold Bullet's sources: '${BULLET_SOURCE_DIR}' "
    "(scripts/web fetches them; CARGOROAD_LAYER_CHECKS_ONLY=ON configures without them)")
endif()

# Exceptions are off in Emscripten unless asked for at compile and link time; its libc++ keeps
# the coroutines under std::experimental, which engine/base/coroutine_compat.h hides.
# The link flags are the page's executable's (web/CMakeLists.txt).
add_compile_options(-fexceptions -Wno-deprecated-experimental-coroutine
  -Wno-unused-command-line-argument)
