# The simulator built for WebAssembly and run under node prints the same bytes as the native
# build: autopilot races on a few levels and on the benchmarks' stress level (100 bots, 400
# cars), an idle race, the recording of an autopilot race played back on both, and a level's
# layout. Run by ctest in the web preset with
#   -DNODE=... -DWASM_SIM=towline.js -DNATIVE_SIM=towline -DSTRESS_WRITER=... -DWORK=dir
foreach(program NATIVE_SIM STRESS_WRITER)
  if(NOT EXISTS "${${program}}")
    message(FATAL_ERROR "no ${${program}}: build the test preset first (./test does), or point "
                        "TOWLINE_NATIVE_BUILD at a native build")
  endif()
endforeach()

# Runs one towline command on both builds with the same arguments (@OUT@ in them names a
# per-build file) and fails on the first byte that differs.
function(same_race name)
  foreach(build native web)
    string(REPLACE "@OUT@" "${WORK}/${name}.${build}.out" args "${ARGN}")
    if(build STREQUAL native)
      set(cmd "${NATIVE_SIM}")
    else()
      set(cmd "${NODE}" "${WASM_SIM}")
    endif()
    execute_process(COMMAND ${cmd} ${args} OUTPUT_FILE "${WORK}/${name}.${build}.json"
                    ERROR_VARIABLE err RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${name}: the ${build} build failed (${rc}): ${err}")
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
same_race(level0 sim --level 0 --seed 1 --autopilot)
same_race(level4 sim --level 4 --seed 2 --autopilot)
same_race(level9 sim --level 9 --seed 3 --autopilot)
same_race(idle2 sim --level 2 --seed 4 --seconds 20)
# Both builds record the same pointer events, and both replay the native recording alike.
same_race(recorded6 sim --level 6 --seed 5 --autopilot --record @OUT@)
same_race(replayed6 sim --level 6 --seed 5 --input "${WORK}/recorded6.native.out")
# The race that once parted after 1290 frames, when the C libraries' sin and atan2 were used.
execute_process(COMMAND "${STRESS_WRITER}" "${WORK}/stress.json" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not write the stress level")
endif()
same_race(stress sim --level-file "${WORK}/stress.json" --seed 1 --autopilot --seconds 30)
same_race(layout5 inspect --level 5 --seed 2 --start)
