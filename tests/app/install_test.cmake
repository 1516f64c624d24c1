# `cmake --install` into a fresh prefix: the program, its data, the desktop entry, the icon and
# the licences land there, and the installed program plays from the installed data (not the
# source tree's) wherever it is started from.
#   cmake -DBUILD_DIR=... -DPREFIX=... -DVERSION=... -P install_test.cmake
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${err}")
endif()
foreach(f bin/towline libexec/towline-window share/towline/assets/scene.json share/towline/assets/levels/level01.json
          share/applications/towline.desktop share/icons/hicolor/256x256/apps/towline.png
          share/doc/towline/LICENSE share/doc/towline/THIRD_PARTY_NOTICES)
  if(NOT EXISTS ${PREFIX}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()

set(towline ${PREFIX}/bin/towline)
execute_process(COMMAND ${towline} --version OUTPUT_VARIABLE out RESULT_VARIABLE code)
if(NOT code EQUAL 0 OR NOT out STREQUAL "towline ${VERSION}\n")
  message(FATAL_ERROR "towline --version: exit ${code}, printed '${out}'")
endif()

# Take a level out of the installed data: the installed program must notice, naming that file,
# while TOWLINE_ASSETS still points it anywhere else.
file(REMOVE ${PREFIX}/share/towline/assets/levels/level01.json)
execute_process(COMMAND ${towline} inspect --level 0 WORKING_DIRECTORY ${PREFIX}
                RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
if(code EQUAL 0 OR NOT err MATCHES "${PREFIX}/share/towline/assets/scene.json: .*level01")
  message(FATAL_ERROR "the installed program did not read the installed data: exit ${code}: ${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TOWLINE_ASSETS=${SOURCE_DIR}/assets
                        ${towline} inspect --level 0
                RESULT_VARIABLE code OUTPUT_QUIET ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "TOWLINE_ASSETS was not taken: exit ${code}: ${err}")
endif()
file(REMOVE_RECURSE ${PREFIX})
