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
  # Bad data files are reported through the JSON parser's exceptions; catch them on the web too,
  # with WebAssembly's own exceptions (JavaScript-based ones cost a round trip per call).
  # Bulk memory and non-trapping float-to-int conversions are single instructions in every
  # browser since 2021; link-time optimisation inlines across the libraries. 128-bit SIMD (every
  # browser since 2023): with -msse2 Emscripten's SSE headers map the physics' SSE lanes
  # (physics/lanes.h) onto it, one WebAssembly instruction or a short exact sequence each, so the
  # solver and the broad phase take the same lane path, with the same bits, as natively.
  add_compile_options(-fwasm-exceptions -mbulk-memory -mnontrapping-fptoint -msimd128 -msse2)
  add_link_options(-fwasm-exceptions -mbulk-memory -mnontrapping-fptoint -msimd128)
  if(CMAKE_BUILD_TYPE STREQUAL "Release")
    add_compile_options(-flto)
    add_link_options(-flto)
  endif()
endif()
