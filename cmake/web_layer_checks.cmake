# Configures the browser build (CARGOROAD_PLATFORM=web) for its layer checks only and runs them:
# the same layer rules hold with the web backends. Run by CTest (tests/layering) as
#   cmake -DSOURCE_DIR=<repository> -DBINARY_DIR=<folder> -DEMCMAKE=<emcmake> -P web_layer_checks.cmake
foreach(var SOURCE_DIR BINARY_DIR EMCMAKE)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "web_layer_checks.cmake needs -D${var}=...")
  endif()
endforeach()
# Debian's emscripten keeps its prebuilt system libraries here; its linker wants acorn from node.
if(NOT DEFINED ENV{EM_CACHE} AND EXISTS /usr/share/emscripten/cache)
  set(ENV{EM_CACHE} /usr/share/emscripten/cache)
endif()
if(NOT DEFINED ENV{NODE_PATH})
  set(ENV{NODE_PATH} /usr/share/nodejs)
endif()

execute_process(
  COMMAND ${EMCMAKE} ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${BINARY_DIR}
    -DCARGOROAD_PLATFORM=web -DCARGOROAD_LAYER_CHECKS_ONLY=ON -DCMAKE_BUILD_TYPE=MinSizeRel
  RESULT_VARIABLE configured OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT configured EQUAL 0)
  message(FATAL_ERROR "configuring the web build failed:\n${output}")
endif()
execute_process(
  COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BINARY_DIR} -R "^layering\\." --output-on-failure
  RESULT_VARIABLE checked)
if(NOT checked EQUAL 0)
  message(FATAL_ERROR "a layer check of the web build failed (see above)")
endif()
