# The simulator built for WebAssembly and run under node prints the same bytes as the native
# build: autopilot races on a few levels, an idle race, and the recording of an autopilot race
# played back on both. Run by ctest in the web preset with
#   -DNODE=... -DWASM_SIM=towline.js -DNATIVE_SIM=towline -DWORK=dir
if(NOT EXISTS "${NATIVE_SIM}")
  message(FATAL_ERROR "no native simulator at ${NATIVE_SIM}: build the test preset first "
                      "(./test does), or set TOWLINE_NATIVE_SIM")
endif()

# Runs one sim on both builds with the same arguments (@OUT@ in them names a per-build file) and
# fails on the first byte that differs.
function(same_race name)
  foreach(build native web)
    string(REPLACE "@OUT@" "${WORK}/${name}.${build}.out" args "${ARGN}")
    if(build STREQUAL native)
      set(cmd "${NATIVE_SIM}")
    else()
      set(cmd "${NODE}" "${WASM_SIM}")
    endif()
    execute_process(COMMAND ${cmd} sim ${args} OUTPUT_FILE "${WORK}/${name}.${build}.json"
                    ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${name}: the ${build} sim failed (${rc}): ${err}")
    endif()
  endforeach()
  foreach(ext json out)
    if(EXISTS "${WORK}/${name}.native.${ext}")
      execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${WORK}/${name}.native.${ext}"
                              "${WORK}/${name}.web.${ext}" RESULT_VARIABLE differ)
      if(differ)
        message(FATAL_ERROR "${name}: native and web differ: ${WORK}/${name}.native.${ext} "
                            "${WORK}/${name}.web.${ext}")
      endif()
    endif()
  endforeach()
  message(STATUS "${name}: same bytes")
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
same_race(level0 --level 0 --seed 1 --autopilot)
same_race(level4 --level 4 --seed 2 --autopilot)
same_race(level9 --level 9 --seed 3 --autopilot)
same_race(idle2 --level 2 --seed 4 --seconds 20)
# Both builds record the same pointer events, and both replay the native recording alike.
same_race(recorded6 --level 6 --seed 5 --autopilot --record @OUT@)
same_race(replayed6 --level 6 --seed 5 --input "${WORK}/recorded6.native.out")
