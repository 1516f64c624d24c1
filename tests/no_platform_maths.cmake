# The game core must not call maths whose last bit depends on the C library (or on glm calling
# it): such a call parts the desktop's race from the browser's after a few hundred frames. It
# calls engine/portable_math.h instead. sqrt, fmod, floor and rounding are exact everywhere.
#   cmake -DSOURCE_DIR=... -P no_platform_maths.cmake
set(dirs engine physics spline tween content game platform/headless)
set(libm "(sin|cos|tan|asin|acos|atan|atan2|sinh|cosh|tanh|asinh|acosh|atanh|exp|exp2|expm1|log|log2|log10|log1p|pow|cbrt|hypot|erf|erfc|tgamma|lgamma)")
set(patterns
    "std::${libm}f?[ \t]*\\("
    "(^|[^A-Za-z0-9_:.>])${libm}f[ \t]*\\("
    "glm::(angleAxis|slerp|eulerAngles|pitch|yaw|roll|angle|axis|rotate|orientedAngle|sin|cos|tan|asin|acos|atan|exp|log|pow|quatLookAt|perspective|lookAt)[ \t]*[(<]")
set(found "")
foreach(dir ${dirs})
  file(GLOB_RECURSE files "${SOURCE_DIR}/src/${dir}/*.h" "${SOURCE_DIR}/src/${dir}/*.cpp")
  foreach(file ${files})
    if(file MATCHES "portable_math\\.cpp$")
      continue()
    endif()
    file(STRINGS "${file}" lines)
    set(n 0)
    foreach(line IN LISTS lines)
      math(EXPR n "${n} + 1")
      foreach(p ${patterns})
        if(line MATCHES "${p}")
          file(RELATIVE_PATH rel "${SOURCE_DIR}" "${file}")
          string(STRIP "${line}" text)
          string(APPEND found "  ${rel}:${n}: ${text}\n")
          break()
        endif()
      endforeach()
    endforeach()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "C library or glm maths in the game core; call engine::pmath instead:\n${found}")
endif()
