# Third-party libraries, all from Debian's packages. Nothing is downloaded. The browser build has
# its own (cmake/web.cmake).
if(CARGOROAD_PLATFORM STREQUAL "web")
  include(${CMAKE_CURRENT_LIST_DIR}/web.cmake)
  return()
endif()

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(spdlog REQUIRED)
find_package(CLI11 CONFIG QUIET)

find_path(GLM_INCLUDE_DIR glm/glm.hpp REQUIRED)
add_library(cargoroad_glm INTERFACE)
target_include_directories(cargoroad_glm SYSTEM INTERFACE ${GLM_INCLUDE_DIR})
target_compile_definitions(cargoroad_glm INTERFACE GLM_FORCE_XYZW_ONLY GLM_ENABLE_EXPERIMENTAL)

find_path(CLI11_INCLUDE_DIR CLI/CLI.hpp REQUIRED)
add_library(cargoroad_cli11 INTERFACE)
target_include_directories(cargoroad_cli11 SYSTEM INTERFACE ${CLI11_INCLUDE_DIR})

pkg_check_modules(CARGOROAD_STB REQUIRED IMPORTED_TARGET stb)
add_library(cargoroad_stb INTERFACE)
target_link_libraries(cargoroad_stb INTERFACE PkgConfig::CARGOROAD_STB)
