# Installs the game into a fresh prefix and plays the first level's winning replay with the
# installed program, from a working folder that holds no assets and without CARGOROAD_ASSETS:
# the installed layout (bin/ beside share/cargoroad/) must be enough.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DREPLAY=... -P install_and_play.cmake
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/elsewhere)
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()
foreach(file bin/cargoroad share/cargoroad/project.json share/cargoroad/scenes/Main.json
    share/cargoroad/audio/theme.ogg share/cargoroad/fonts/DejaVuSans.ttf)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "the install has no ${file}")
  endif()
endforeach()
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=CARGOROAD_ASSETS
    ${prefix}/bin/cargoroad --headless --scene Main --level 1 --seconds 36
    --input ${REPLAY} --data-dir ${WORK_DIR}/data --trace ${WORK_DIR}/trace.jsonl
  WORKING_DIRECTORY ${WORK_DIR}/elsewhere
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed game failed (${rc}):\n${out}")
endif()
file(READ ${WORK_DIR}/trace.jsonl trace)
string(FIND "${trace}" "\"state\":\"won\"" won)
if(won EQUAL -1)
  message(FATAL_ERROR "the replay did not win with the installed game:\n${out}")
endif()
string(FIND "${trace}" "\"clip\":\"theme\"" theme)
if(theme EQUAL -1)
  message(FATAL_ERROR "the installed game found no theme to play:\n${out}")
endif()
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "installed and played: ${out}")
