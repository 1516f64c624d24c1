# Applied to every target of the project (not to third-party code).
function(towline_target_defaults target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  # No fused multiply-adds: a race must compute the same bits on every machine and in the browser.
  target_compile_options(${target} PRIVATE -ffp-contract=off)
  if(TOWLINE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(EMSCRIPTEN)
    target_compile_options(${target} PRIVATE -Wno-deprecated-experimental-coroutine)
  endif()
endfunction()

if(TOWLINE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

if(EMSCRIPTEN)
  # Bad data files are reported through the JSON parser's exceptions; catch them on the web too.
  add_compile_options(-fexceptions)
  add_link_options(-fexceptions)
endif()
