# Every include folder on a compile line is a real folder of the project or of the build, never
# the root: a folder written with stray spaces (`${PROJECT_SOURCE_DIR} / src`) becomes three,
# `-I/` among them, and every header on the machine can shadow ours.
#   cmake -DBINARY_DIR=... -P include_dirs.cmake
file(READ "${BINARY_DIR}/compile_commands.json" commands)
string(REGEX MATCHALL "(-I|-isystem )[^ \"]+" flags "${commands}")
list(REMOVE_DUPLICATES flags)
set(found "")
foreach(flag ${flags})
  string(REGEX REPLACE "^(-I|-isystem )" "" dir "${flag}")
  if(dir STREQUAL "/" OR NOT IS_DIRECTORY "${dir}")
    string(APPEND found "  ${flag}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "include folders that are the root or not there:\n${found}")
endif()
